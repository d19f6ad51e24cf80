// Learning a shortcut from the keyboard and making it a gesture, with the real fenro on Xvfb: a
// person presses a menu shortcut in the GTK fixture, opens the learned-shortcut records from the
// status menu, makes a gesture of the row in the confirmation card, and the stroke then runs the
// menu command in the fixture. Everything is XTest input, as a person gives it: the status menu
// walked with the keyboard, the records and the card clicked where the accessibility bus says
// their buttons are.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FenroAccessibleWindows;
using testing::X11TestSession;

constexpr unsigned leftButton = 1, rightButton = 3;
constexpr unsigned keysymControl = 0xffe3, keysymN = 0x6e;

class ShortcutLearningOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        // A tray host in the top right corner: the records open from the status menu.
        ASSERT_GT(x11->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                      "--tint", "0x333333"}),
                  0);
        bus = testing::AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        fixture = bus->launchFixture("Editor", 100, 120, 520, 360);
        ASSERT_NE(fixture.window, 0u);
    }

    void store(const AppConfig& config) {
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    }
    std::optional<AppConfig> stored() const {
        const auto loaded = SQLiteConfigStore(home.path() / "data" / "fenro" / "settings.sqlite3").load();
        if (!loaded || !*loaded) return std::nullopt;
        return **loaded;
    }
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
    // The program's icon embedded in the tray host (a small window of the program's class in the
    // top right corner).
    std::optional<std::array<int, 4>> trayIcon() const {
        std::optional<std::array<int, 4>> icon;
        testing::eventually(
            [&] {
                std::istringstream lines(outputOf("xwininfo -root -tree"));
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("(\"fenro\" \"Fenro\")") == std::string::npos) continue;
                    const auto at = line.find(")  ");
                    int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
                    if (at == std::string::npos || std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6) continue;
                    if (w <= 48 && h <= 48 && ax >= 1232 && ay < 32) icon = std::array<int, 4>{ax, ay, w, h};
                }
                return icon.has_value();
            },
            10s);
        return icon;
    }
    void screenshot(const std::string& name) const {
        const std::string command = "DISPLAY=" + x11->display() + " import -window root " + (fs::current_path() / name).string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
    }
    void click(int x, int y, unsigned button) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(button, true);
        x11->sync();
        std::this_thread::sleep_for(40ms);
        x11->button(button, false);
        x11->sync();
    }
    void pressControlN() {
        const auto control = x11->keycodeOf(keysymControl), n = x11->keycodeOf(keysymN);
        ASSERT_TRUE(control && n);
        x11->key(*control, true);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        x11->key(*n, true);
        x11->key(*n, false);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        x11->key(*control, false);
        x11->sync();
    }
    // A right-button stroke along a pattern of U, D, L and R from (x, y), 90 pixels a segment,
    // resting at each corner as a hand does.
    void drawPattern(const std::string& pattern, int x, int y) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(rightButton, true);
        x11->sync();
        ASSERT_TRUE(x11->moveOnceThePointerIsLetGo(x, y + 1)) << "the press is answered";
        for (const char c : pattern) {
            const int dx = c == 'R' ? 1 : c == 'L' ? -1 : 0, dy = c == 'D' ? 1 : c == 'U' ? -1 : 0;
            for (int i = 1; i <= 12; ++i) {
                x11->moveTo(x + dx * 90 * i / 12, y + dy * 90 * i / 12);
                x11->sync();
                std::this_thread::sleep_for(8ms);
            }
            x += dx * 90;
            y += dy * 90;
            std::this_thread::sleep_for(120ms * testing::slowBuildFactor);
        }
        x11->button(rightButton, false);
        x11->sync();
    }
    std::size_t newActions() const {
        const auto lines = X11TestSession::lines(fixture);
        return std::size_t(std::count(lines.begin(), lines.end(), std::string("action new")));
    }

    testing::TemporaryDirectory home;
    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<testing::AtSpiTestSession> bus;
    X11TestSession::Client fixture;
};

TEST_F(ShortcutLearningOnXvfbTest, AMenuShortcutPressedInAnApplicationBecomesAGestureThatRunsIt) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    config.profiles = {global};
    config.general.enableKeyboardShortcutLearning = true;
    ASSERT_NO_FATAL_FAILURE(store(config));
    testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(),
                                {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()},
                                 {"QT_QPA_PLATFORM", "xcb"},
                                 {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}});
    ASSERT_GT(fenro.pid(), 0);
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << outputOf("xwininfo -root -tree") << fenro.log();

    // Ctrl+N pressed in the fixture, as a person uses its File › New. The first press finds no
    // menu read yet and asks for one; the presses after it are learned.
    click(300, 300, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s));
    for (int press = 1; press <= 5; ++press) {
        const std::size_t before = newActions();
        ASSERT_NO_FATAL_FAILURE(pressControlN());
        ASSERT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s)) << "the fixture ran New\n" << fenro.log();
        std::this_thread::sleep_for(600ms);
    }
    // The store writes its batch a few seconds after its first press.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(ShortcutLearningStore::flushDelay * 1000) + 1000));

    // The status menu (the tray icon's right button) opens the records.
    FenroAccessibleWindows windows(x11->display(), fenro.pid());
    using Found = FenroAccessibleWindows::Found;
    const auto waitFor = [&](const std::string& name, const std::string& role) -> std::optional<Found> {
        std::optional<Found> found;
        testing::eventually([&] { return (found = windows.find(name, role)).has_value(); }, 8s * testing::slowBuildFactor);
        return found;
    };
    const auto titles = [&] {
        std::string all;
        for (const auto& t : windows.windowTitles()) all += "[" + t + "] ";
        return all;
    };
    // The menu is not on the accessibility bus: it is walked with the keyboard, as a person can.
    // Its items: the listening status, Preferences, Manage Gestures, Add Stroke From Next Click,
    // Learned Shortcut Records.
    const auto down = x11->keycodeOf(0xff54), enter = x11->keycodeOf(0xff0d);
    ASSERT_TRUE(down && enter);
    const auto openRecords = [&](const char* menuShot) {
        click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, rightButton);
        std::this_thread::sleep_for(500ms * testing::slowBuildFactor);
        if (menuShot) screenshot(menuShot);
        for (int i = 0; i < 5; ++i) {
            x11->key(*down, true);
            x11->key(*down, false);
            x11->sync();
            std::this_thread::sleep_for(60ms);
        }
        x11->key(*enter, true);
        x11->key(*enter, false);
        x11->sync();
    };
    openRecords("shortcut-learning-status-menu.png");

    // The learned row: File › New of the fixture, with its Make Gesture button.
    const auto create = waitFor("Make Gesture", "AXButton");
    ASSERT_TRUE(create) << "the manager lists the learned shortcut; windows " << titles() << "\n" << fenro.log();
    std::this_thread::sleep_for(400ms);
    screenshot("shortcut-learning-manager.png");
    const auto rows = windows.findAll("Make Gesture", "AXButton");
    EXPECT_EQ(rows.size(), 1u) << "one learned shortcut, one row";
    click(create->centerX(), create->centerY(), leftButton);

    // The manager closes and the card proposes a free stroke; Save Gesture makes it the fixture's rule.
    const auto save = waitFor("Save Gesture", "AXButton");
    ASSERT_TRUE(save) << "the confirmation card; windows " << titles() << "\n" << fenro.log();
    EXPECT_TRUE(testing::eventually([&] { return !windows.find("Make Gesture", "AXButton"); }, 5s)) << "the manager closed";
    std::this_thread::sleep_for(400ms);
    screenshot("shortcut-gesture-card.png");
    click(save->centerX(), save->centerY(), leftButton);

    std::optional<GestureRule> made;
    ASSERT_TRUE(testing::eventually(
        [&] {
            const auto now = stored();
            if (!now) return false;
            for (const auto& profile : now->profiles) {
                if (profile.isGlobal()) continue;
                for (const auto& rule : profile.rules) {
                    const auto* shortcut = rule.action.as<ActionModel::Shortcut>();
                    if (shortcut && rule.gestureType.isMouseStroke()) made = rule;
                }
            }
            return made.has_value();
        },
        8s * testing::slowBuildFactor))
        << "the card saved a rule into the fixture's profile\n" << fenro.log();
    ASSERT_FALSE(made->pattern.empty());
    const auto& learned = made->action.as<ActionModel::Shortcut>()->shortcut;
    EXPECT_EQ(learned.keyDisplay, "N");
    EXPECT_EQ(learned.modifiers, std::vector<KeyModifier>{KeyModifier::command}) << "the primary modifier, pressed as Ctrl";
    ASSERT_TRUE(testing::eventually([&] { return !windows.find("Save Gesture", "AXButton"); }, 5s)) << "the card closes once saved";

    // Opened again, the learned-shortcuts window's row offers the demo of the new gesture; its
    // Close button ends it.
    openRecords(nullptr);
    const auto demo = waitFor("Watch Demo", "AXButton");
    EXPECT_TRUE(demo) << "the manager shows the row's gesture; windows " << titles() << "\n" << fenro.log();
    EXPECT_FALSE(windows.find("Make Gesture", "AXButton"));
    const auto close = waitFor("Close", "AXButton");
    ASSERT_TRUE(close) << "windows " << titles();
    click(close->centerX(), close->centerY(), leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !windows.find("Watch Demo", "AXButton"); }, 5s)) << "the manager closes";

    // The stroke drawn over the fixture runs File › New there.
    click(300, 420, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s)) << "the fixture is in front again";
    std::this_thread::sleep_for(300ms);
    const std::size_t before = newActions();
    const int startX = made->pattern.find('L') != std::string::npos ? 420 : 200;
    const int startY = made->pattern.find('U') != std::string::npos ? 400 : 220;
    ASSERT_NO_FATAL_FAILURE(drawPattern(made->pattern, startX, startY));
    EXPECT_TRUE(testing::eventually([&] { return newActions() > before; }, 5s))
        << "the gesture " << made->pattern << " runs New in the fixture\n" << fenro.log();
}

} // namespace
} // namespace morvane
