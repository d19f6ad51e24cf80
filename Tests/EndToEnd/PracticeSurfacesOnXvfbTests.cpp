// The practice surfaces of the real fenro on Xvfb: the walkthrough's missions, the rule card's
// practice window and the Home page's practice pad. A stroke started in one of them, with the
// button the page names (the right one), is practice: the surface counts it, while no rule of the
// program runs, nothing is posted to any client and the usage figures stay as they were. Input
// is XTest, as a person gives it; controls are found where the accessibility bus says they are.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <functional>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FenroAccessibleWindows;
using testing::X11TestSession;

constexpr unsigned leftButton = 1, rightButton = 3;

class PracticeSurfacesOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        ASSERT_GT(x11->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                      "--tint", "0x333333"}),
                  0);
        bus = testing::AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        // A client that records every key it is sent: nothing of a practice stroke may reach it.
        client = x11->launchClient("org.example.Editor", 40, 60, 300, 200, "Editor");
        ASSERT_NE(client.window, 0u);
    }

    // The factory configuration, whose rules (Up maximizes, Left goes back, Right-Down closes)
    // are the ones the practice pages teach.
    void start(testing::FenroProcess::User user) {
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(AppConfig::makeFactoryDefault()));
        fenro = std::make_unique<testing::FenroProcess>(FENRO_BINARY, x11->display(), home.path(),
                                                        std::map<std::string, std::string>{{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()},
                                                                                           {"QT_QPA_PLATFORM", "xcb"},
                                                                                           {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}},
                                                        user);
        ASSERT_GT(fenro->pid(), 0);
        ASSERT_TRUE(fenro->waitForLog("listening=true")) << fenro->log();
        windows = std::make_unique<FenroAccessibleWindows>(x11->display(), fenro->pid());
    }

    std::optional<FenroAccessibleWindows::Found> waitFor(const std::string& name, const std::string& role = {},
                                                         const std::string& window = {}) const {
        std::optional<FenroAccessibleWindows::Found> found;
        testing::eventually([&] { return (found = windows->find(name, role, window)).has_value(); }, 8s * testing::slowBuildFactor);
        return found;
    }
    std::string titles() const {
        std::string all;
        for (const auto& t : windows->windowTitles()) all += "[" + t + "] ";
        return all;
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
    // The client area (x, y, width, height) of the program's window of that title, on the root.
    std::optional<std::array<int, 4>> clientArea(const std::string& title) const {
        const std::string info = outputOf("xwininfo -name '" + title + "'");
        std::array<int, 4> f{};
        const char* keys[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (int i = 0; i < 4; ++i) {
            const auto at = info.find(keys[i]);
            if (at == std::string::npos) return std::nullopt;
            f[i] = std::atoi(info.c_str() + at + std::strlen(keys[i]));
        }
        if (info.find("IsViewable") == std::string::npos) return std::nullopt;
        return f;
    }
    void screenshot(const std::string& name) const {
        const std::string command = "DISPLAY=" + x11->display() + " import -window root " + (fs::current_path() / name).string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
    }
    void click(int x, int y, unsigned button = leftButton) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(button, true);
        x11->sync();
        std::this_thread::sleep_for(40ms);
        x11->button(button, false);
        x11->sync();
    }
    // A stroke through the corners (offsets from (cx, cy)) with `button` held, resting a moment
    // at each corner as a hand does. The moves come at a hand's pace, spaced by the build's speed
    // (a sanitizer's build handles each move many times slower); the surfaces keep every move of a
    // stroke however far behind they are. Each piece takes 15 moves, or with `pixelsApart` one
    // move for about that many pixels.
    void draw(int cx, int cy, const std::vector<std::pair<int, int>>& corners, unsigned button = rightButton, int pixelsApart = 0) {
        x11->drawStroke(cx, cy, corners, button,
                        {.step = std::max(8ms, 4ms * testing::slowBuildFactor), .cornerRest = 60ms, .pixelsApart = pixelsApart});
    }
    // How many uses of rules the usage figures hold for today.
    int usesToday() const {
        GestureUsageStore store(home.path() / "data" / "fenro" / "settings.sqlite3");
        int total = 0;
        for (const auto& day : store.dailyTotals(1, double(std::time(nullptr)))) total += int(day.successCount);
        return total;
    }
    // Key presses the client was sent.
    std::size_t keysAtClient() const { return X11TestSession::linesStartingWith(client, "key press").size(); }
    // Lines of the program's log that say the engine ran or matched a stroke of its own.
    std::vector<std::string> engineStrokes() const {
        std::vector<std::string> out;
        std::istringstream lines(fenro->log());
        for (std::string line; std::getline(lines, line);)
            if (line.find("gesture end pattern=") != std::string::npos || line.find("action=") != std::string::npos) out.push_back(line);
        return out;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }

    testing::TemporaryDirectory home;
    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<testing::AtSpiTestSession> bus;
    X11TestSession::Client client;
    std::unique_ptr<testing::FenroProcess> fenro;
    std::unique_ptr<FenroAccessibleWindows> windows;
};

// The walkthrough's missions with the right button: each counts there, none runs the program's
// rule for it (the window stays where it is, nothing is sent), and the usage figures are unchanged.
TEST_F(PracticeSurfacesOnXvfbTest, TheWalkthroughMissionsCountARightButtonStrokeAsPracticeOnly) {
    ASSERT_NO_FATAL_FAILURE(start(testing::FenroProcess::User::newUser));
    // On the way: the first permission step, granted on this desktop, stays to be read.
    const auto begin = waitFor("Start 1-Minute Setup ➜", "AXButton");
    ASSERT_TRUE(begin) << titles() << "\n" << fenro->log();
    click(begin->centerX(), begin->centerY());
    ASSERT_TRUE(fenro->waitForLog("walkthrough step 2", 5s)) << fenro->log();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(fenro->log().find("walkthrough step 3"), std::string::npos) << "the step is not passed over by itself";
    screenshot("practice-walkthrough-step2.png");
    const auto pill = waitFor("5. Try 3 Moves");
    ASSERT_TRUE(pill) << titles() << "\n" << fenro->log();
    click(pill->centerX(), pill->centerY());
    ASSERT_TRUE(fenro->waitForLog("walkthrough step 5", 5s)) << fenro->log();
    std::this_thread::sleep_for(600ms);
    const auto frame = clientArea("Welcome to Fenro");
    ASSERT_TRUE(frame) << titles();
    const int usesBefore = usesToday();
    const std::size_t keysBefore = keysAtClient();
    // The stage fills the middle of the page: about (410, 372) in the window.
    const int cx = (*frame)[0] + 410, cy = (*frame)[1] + 372;
    draw(cx, cy, {{0, 55}, {0, -55}});
    ASSERT_TRUE(fenro->waitForLog("mission 1 stroke [U] recognized", 5s)) << fenro->log();
    std::this_thread::sleep_for(1500ms);
    draw(cx, cy, {{95, 0}, {-95, 0}});
    ASSERT_TRUE(fenro->waitForLog("mission 2 stroke [L] recognized", 5s)) << fenro->log();
    std::this_thread::sleep_for(1500ms);
    draw(cx, cy, {{-80, -50}, {60, -50}, {60, 60}});
    ASSERT_TRUE(fenro->waitForLog("mission 3 stroke [RD] recognized", 5s)) << fenro->log();
    std::this_thread::sleep_for(800ms);
    screenshot("practice-walkthrough-missions.png");

    EXPECT_TRUE(engineStrokes().empty()) << "the program ran no rule of its own:\n" << joined(engineStrokes());
    const auto after = clientArea("Welcome to Fenro");
    ASSERT_TRUE(after) << "the walkthrough is still open: " << titles();
    EXPECT_EQ(*after, *frame) << "the window was not maximized or moved";
    EXPECT_EQ(keysAtClient(), keysBefore) << "nothing was posted";
    EXPECT_EQ(usesToday(), usesBefore) << "practice is not use";
}

// The walkthrough's first step invites the stroke it plays ("Hold right-click & swipe up"): doing
// it on the stage is practice. The stage names the rule; the walkthrough window is not maximized
// or moved, nothing is sent and nothing is counted.
TEST_F(PracticeSurfacesOnXvfbTest, TheWelcomeStageTakesTheStrokeItShowsAsPracticeOnly) {
    ASSERT_NO_FATAL_FAILURE(start(testing::FenroProcess::User::newUser));
    ASSERT_TRUE(waitFor("Start 1-Minute Setup ➜", "AXButton")) << titles() << "\n" << fenro->log();
    std::this_thread::sleep_for(600ms);
    const auto frame = clientArea("Welcome to Fenro");
    ASSERT_TRUE(frame) << titles();
    const int usesBefore = usesToday();
    const std::size_t keysBefore = keysAtClient();
    // The stage fills the lower part of the page: about (410, 400) in the window.
    const int cx = (*frame)[0] + 410, cy = (*frame)[1] + 400;
    draw(cx, cy, {{0, 60}, {0, -60}});
    ASSERT_TRUE(fenro->waitForLog("welcome stage stroke [U] practiced", 5s)) << fenro->log();
    std::this_thread::sleep_for(600ms);
    screenshot("practice-walkthrough-welcome.png");
    EXPECT_TRUE(engineStrokes().empty()) << "the program ran no rule of its own:\n" << joined(engineStrokes());
    const auto after = clientArea("Welcome to Fenro");
    ASSERT_TRUE(after) << "the walkthrough is still open: " << titles();
    EXPECT_EQ(*after, *frame) << "the window was not maximized or moved";
    EXPECT_EQ(keysAtClient(), keysBefore) << "nothing was posted";
    EXPECT_EQ(usesToday(), usesBefore) << "practice is not use";
}

// The walkthrough as a screen reader reaches it on the desktop's accessibility bus: the welcome
// step's title is a heading with its text, and the last step's switches are named by their rows.
TEST_F(PracticeSurfacesOnXvfbTest, TheWalkthroughsTitlesAndSwitchesHaveTheirNamesOnTheBus) {
    ASSERT_NO_FATAL_FAILURE(start(testing::FenroProcess::User::newUser));
    EXPECT_TRUE(waitFor("Welcome to Fenro — One Gentle Swipe, Effortless Desktop Control", "AXHeading")) << titles();
    EXPECT_TRUE(waitFor("Never Logs Typing or Passwords")) << "a badge is read by its text";
    const auto pill = waitFor("6. Ready to Go");
    ASSERT_TRUE(pill) << titles();
    click(pill->centerX(), pill->centerY());
    ASSERT_TRUE(fenro->waitForLog("walkthrough step 6", 5s)) << fenro->log();
    EXPECT_TRUE(waitFor("Launch Fenro at Login (recommended so it’s always ready)", "AXCheckBox")) << "the login switch";
    EXPECT_TRUE(waitFor("Show Gesture Hint Bubble While Drawing (great while learning)", "AXCheckBox")) << "the hint switch";
}

// The settings window a person who finished the walkthrough opens by starting the program again.
class PracticeSurfacesInSettingsOnXvfbTest : public PracticeSurfacesOnXvfbTest {
protected:
    void openSettings() {
        ASSERT_NO_FATAL_FAILURE(start(testing::FenroProcess::User::guideFinished));
        testing::FenroProcess second(FENRO_BINARY, x11->display(), home.path(),
                                     {{"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}, {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over";
        ASSERT_TRUE(testing::eventually([&] { return clientArea("Fenro - Preferences").has_value(); }, 8s)) << titles() << fenro->log();
        std::this_thread::sleep_for(800ms);
    }
    // Turns the wheel over (x, y) until `visible` holds; false when it never does.
    bool scrollUntil(int x, int y, const std::function<bool()>& visible) {
        for (int turn = 0; turn < 30 && !visible(); ++turn) {
            x11->moveTo(x, y);
            x11->button(5, true);
            x11->button(5, false);
            x11->sync();
            std::this_thread::sleep_for(60ms);
        }
        return visible();
    }
};

// The Home page's practice pad: a right-button stroke in it is matched there (the pad names the
// rule), and nothing of the rule runs.
TEST_F(PracticeSurfacesInSettingsOnXvfbTest, TheHomePracticePadTakesARightButtonStrokeAsPracticeOnly) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto window = clientArea("Fenro - Preferences");
    ASSERT_TRUE(window);
    const int bottom = (*window)[1] + (*window)[3] - 20;
    std::optional<FenroAccessibleWindows::Found> readout;
    // The pad lies below the fold: the page is scrolled until the whole pad is in the window.
    ASSERT_TRUE(scrollUntil((*window)[0] + (*window)[2] / 2, (*window)[1] + (*window)[3] / 2, [&] {
        readout = windows->find("Draw a stroke below…");
        return readout && readout->frame.origin.y > (*window)[1] + 60 && readout->frame.origin.y + 40 + 148 < bottom;
    })) << titles();
    std::this_thread::sleep_for(400ms);
    const int usesBefore = usesToday();
    const std::size_t keysBefore = keysAtClient();
    const int cx = int(readout->frame.origin.x) + 220, cy = int(readout->frame.origin.y) + 40 + 74;
    // Up: the factory rule maximizes the window under the pointer.
    draw(cx, cy, {{0, 50}, {0, -50}});
    EXPECT_TRUE(testing::eventually([&] { return windows->find("✓ Matched: Maximize Window").has_value(); }, 5s))
        << "the pad names the rule\n" << fenro->log();
    std::this_thread::sleep_for(600ms);
    screenshot("practice-home-pad.png");
    EXPECT_TRUE(engineStrokes().empty()) << "the program ran no rule of its own:\n" << joined(engineStrokes());
    const auto after = clientArea("Fenro - Preferences");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *window) << "the settings window was not maximized";
    EXPECT_EQ(keysAtClient(), keysBefore) << "nothing was posted";
    EXPECT_EQ(usesToday(), usesBefore) << "practice is not use";
}

// A rule card's practice window: "Try Drawing", then the rule's stroke with the right button is
// counted there, and no rule of the program runs.
TEST_F(PracticeSurfacesInSettingsOnXvfbTest, TheRulePracticeWindowCountsARightButtonStrokeAsPracticeOnly) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto gestures = waitFor("Gestures", "", "Fenro - Preferences");
    ASSERT_TRUE(gestures) << titles();
    click(gestures->centerX(), gestures->centerY());
    const auto demo = waitFor("Demo & Practice…");
    ASSERT_TRUE(demo) << "a rule card's practice button\n" << fenro->log();
    click(demo->centerX(), demo->centerY());
    ASSERT_TRUE(fenro->waitForLog("practice window opened rule=", 5s)) << fenro->log();
    const std::string log = fenro->log();
    const auto at = log.rfind("practice window opened rule=") + std::string("practice window opened rule=").size();
    const std::string pattern = log.substr(at, log.find_first_of("\n ", at) - at);
    ASSERT_FALSE(pattern.empty());
    const auto tryIt = waitFor("Try Drawing", "AXButton");
    ASSERT_TRUE(tryIt) << titles();
    click(tryIt->centerX(), tryIt->centerY());
    std::this_thread::sleep_for(600ms);
    const auto panel = clientArea("Gesture Demo & Practice");
    ASSERT_TRUE(panel) << titles();
    const int usesBefore = usesToday();
    const std::size_t keysBefore = keysAtClient();
    // The rule's stroke, 70 pixels a segment, from the middle of the canvas.
    std::vector<std::pair<int, int>> corners{{0, 0}};
    for (const char c : pattern) {
        auto next = corners.back();
        next.first += c == 'R' ? 70 : c == 'L' ? -70 : 0;
        next.second += c == 'D' ? 70 : c == 'U' ? -70 : 0;
        corners.push_back(next);
    }
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto& [x, y] : corners) minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    for (auto& [x, y] : corners) x -= (minX + maxX) / 2, y -= (minY + maxY) / 2;
    const int cx = (*panel)[0] + (*panel)[2] / 2, cy = (*panel)[1] + (*panel)[3] / 2 + 10;
    draw(cx, cy, corners);
    EXPECT_TRUE(fenro->waitForLog("practice passed pattern=" + pattern, 5s)) << "the window counts the stroke\n" << fenro->log();
    std::this_thread::sleep_for(500ms);
    screenshot("practice-rule-window.png");
    EXPECT_TRUE(engineStrokes().empty()) << "the program ran no rule of its own:\n" << joined(engineStrokes());
    EXPECT_TRUE(clientArea("Gesture Demo & Practice").has_value()) << "the practice window is still open";
    EXPECT_EQ(keysAtClient(), keysBefore) << "nothing was posted";
    EXPECT_EQ(usesToday(), usesBefore) << "practice is not use";
}

// The rule editor's pad, stroke after stroke with the right button, each just after Clear, and
// once after typing into the name field: every stroke is the pad's (the stroke field shows it), none
// reaches the running rules, whatever the timing.
TEST_F(PracticeSurfacesInSettingsOnXvfbTest, TheRuleEditorsPadKeepsEveryRightButtonStrokeFromTheRunningRules) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto press = [&](const std::string& name, const std::string& role) {
        const auto found = waitFor(name, role);
        if (found) {
            std::this_thread::sleep_for(150ms);
            click(found->centerX(), found->centerY());
        }
        return found.has_value();
    };
    ASSERT_TRUE(press("Gestures", "")) << titles();
    ASSERT_TRUE(press("New Gesture", "AXButton")) << fenro->log();
    ASSERT_TRUE(press("Add Manually", "AXButton")) << fenro->log();
    const auto canvas = waitFor("Drag here to draw your stroke, or tap direction buttons below");
    ASSERT_TRUE(canvas) << titles() << fenro->log();
    const auto clear = waitFor("Clear", "AXButton");
    ASSERT_TRUE(clear);
    const auto field = waitFor("Stroke (e.g. →↓ or RD)");
    ASSERT_TRUE(field);
    const auto name = waitFor("Gesture Name (e.g., Left Half)");
    ASSERT_TRUE(name);
    std::this_thread::sleep_for(300ms);
    // Moves 4 points apart, 100 points across and 80 to 160 up and down: strokes whose corners read
    // as corners wherever the moves fall against them (the resolver's row for the pad's strokes).
    const int cx = canvas->centerX(), cy = canvas->centerY();
    const int dy = int(canvas->frame.size.height / 2) - 10, dx = 100;
    ASSERT_TRUE(canvas->frame.size.width >= 4 * dx && 2 * dy - 8 >= 80 && 2 * dy <= 160)
        << "the strokes do not fit the pad: " << canvas->frame.size.width << " x " << canvas->frame.size.height;
    const int usesBefore = usesToday();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("stroke " + std::to_string(round + 1));
        // A hand rests on Clear (long enough for a tool tip now and then), presses it, and goes
        // straight back to the pad.
        x11->moveTo(clear->centerX(), clear->centerY());
        x11->sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 ? 900 : 120));
        click(clear->centerX(), clear->centerY());
        if (round == 7) {
            // Into the name field, typing, then straight back to the pad.
            click(name->centerX(), name->centerY());
            const auto a = x11->keycodeOf(0x61);
            ASSERT_TRUE(a);
            x11->key(*a, true);
            x11->key(*a, false);
            x11->sync();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 30 * (round % 4)));
        if (round % 2 == 0) {
            // Down, right, up from the pad's middle: no factory rule has it, so the engine would
            // show its badge over the editor.
            draw(cx - dx / 2, cy, {{0, -dy}, {0, dy}, {dx, dy}, {dx, -dy}}, rightButton, 4);
        } else {
            // Up, left, down from the pad's corner next to Clear, the moment after the click.
            const int x = int(canvas->frame.origin.x + canvas->frame.size.width) - 16, y = int(canvas->frame.origin.y + canvas->frame.size.height) - 10;
            draw(x, y, {{0, 0}, {0, -2 * dy + 8}, {-dx, -2 * dy + 8}, {-dx, 0}}, rightButton, 4);
        }
        const std::string expected = round % 2 == 0 ? "DRU" : "ULD";
        EXPECT_TRUE(testing::eventually([&] { return windows->text(field->element, "AXValue") == expected; }, 3s))
            << "the pad took the stroke: the field reads '" << windows->text(field->element, "AXValue") << "'\n" << fenro->log();
        std::this_thread::sleep_for(200ms);
    }
    screenshot("practice-rule-editor.png");
    EXPECT_TRUE(engineStrokes().empty()) << "the running rules saw none of the strokes:\n" << joined(engineStrokes());
    EXPECT_EQ(usesToday(), usesBefore);
}

// The settings window's tabs on the accessibility bus: page tabs named by their titles, which a
// screen reader presses to change the page.
TEST_F(PracticeSurfacesInSettingsOnXvfbTest, TheSettingsTabsAreNamedPageTabsOnTheBus) {
    ASSERT_NO_FATAL_FAILURE(openSettings());
    const auto space = waitFor("Window & Switcher");
    ASSERT_TRUE(space) << titles();
    click(space->centerX(), space->centerY());
    EXPECT_TRUE(waitFor("Window Snapping", "AXRadioButton")) << "the first tab";
    const auto switcher = waitFor("Window Switcher", "AXRadioButton");
    ASSERT_TRUE(switcher) << "the second tab";
    EXPECT_TRUE(windows->find("Window Snapping", "AXTabGroup").has_value()) << "the tab list is read by its chosen tab";
}

} // namespace
} // namespace morvane
