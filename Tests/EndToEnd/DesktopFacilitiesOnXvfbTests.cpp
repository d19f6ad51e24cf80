// The desktop's own overview, application launcher and area screenshot, with the real fenro on
// Xvfb + openbox under a session bus of the test's own: a stroke bound to each reaches the
// desktop's service as GNOME (its Shell and its portal) or KDE (KWin's shortcut, Plasma's
// launcher and, without a portal, its screenshot program on PATH) serves it, and on a desktop with
// none of them each stroke says why and reaches nothing. Also: a tool of the conflict table that
// runs without a window is reported at start.
#include "FenroOnXvfbFixture.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Support/DesktopShellStandIn.hpp"

#include <fstream>

namespace morvane::onxvfb {
namespace {

using testing::DesktopShellStandIn;

struct Desktop {
    const char* name;
    const char* currentDesktop;
    DesktopShellStandIn::Serves serves;
    // What the stand-ins record for the overview, the launcher and the screenshot; empty: nothing.
    const char* overview;
    const char* launcher;
    const char* screenshot;
    // A stand-in screenshot program named so is put on the program's PATH.
    const char* screenshotProgram;
};
void PrintTo(const Desktop& d, std::ostream* out) { *out << d.name; }

const Desktop desktops[] = {
    {"GNOME", "GNOME", {.gnomeShell = true, .portalScreenshot = true}, "OverviewActive=true", "ShowApplications", "Screenshot interactive=1 token",
     nullptr},
    {"KDE", "KDE", {.kwin = true, .plasmaShell = true}, "invokeShortcut Overview", "activateLauncherMenu", "spectacle -r", "spectacle"},
    {"Bare", "", {}, "", "", "", nullptr},
};

// The X server with the editor in front, and a session bus of the test's own.
class DesktopOnXvfbTest : public FenroOnXvfbTest {
protected:
    void startDesktop() {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }));
        bus_ = std::make_unique<testing::PrivateBus>(busFolder_.path());
        ASSERT_FALSE(bus_->address.empty()) << "dbus-daemon is needed (scripts/setup)";
    }
    // The overview, the launcher and the screenshot bound to R, L and D everywhere.
    static AppConfig desktopCommands() {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::system(SystemActionType::missionControl)),
                        strokeRule("L", ActionModel::system(SystemActionType::launchpad)),
                        strokeRule("D", ActionModel::system(SystemActionType::screenshot))};
        config.profiles = {global};
        return config;
    }

    testing::TemporaryDirectory busFolder_;
    std::unique_ptr<testing::PrivateBus> bus_;
};

class DesktopFacilitiesOnXvfbTest : public DesktopOnXvfbTest, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        const auto& d = GetParam();
        shell_ = std::make_unique<DesktopShellStandIn>(bus_->address, d.serves);
        ASSERT_TRUE(shell_->ready());
        // The program's PATH holds only a folder of the test's own: no screenshot tool this
        // machine happens to have is found, only the stand-in a row puts there.
        const fs::path bin = busFolder_.path() / "bin";
        fs::create_directories(bin);
        if (d.screenshotProgram) {
            const fs::path tool = bin / d.screenshotProgram;
            std::ofstream(tool) << "#!/bin/sh\necho \"$0 $*\" > '" << (busFolder_.path() / "tool-ran").string() << "'\n";
            fs::permissions(tool, fs::perms::owner_all);
        }
        fenroEnvironment_ = {{"DBUS_SESSION_BUS_ADDRESS", bus_->address}, {"XDG_CURRENT_DESKTOP", d.currentDesktop}, {"PATH", bin.string()}};
        startFenro(desktopCommands());
    }

    std::string toolRan() const {
        std::ifstream in(busFolder_.path() / "tool-ran");
        std::string line;
        std::getline(in, line);
        if (const auto slash = line.rfind('/', line.find(' ')); slash != std::string::npos) line = line.substr(slash + 1);
        return line;
    }
    bool reached(const std::string& call) const {
        if (call.empty()) return false;
        if (const char* tool = GetParam().screenshotProgram; tool && call.starts_with(tool)) return toolRan() == call;
        const auto calls = shell_->calls();
        return std::ranges::find(calls, call) != calls.end();
    }

    std::unique_ptr<DesktopShellStandIn> shell_;
};

TEST_P(DesktopFacilitiesOnXvfbTest, AStrokeBoundToEachReachesTheDesktopsOwnServiceOrSaysWhyNot) {
    const auto& d = GetParam();
    const struct {
        const char* what;
        int dx, dy;
        const char* expected;
        const char* reasonKey;
    } strokes[] = {{"overview", 180, 0, d.overview, "action.unavailable.overview"},
                   {"launcher", -180, 0, d.launcher, "action.unavailable.launcher"},
                   {"screenshot", 0, 160, d.screenshot, "action.unavailable.screenshot_generic"}};
    for (const auto& s : strokes) {
        SCOPED_TRACE(s.what);
        stroke(s.dx < 0 ? 600 : 350, 250, s.dx, s.dy);
        if (*s.expected) {
            EXPECT_TRUE(testing::eventually([&] { return reached(s.expected); }, 5s))
                << "reaches " << s.expected << "\n" << fenro_->log();
        } else {
            // The desktop has none: the failure names why, in the person's language; nothing ran.
            const std::string why = L10n::tr(s.reasonKey);
            const std::string shown = s.reasonKey == std::string("action.unavailable.screenshot_generic")
                                          ? L10n::tr("action.unavailable.screenshot", "gnome-screenshot, spectacle, xfce4-screenshooter")
                                          : why;
            EXPECT_TRUE(fenro_->waitForLog(shown, 5s)) << shown << "\n" << fenro_->log();
        }
        std::this_thread::sleep_for(200ms);
    }
    if (!*d.overview) {
        EXPECT_TRUE(shell_->calls().empty());
        EXPECT_TRUE(toolRan().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EachDesktop, DesktopFacilitiesOnXvfbTest, ::testing::ValuesIn(desktops),
                         [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });

// The desktop's shell takes its name on the bus 3 s after the program started (a program started
// from a login script, a slow login): a stroke made before says why nothing opened, and the
// strokes after it reach the shell, whose name the program looks for again when it is needed.
class LateShellOnXvfbTest : public DesktopOnXvfbTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
        fenroEnvironment_ = {{"DBUS_SESSION_BUS_ADDRESS", bus_->address}, {"XDG_CURRENT_DESKTOP", "GNOME"}};
        started_ = std::chrono::steady_clock::now();
        startFenro(desktopCommands());
    }

    std::chrono::steady_clock::time_point started_;
};

TEST_F(LateShellOnXvfbTest, AShellThatComesAfterTheProgramIsReachedByTheNextStroke) {
    stroke(350, 250, 180, 0);
    const std::string why = L10n::tr("action.unavailable.overview");
    EXPECT_TRUE(fenro_->waitForLog(why, 5s)) << "no shell yet: the stroke says why\n" << fenro_->log();

    std::this_thread::sleep_until(started_ + 3s);
    DesktopShellStandIn shell(bus_->address, {.gnomeShell = true});
    ASSERT_TRUE(shell.ready());
    // Past the few seconds a missing facility's look holds (the first stroke may have looked).
    std::this_thread::sleep_for(3200ms);
    stroke(350, 250, 180, 0);
    EXPECT_TRUE(shell.waitFor("OverviewActive=true", 5s)) << fenro_->log();
    std::this_thread::sleep_for(200ms);
    stroke(600, 250, -180, 0);
    EXPECT_TRUE(shell.waitFor("ShowApplications", 5s)) << fenro_->log();
}

// A daemon of the conflict table runs without any window (here a copy of sleep named like it): the
// program still finds it among the person's processes at start and says so.
class WindowlessConflictOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        const auto program = tools_.path() / "imwheel";
        fs::copy_file("/bin/sleep", program);
        fs::permissions(program, fs::perms::owner_all);
        tool_ = testing::spawnLogged({program.string(), "60"}, {}, tools_.path() / "imwheel.log");
        ASSERT_GT(tool_, 0);
        startFenro();
    }
    void TearDown() override {
        if (tool_ > 0) {
            ::kill(tool_, SIGKILL);
            ::waitpid(tool_, nullptr, 0);
        }
    }
    testing::TemporaryDirectory tools_;
    pid_t tool_ = 0;
};

TEST_F(WindowlessConflictOnXvfbTest, ADaemonOfTheTableIsReportedAsAConflict) {
    EXPECT_TRUE(fenro_->waitForLog("检测到同类手势/鼠标工具正在运行: IMWheel", 10s)) << fenro_->log();
}

} // namespace
} // namespace morvane::onxvfb
