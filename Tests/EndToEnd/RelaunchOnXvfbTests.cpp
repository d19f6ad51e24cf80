// Restarting the real fenro from its status menu on Xvfb: what the running program has pending is
// written, the old process ends, exactly one new one starts and listens, with the stored
// configuration and usage as they were.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr unsigned rightButton = 3;

// The tests share one X session holding a tray host and one ordinary client window, plus a
// temporary home that both the program and the test's own stores open. A test adds to the started
// list any process it finds that outlives the program it launched itself.
class RelaunchOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        // The strip's size and corner are what trayIcon() filters on, so a change to the edge,
        // width or height here needs the same change there.
        ASSERT_GT(x11->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                      "--tint", "0x333333"}),
                  0);
        client = x11->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == client.window; }));
    }
    // Runs after a failed assertion too. The check for a positive id matters, since kill() with 0
    // or a negative id signals a whole process group, which could include the test runner.
    void TearDown() override {
        // The new instance is the old one's child, not ours: it is ended here by its own id.
        for (const pid_t pid : started)
            if (pid > 0) ::kill(pid, SIGKILL);
    }
    fs::path database() const { return home.path() / "data" / "fenro" / "settings.sqlite3"; }
    // Returns an empty string when the command cannot be started, so a caller that polls just sees
    // no lines and tries again.
    std::string outputOf(const std::string& arguments) const {
        std::string out;
        const std::string command = "DISPLAY=" + x11->display() + " " + arguments + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    // Polls for up to 10 seconds, since the icon is embedded some time after the program starts
    // listening. The result is x, y, width and height in root coordinates, or empty if no window
    // fits.
    std::optional<std::array<int, 4>> trayIcon() const {
        std::optional<std::array<int, 4>> icon;
        testing::eventually(
            [&] {
                std::istringstream lines(outputOf("xwininfo -root -tree"));
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("(\"fenro\" \"Fenro\")") == std::string::npos) continue;
                    // The geometry follows the class names: ")  24x24+0+4  +1244+4" gives w=24,
                    // h=24, rx=0, ry=4, ax=1244, ay=4. The %d conversions take the plus signs as
                    // part of the numbers. The last pair is the absolute position, the one a click
                    // needs.
                    const auto at = line.find(")  ");
                    int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
                    if (at == std::string::npos || std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6) continue;
                    // On a screen 1280 wide, a 48 pixel strip at the right edge starts at 1232.
                    // The size limits leave out the program's larger windows, which carry the same
                    // class.
                    if (w <= 48 && h <= 48 && ax >= 1232 && ay < 32) icon = std::array<int, 4>{ax, ay, w, h};
                }
                return icon.has_value();
            },
            10s);
        return icon;
    }
    // A failed assertion here only leaves tap() itself, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void tap(unsigned keysym) {
        const auto code = x11->keycodeOf(keysym);
        ASSERT_TRUE(code);
        x11->key(*code, true);
        x11->key(*code, false);
        x11->sync();
        std::this_thread::sleep_for(80ms);
    }
    // The process ids the program's sessions logged, in the order they started.
    std::vector<pid_t> loggedPids(const std::string& log) const {
        std::vector<pid_t> pids;
        static const std::regex line(R"(PID\s*:\s*(\d+))");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            pids.push_back(pid_t(std::stoi((*it)[1])));
        return pids;
    }
    // Signal 0 delivers nothing and only asks whether the process exists. One that has ended but
    // has not been waited for still counts as alive, so the old process has to be reaped before
    // instances are counted.
    static bool alive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0 && fs::exists("/proc/" + std::to_string(pid)); }
    int usesToday() const {
        GestureUsageStore store(database());
        int total = 0;
        for (const auto& day : store.dailyTotals(1, double(std::time(nullptr)))) total += int(day.successCount);
        return total;
    }

    // Declared first and so destroyed last: the folder outlasts the X session.
    testing::TemporaryDirectory home;
    std::unique_ptr<X11TestSession> x11;
    X11TestSession::Client client;
    std::vector<pid_t> started;
};

TEST_F(RelaunchOnXvfbTest, RestartEndsTheOldProcessAndStartsOneNewOneWithTheStoredStateIntact) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {testing::strokeRule("D", ActionModel::shortcut({{KeyModifier::command}, 13, "W"}))};
    config.profiles = {global};
    fs::create_directories(database().parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database()).save(config));
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"QT_QPA_PLATFORM", "xcb"}});
    const pid_t old = fenro.pid();
    ASSERT_GT(old, 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << fenro.log();

    // One use of a rule just before the restart: the relaunch writes it before it ends.
    x11->moveTo(450, 250);
    x11->sync();
    std::this_thread::sleep_for(40ms);
    x11->button(rightButton, true);
    x11->sync();
    // Twenty steps of 6 pixels go straight down from y=250 to y=370, inside the client window,
    // which makes the stroke "D" that the stored rule is bound to.
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        x11->moveTo(450, 250 + 6 * i);
        x11->sync();
    }
    x11->button(rightButton, false);
    x11->sync();
    ASSERT_TRUE(fenro.waitForLog("action=", 5s)) << fenro.log();
    // The action's badge is gone before the menu opens (its window closing would close the menu).
    std::this_thread::sleep_for(3s);

    // The status menu, walked with the keyboard.
    x11->moveTo((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2);
    x11->sync();
    std::this_thread::sleep_for(40ms);
    x11->button(rightButton, true);
    x11->sync();
    std::this_thread::sleep_for(40ms);
    x11->button(rightButton, false);
    x11->sync();
    std::this_thread::sleep_for(800ms);
    // Up from the bottom to Help & Diagnostics (just above Quit; counted from the top it would
    // depend on how many warnings the desktop brings, each an item of its own), into it, and down
    // to Restart.
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(tap(0xff52));
    ASSERT_NO_FATAL_FAILURE(tap(0xff53));
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(tap(0xff54));
    // Taken before Return is pressed, so the 4 second limit below covers the whole way from the
    // request to the old process's end.
    const auto requested = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(tap(0xff0d));

    ASSERT_TRUE(fenro.waitForLog("AppRelauncher spawned detached relaunch helper", 5s)) << fenro.log();
    pid_t fresh = 0;
    ASSERT_TRUE(testing::eventually(
        [&] {
            // Ids that were logged but have since ended are passed over, so only a live process
            // other than the old one counts.
            for (const pid_t pid : loggedPids(fenro.log()))
                if (pid != old && alive(pid)) fresh = pid;
            return fresh > 0;
        },
        3s))
        << "a new process within 3 seconds\n" << fenro.log();
    // Recorded before any further check, so TearDown ends the new process even if a later
    // assertion fails.
    started.push_back(fresh);
    EXPECT_TRUE(fenro.waitForExit(3s).has_value()) << "the old process ends\n" << fenro.log();
    EXPECT_LT(std::chrono::steady_clock::now() - requested, 4s);
    // The old process logged "listening=true" too, so the search starts at the new process's PID
    // line. While that line is absent the inner find gives npos, the outer one then finds nothing,
    // and polling goes on.
    ASSERT_TRUE(testing::eventually([&] { return fenro.log().find("listening=true", fenro.log().find("PID       : " + std::to_string(fresh))) != std::string::npos; }, 8s))
        << "the new process listens\n" << fenro.log();
    // Leaves time for a surplus second instance to start and log its id before the count.
    std::this_thread::sleep_for(1500ms);
    std::set<pid_t> running;
    for (const pid_t pid : loggedPids(fenro.log()))
        if (alive(pid)) running.insert(pid);
    EXPECT_EQ(running, std::set<pid_t>{fresh}) << "exactly one instance runs\n" << fenro.log();
    EXPECT_EQ(fenro.log().find("handed its request"), std::string::npos) << "the new one did not hand over to the old one";

    const auto loaded = SQLiteConfigStore(database()).load();
    // The outer value tells whether the load worked, the inner one whether a configuration was
    // stored; both are needed before the double dereference.
    ASSERT_TRUE(loaded && *loaded);
    ASSERT_EQ((**loaded).profiles.size(), 1u);
    ASSERT_EQ((**loaded).profiles[0].rules.size(), 1u);
    EXPECT_EQ((**loaded).profiles[0].rules[0].pattern, "D") << "the configuration is as it was";
    // A total of 0 would mean the pending use was lost in the restart, and 2 that it was written
    // twice.
    EXPECT_EQ(usesToday(), 1) << "the use made before the restart was kept\n" << fenro.log();
}

} // namespace
} // namespace morvane
