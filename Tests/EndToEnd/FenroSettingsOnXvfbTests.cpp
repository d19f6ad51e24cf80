// The settings window used as a person uses it, by XTest input, its controls found over the
// accessibility bus: a rule made there, the practice window, the button detector and the feature pages.
#include "FenroOnXvfbFixture.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

using testing::FenroAccessibleWindows;

// A rule made through the settings window by XTest input alone, as a person makes it: the
// Gestures page, New Gesture, Add Manually, a stroke drawn on the editor's canvas, a shortcut
// pressed into its recorder, Save; then the same stroke drawn over the client gives the client that
// shortcut. The controls are found over the accessibility bus, as an assistive tool finds them
// (reading them there must never upset the program either).
//
// The program starts from a home with nothing stored (it stores the factory configuration itself,
// as a new user's first start does), and the settings open from a second start. That second start
// must leave the store alone: once it wrote the configuration brought up to date, and every save
// of the running program met that write and was refused as changed elsewhere.
TEST_F(FenroOnXvfbTest, ARuleMadeInTheSettingsWindowRunsWhenItsStrokeIsDrawnOverTheClient) {
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart());

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    using Found = FenroAccessibleWindows::Found;
    const auto press = [&](const std::string& name, const std::string& role, const std::string& window = {}) -> std::optional<Found> {
        std::optional<Found> found;
        if (!testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor))
            return std::nullopt;
        std::this_thread::sleep_for(150ms);
        click(found->centerX(), found->centerY(), leftButton);
        return found;
    };
    ASSERT_TRUE(press("Gestures", "", "Fenro - Preferences")) << "the sidebar's Gestures row\n" << fenro_->log();
    ASSERT_TRUE(press("New Gesture", "AXButton")) << fenro_->log();
    ASSERT_TRUE(press("Add Manually", "AXButton")) << fenro_->log();

    std::optional<Found> canvas;
    ASSERT_TRUE(testing::eventually([&] { return (canvas = windows.find("Drag here to draw your stroke, or tap direction buttons below")).has_value(); },
                                    5s * testing::slowBuildFactor))
        << "the editor's canvas\n" << fenro_->log();
    std::this_thread::sleep_for(200ms);
    // Down, right, up: a stroke no factory rule has. The hand rests at each corner: a window that
    // falls behind (a sanitizer's build) gets its moves merged, and a corner merged away reads as
    // a diagonal.
    const int x0 = int(canvas->frame.origin.x + canvas->frame.size.width / 3), y0 = int(canvas->frame.origin.y + 12);
    const int height = int(canvas->frame.size.height) - 24, width = int(canvas->frame.size.width / 3);
    const auto rest = [&] {
        session_->sync();
        std::this_thread::sleep_for(150ms * testing::slowBuildFactor);
    };
    const auto step = 4ms * testing::slowBuildFactor; // each move seen on its own, for the same reason
    session_->moveTo(x0, y0);
    session_->button(leftButton, true);
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0, y0 + d), std::this_thread::sleep_for(step);
    rest();
    for (int d = 6; d <= width; d += 6) session_->moveTo(x0 + d, y0 + height), std::this_thread::sleep_for(step);
    rest();
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0 + width, y0 + height - d), std::this_thread::sleep_for(step);
    session_->button(leftButton, false);

    ASSERT_TRUE(press("Click to record shortcut", "AXTextField")) << "the shortcut recorder";
    std::this_thread::sleep_for(200ms);
    const auto ctrl = session_->keycodeOf(0xffe3), k = session_->keycodeOf(0x6b);
    ASSERT_TRUE(ctrl && k);
    session_->key(*ctrl, true);
    session_->key(*k, true);
    session_->key(*k, false);
    session_->key(*ctrl, false);
    session_->sync();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(press("Save Gesture", "AXButton"));
    EXPECT_TRUE(testing::eventually([&] { return !windows.find("Save Gesture", "AXButton"); }, 5s * testing::slowBuildFactor))
        << "the editor closes with the rule saved\n" << fenro_->log();
    const SQLiteConfigStore store(otherHomes_.back().path() / "data" / "fenro" / "settings.sqlite3");
    const auto stored = store.load();
    ASSERT_TRUE(stored && *stored);
    const auto& rules = (*stored)->profiles.front().rules;
    const auto made = std::find_if(rules.begin(), rules.end(), [](const GestureRule& rule) { return rule.pattern == "DRU"; });
    ASSERT_NE(made, rules.end()) << "the rule is stored; the stored patterns: " << [&] {
        std::string patterns;
        for (const auto& rule : rules) patterns += rule.pattern + " ";
        return patterns;
    }() << "\n" << fenro_->log();
    const auto* shortcut = made->action.as<ActionModel::Shortcut>();
    ASSERT_TRUE(shortcut) << made->encode().dump();

    // The settings window goes (its title bar's close button); the stroke over the client runs
    // the rule the running program has just taken in.
    const auto frame = windows.windowFrame("Fenro - Preferences");
    ASSERT_TRUE(frame);
    click(int(frame->maxX()) - 12, int(frame->minY()) + 10, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !windows.find("Gestures", "", "Fenro - Preferences"); }, 5s)) << "the settings window closes";
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 5s));
    session_->moveTo(450, 200);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    ASSERT_TRUE(session_->moveOnceThePointerIsLetGo(450, 201)) << "the press is answered\n" << fenro_->log();
    for (int i = 1; i <= 10; ++i) session_->moveTo(450, 200 + i * 12), session_->sync(), std::this_thread::sleep_for(8ms);
    for (int i = 1; i <= 10; ++i) session_->moveTo(450 + i * 12, 320), session_->sync(), std::this_thread::sleep_for(8ms);
    for (int i = 1; i <= 10; ++i) session_->moveTo(570, 320 - i * 12), session_->sync(), std::this_thread::sleep_for(8ms);
    session_->button(rightButton, false);
    session_->sync();
    const auto chord = X11TestSession::waitForLine(client_, [&](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == 0x6b &&
               (state & controlMask) != 0;
    });
    EXPECT_TRUE(chord) << "the new rule's Ctrl+K reaches the client\n" << fenro_->log();
}

// A screen reader on the accessibility bus is told the hit the search field's arrow keys select:
// the field, which keeps the focus, is described by that hit's title and place, as its row shows
// them.
TEST_F(FenroOnXvfbTest, TheSearchFieldsArrowKeysDescribeTheSelectedHitOverTheAccessibilityBus) {
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    ASSERT_NO_FATAL_FAILURE(launchFenro(home, "xcb"));
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    std::optional<FenroAccessibleWindows::Found> field;
    ASSERT_TRUE(testing::eventually([&] { return (field = windows.find("Search Settings", "AXTextField")).has_value(); },
                                    5s * testing::slowBuildFactor))
        << "the search field\n" << fenro_->log();
    std::this_thread::sleep_for(150ms);
    click(field->centerX(), field->centerY(), leftButton);
    std::this_thread::sleep_for(150ms);
    const auto tap = [&](unsigned keysym) {
        const auto code = session_->keycodeOf(keysym);
        ASSERT_TRUE(code) << keysym;
        session_->key(*code, true);
        session_->key(*code, false);
        session_->sync();
        std::this_thread::sleep_for(40ms * testing::slowBuildFactor);
    };
    for (const char c : std::string("scroll")) tap(static_cast<unsigned>(c));
    std::this_thread::sleep_for(200ms);
    // Until an arrow key moves the selection the field is described by its tooltip, as always.
    const std::string tooltip = windows.text(field->element, "AXDescription");
    EXPECT_EQ(tooltip, "Search Settings (Ctrl+F)") << "typing says nothing";
    tap(0xff54); // Down
    std::string said;
    const bool described = testing::eventually([&] { return (said = windows.text(field->element, "AXDescription")) != tooltip; },
                                               3s * testing::slowBuildFactor);
    ASSERT_TRUE(described) << fenro_->log();
    // Said as the selected row shows it: its title, a comma, and where the setting is.
    const auto shown = windows.shownTitles();
    const bool matchesARow = std::any_of(shown.begin(), shown.end(), [&](const std::string& title) {
        return said.starts_with(title + ", ") && std::find(shown.begin(), shown.end(), said.substr(title.size() + 2)) != shown.end();
    });
    EXPECT_TRUE(matchesARow) << said;
}

// A double click on a rule card's delete button, as a hand makes it: the first click's question
// comes over the settings window and takes the second click, so one question opens, not two; its
// Cancel keeps the rule.
TEST_F(FenroOnXvfbTest, ADoubleClickOnARulesDeleteButtonOpensOneQuestion) {
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart());
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    std::optional<FenroAccessibleWindows::Found> found;
    const auto find = [&](const std::string& name, const std::string& role, const std::string& window = {}) {
        return testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor);
    };
    ASSERT_TRUE(find("Gestures", "", "Fenro - Preferences")) << "the sidebar's Gestures row\n" << fenro_->log();
    std::this_thread::sleep_for(150ms);
    click(found->centerX(), found->centerY(), leftButton);
    ASSERT_TRUE(find("Delete", "AXButton", "Fenro - Preferences")) << "a rule card's delete button\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const int x = found->centerX(), y = found->centerY();
    session_->moveTo(x, y);
    session_->sync();
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 2; ++i) {
        session_->button(leftButton, true);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(leftButton, false);
        session_->sync();
        std::this_thread::sleep_for(60ms);
    }
    const std::string question = "Delete Gesture Rule";
    ASSERT_TRUE(testing::eventually([&] { return !windows.findAll(question).empty(); }, 5s)) << "the question opens\n" << fenro_->log();
    std::this_thread::sleep_for(700ms * testing::slowBuildFactor);
    EXPECT_EQ(windows.findAll(question).size(), 1u) << "one question for the double click";
    ASSERT_TRUE(find("Cancel", "AXButton", "Fenro")) << "the question's Cancel";
    click(found->centerX(), found->centerY(), leftButton);
    EXPECT_TRUE(testing::eventually([&] { return windows.findAll(question).empty(); }, 5s)) << "Cancel answers it";
    EXPECT_TRUE(windows.find("Delete", "AXButton", "Fenro - Preferences")) << "the rule is kept";
}

// A window rule drawn over the settings window acts on the settings window: over its sidebar, with
// the client behind it, maximize fills the screen's work area and restore gives the frame back, and
// the close shortcut closes it; the client behind is left as it was.
TEST_F(FenroOnXvfbTest, WindowRulesAndTheCloseShortcutDrawnOverTheSettingsWindowActOnIt) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("U", ActionModel::window(WindowActionType::maximize)),
                    strokeRule("D", ActionModel::window(WindowActionType::restore)),
                    strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
    config.profiles = {global};
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    std::optional<platform::Rect> before;
    ASSERT_TRUE(testing::eventually([&] { return (before = windows.windowFrame("Fenro - Preferences")).has_value(); }, 5s));
    std::this_thread::sleep_for(300ms * testing::slowBuildFactor);
    const auto client = lastFrame(client_);
    // The sidebar's empty lower part, over the client.
    const int x = int(before->origin.x) + 80, y = int(before->origin.y + before->size.height) - 200;
    ASSERT_GT(x, 200);
    ASSERT_LT(x, 700);
    ASSERT_GT(y, 250);
    ASSERT_LT(y, 550);
    stroke(x, y, 0, -150);
    std::optional<platform::Rect> frame;
    ASSERT_TRUE(testing::eventually([&] {
        frame = windows.windowFrame("Fenro - Preferences");
        return frame && frame->size.width >= 1200 && frame->size.height >= 700;
    })) << "maximize fills the work area\n" << fenro_->log();
    stroke(x, y - 100, 0, 150);
    EXPECT_TRUE(testing::eventually([&] {
        frame = windows.windowFrame("Fenro - Preferences");
        return frame && std::abs(frame->origin.x - before->origin.x) <= 4 && std::abs(frame->origin.y - before->origin.y) <= 4 &&
               std::abs(frame->size.width - before->size.width) <= 4 && std::abs(frame->size.height - before->size.height) <= 4;
    })) << "restore gives the frame back\n" << fenro_->log();
    EXPECT_EQ(lastFrame(client_), client) << "the client behind is left alone";
    // The close shortcut drawn there goes to the settings window, which closes; the client behind
    // gets no key.
    const std::size_t keysBefore = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(x, y, 150, 0);
    EXPECT_TRUE(testing::eventually([&] { return !windows.windowFrame("Fenro - Preferences").has_value(); }, 5s))
        << "the settings window closes\n" << fenro_->log();
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press").size(), keysBefore);
    EXPECT_EQ(fenro_->log().find("stroke over the desktop not run"), std::string::npos) << fenro_->log();
}

// With the client in front and the settings window beside it, a window rule drawn over the part of
// the settings window in view acts on the settings window, not on the application in front.
TEST_F(FenroOnXvfbTest, AWindowRuleDrawnOverTheSettingsWindowBesideTheApplicationInFrontActsOnTheSettingsWindow) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("U", ActionModel::window(WindowActionType::maximize))};
    config.profiles = {global};
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    std::optional<platform::Rect> before;
    ASSERT_TRUE(testing::eventually([&] { return (before = windows.windowFrame("Fenro - Preferences")).has_value(); }, 5s));
    ASSERT_TRUE(session_->runTool({"xdotool", "windowactivate", "--sync", std::to_string(client_.window)}));
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the client is in front";
    std::this_thread::sleep_for(300ms * testing::slowBuildFactor);
    const auto client = lastFrame(client_);
    ASSERT_TRUE(client);
    // Right of the client, over the home page's overview (its practice pad, lower down, takes a
    // stroke as practice).
    const int x = (*client)[0] + (*client)[2] + 150, y = int(before->origin.y) + 240;
    ASSERT_LT(x, int(before->origin.x + before->size.width) - 20);
    stroke(x, y, 0, -150);
    EXPECT_TRUE(testing::eventually([&] {
        const auto frame = windows.windowFrame("Fenro - Preferences");
        return frame && frame->size.width >= 1200 && frame->size.height >= 700;
    })) << "the settings window is maximized\n" << fenro_->log();
    EXPECT_EQ(lastFrame(client_), client) << "the client in front is left alone\n" << allLines(client_);
}

// The practice window opened as a person opens it (the Gestures page, a rule card's Demo &
// Practice, Try Drawing): a right-button stroke on its canvas is practice, judged there, and runs
// no rule; the same stroke over the client, with the practice window still open, runs its rule.
TEST_F(FenroOnXvfbTest, AStrokeInThePracticeWindowIsPracticeAndOutsideItRunsItsRule) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
    config.profiles = {global};
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto press = [&](const std::string& name, const std::string& role, const std::string& window = {}) {
        std::optional<FenroAccessibleWindows::Found> found;
        if (!testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor))
            return false;
        std::this_thread::sleep_for(150ms);
        click(found->centerX(), found->centerY(), leftButton);
        return true;
    };
    ASSERT_TRUE(press("Gestures", "", "Fenro - Preferences")) << "the sidebar's Gestures row\n" << fenro_->log();
    ASSERT_TRUE(press("Demo & Practice…", "")) << "the rule card's demonstration button\n" << fenro_->log();
    ASSERT_TRUE(fenro_->waitForLog("practice window opened rule=R", 5s)) << fenro_->log();
    ASSERT_TRUE(press("Try Drawing", "", "Gesture Demo & Practice")) << fenro_->log();
    std::optional<platform::Rect> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = windows.windowFrame("Gesture Demo & Practice")).has_value(); }, 5s));
    std::this_thread::sleep_for(300ms * testing::slowBuildFactor);

    // Inside the canvas (24, 94, 552 × 232 in the 600 × 470 window): practice, judged a match.
    const int left = int(frame->origin.x + frame->size.width - 600), top = int(frame->origin.y + frame->size.height - 470);
    const std::size_t keysBefore = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(left + 150, top + 94 + 116, 300, 0);
    ASSERT_TRUE(fenro_->waitForLog("practice passed pattern=R", 5s)) << "the practice window judged the stroke\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    const std::string shot = "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / "practice-window-judged.png").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(shot.c_str()), 0) << "a screenshot of the judged stroke";
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press").size(), keysBefore) << "no rule ran\n" << allLines(client_);

    // Over a client beside the settings and practice windows, the practice window still open: the
    // rule runs there.
    auto viewer = session_->launchClient("org.example.Viewer", 1160, 100, 110, 300, "Viewer");
    click(1215, 250, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == viewer.window; }, 5s));
    stroke(1175, 250, 80, 0);
    const auto chord = X11TestSession::waitForLine(viewer, [&](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    });
    EXPECT_TRUE(chord) << "Ctrl+W reaches the client\n" << allLines(viewer) << fenro_->log();
    EXPECT_EQ(fenro_->log().find("practice window closed"), std::string::npos) << "the practice window stayed open";
}

// The General page's button detector in the running program: armed in the focused settings
// window, a press of the middle button is let through by the event tap, reaches the window
// beneath the pointer, and is named there as button 2. The middle button carries an action of its
// own, which the tap would otherwise take for itself.
TEST_F(FenroOnXvfbTest, TheArmedButtonDetectorNamesAMiddlePressThatReachesTheSettingsWindow) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.sideButtons.button2Action = ActionModel::shortcut({{KeyModifier::command}, keyW, "W"});
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto find = [&](const std::string& name, const std::string& role = {}, const std::string& window = {}) {
        std::optional<FenroAccessibleWindows::Found> found;
        testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor);
        return found;
    };
    const auto press = [&](const std::string& name, const std::string& role, const std::string& window = {}) {
        const auto found = find(name, role, window);
        if (!found) return false;
        std::this_thread::sleep_for(150ms);
        click(found->centerX(), found->centerY(), leftButton);
        return true;
    };
    ASSERT_TRUE(press("Mouse & Scroll", "", "Fenro - Preferences")) << "the sidebar's Mouse & Scroll row\n" << fenro_->log();
    ASSERT_TRUE(press("Detect Key", "AXButton")) << "the side-buttons card's detector\n" << fenro_->log();
    // The middle button over the detector's own line, inside the settings window.
    const auto beneath = find("Press your mouse middle or side button now…");
    ASSERT_TRUE(beneath) << "the detector listens\n" << fenro_->log();
    const std::size_t keysBefore = X11TestSession::linesStartingWith(client_, "key press").size();
    std::this_thread::sleep_for(200ms);
    click(beneath->centerX(), beneath->centerY(), 2);
    EXPECT_TRUE(find("Detected: Middle Button (Wheel Click) (Button 2) — highlighted below"))
        << "the window received the press and named it\n" << fenro_->log();
    EXPECT_TRUE(find("Detect Key", "AXButton")) << "one press ends listening";
    std::this_thread::sleep_for(300ms);
    const std::string shot = "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / "settings-button-detected.png").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(shot.c_str()), 0) << "a screenshot of the named button";
    EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press").size(), keysBefore)
        << "the tap let the press through instead of running the button's own action\n" << allLines(client_);
}

// ---- The feature settings pages, used as a person uses them ----------------------------------

// The client window's upper left corner on the root, as the X server reports it.
std::optional<std::pair<int, int>> clientOrigin(const std::string& display, const std::string& title) {
    std::string out;
    const std::string command = "DISPLAY=" + display + " xwininfo -name '" + title + "' 2>/dev/null";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    int x = 0, y = 0;
    const auto ax = out.find("Absolute upper-left X:"), ay = out.find("Absolute upper-left Y:");
    if (ax == std::string::npos || ay == std::string::npos) return std::nullopt;
    if (std::sscanf(out.c_str() + ax, "Absolute upper-left X: %d", &x) != 1 || std::sscanf(out.c_str() + ay, "Absolute upper-left Y: %d", &y) != 1)
        return std::nullopt;
    return std::pair{x, y};
}

// The switcher page reached through the sidebar and its sub-tab, as a person reaches it, in the
// settings window opened from a second start: its preview button, found over the accessibility bus.
class FenroSwitcherPageOnXvfbTest : public FenroSwitcherOnXvfbTest {
protected:
    void openSwitcherPage() {
        AppConfig config = AppConfig::makeFactoryDefault();
        config.windowSwitcher.enabled = true;
        ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
        auto& windows = windows_.emplace(session_->display(), fenro_->pid());
        std::optional<FenroAccessibleWindows::Found> row;
        ASSERT_TRUE(testing::eventually([&] { return (row = windows.find("Window & Switcher", "", "Fenro - Preferences")).has_value(); },
                                        5s * testing::slowBuildFactor))
            << fenro_->log();
        std::this_thread::sleep_for(150ms);
        click(row->centerX(), row->centerY(), leftButton);
        // The sub-tab bar sits 24 into the detail area (right of the 236-point sidebar), 12 down; its
        // two titles are alike in length, so the right half of its 300-odd points is the switcher.
        const auto origin = clientOrigin(session_->display(), "Fenro - Preferences");
        ASSERT_TRUE(origin);
        std::this_thread::sleep_for(300ms * testing::slowBuildFactor);
        click(origin->first + 236 + 24 + 230, origin->second + 27, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return (preview_ = windows.find("Preview Switcher Panel", "AXButton")).has_value(); },
                                        5s * testing::slowBuildFactor))
            << "the switcher page is shown\n" << fenro_->log();
    }
    std::optional<FenroAccessibleWindows> windows_;
    std::optional<FenroAccessibleWindows::Found> preview_;
};

// Its preview button opens the real switcher panel on the display.
TEST_F(FenroSwitcherPageOnXvfbTest, ThePreviewButtonOfTheSwitcherPageMapsThePanel) {
    ASSERT_NO_FATAL_FAILURE(openSwitcherPage());
    EXPECT_FALSE(panelShown());
    std::this_thread::sleep_for(150ms);
    click(preview_->centerX(), preview_->centerY(), leftButton);
    EXPECT_TRUE(testing::eventually([&] { return panelShown(); }, 5s * testing::slowBuildFactor))
        << "the preview maps the switcher panel\n" << fenro_->log();
}

// The page reads its statuses again while it stays shown: another window switcher started meanwhile
// (a stand-in, a copy of sleep named like one) is named in its banner without the person doing
// anything, within the process scan's five seconds and the page's two.
TEST_F(FenroSwitcherPageOnXvfbTest, AnotherSwitcherStartedWhileThePageIsShownIsNamedInItsBanner) {
    ASSERT_NO_FATAL_FAILURE(openSwitcherPage());
    auto& windows = *windows_;
    const std::string banner = "skippy-xd is running too. Pause one switcher if their hotkeys overlap.";
    EXPECT_FALSE(windows.find(banner, "", "Fenro - Preferences").has_value()) << "no other switcher yet";
    testing::TemporaryDirectory tools;
    const auto program = tools.path() / "skippy-xd";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    const pid_t other = testing::spawnLogged({program.string(), "120"}, {"DISPLAY=" + session_->display()}, tools.path() / "skippy-xd.log");
    ASSERT_GT(other, 0);
    const bool named = testing::eventually([&] { return windows.find(banner, "", "Fenro - Preferences").has_value(); }, 15s * testing::slowBuildFactor);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_TRUE(named) << "the banner names the other switcher\n" << fenro_->log();
}

// A gesture bound to a snap action from the window snapping page, as a person binds it (the
// sidebar, the action's Set Gesture, a stroke drawn on the locked editor's canvas, Save), snaps
// the client when it is drawn over it.
TEST_F(FenroOnXvfbTest, AGestureBoundOnTheSnapPageSnapsTheClientWindow) {
    // No window action has a gesture: the first Set Gesture of the table is the maximize row's.
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
    config.profiles = {global};
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    using Found = FenroAccessibleWindows::Found;
    const auto wait = [&](const std::string& name, const std::string& role, const std::string& window = {}) -> std::optional<Found> {
        std::optional<Found> found;
        if (!testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 5s * testing::slowBuildFactor))
            return std::nullopt;
        return found;
    };
    const auto row = wait("Window & Switcher", "", "Fenro - Preferences");
    ASSERT_TRUE(row) << fenro_->log();
    std::this_thread::sleep_for(150ms);
    click(row->centerX(), row->centerY(), leftButton);
    auto bind = wait("Set Gesture", "AXButton", "Fenro - Preferences");
    ASSERT_TRUE(bind) << "the snap page's table\n" << fenro_->log();
    // The table is below the settings cards: the wheel brings the row into the window.
    const auto origin = clientOrigin(session_->display(), "Fenro - Preferences");
    ASSERT_TRUE(origin);
    const int visibleBottom = origin->second + 680 - 20;
    for (int notch = 0; notch < 40 && bind && bind->centerY() > visibleBottom; ++notch) {
        session_->moveTo(origin->first + 600, origin->second + 400);
        session_->sync();
        click(origin->first + 600, origin->second + 400, 5, 10ms);
        std::this_thread::sleep_for(60ms * testing::slowBuildFactor);
        bind = windows.find("Set Gesture", "AXButton", "Fenro - Preferences");
    }
    ASSERT_TRUE(bind && bind->centerY() <= visibleBottom && bind->centerY() > origin->second + 54) << "the maximize row is in view";
    std::this_thread::sleep_for(200ms);
    click(bind->centerX(), bind->centerY(), leftButton);

    const auto canvas = wait("Drag here to draw your stroke, or tap direction buttons below", "");
    ASSERT_TRUE(canvas) << "the locked editor's canvas\n" << fenro_->log();
    std::this_thread::sleep_for(200ms);
    // Down, right, up, resting at each corner (a slow build merges moves otherwise).
    const int x0 = int(canvas->frame.origin.x + canvas->frame.size.width / 3), y0 = int(canvas->frame.origin.y + 12);
    const int height = int(canvas->frame.size.height) - 24, width = int(canvas->frame.size.width / 3);
    const auto rest = [&] {
        session_->sync();
        std::this_thread::sleep_for(150ms * testing::slowBuildFactor);
    };
    // A slow build under load reads the moves in bursts, and a sparse burst at a corner reads as a
    // diagonal: the moves are paced by the build's speed so the canvas sees each one.
    const auto step = 4ms * testing::slowBuildFactor;
    session_->moveTo(x0, y0);
    session_->button(leftButton, true);
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0, y0 + d), std::this_thread::sleep_for(step);
    rest();
    for (int d = 6; d <= width; d += 6) session_->moveTo(x0 + d, y0 + height), std::this_thread::sleep_for(step);
    rest();
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0 + width, y0 + height - d), std::this_thread::sleep_for(step);
    session_->button(leftButton, false);
    rest();
    const auto save = wait("Save Gesture", "AXButton");
    ASSERT_TRUE(save);
    click(save->centerX(), save->centerY(), leftButton);
    EXPECT_TRUE(testing::eventually([&] { return !windows.find("Save Gesture", "AXButton"); }, 5s * testing::slowBuildFactor))
        << "the editor closes with the rule saved\n" << fenro_->log();
    // The save commits on the store's own queue: it is read until the rule is there (a slow build
    // can close the editor before the write lands), and the patterns found are shown if it never is.
    const SQLiteConfigStore store(otherHomes_.back().path() / "data" / "fenro" / "settings.sqlite3");
    std::vector<GestureRule> rules;
    const auto hasMade = [&] {
        const auto stored = store.load();
        if (!stored || !*stored || (*stored)->profiles.empty()) return false;
        rules = (*stored)->profiles.front().rules;
        return std::any_of(rules.begin(), rules.end(), [](const GestureRule& r) { return r.pattern == "DRU"; });
    };
    const bool stored = testing::eventually(hasMade, 5s * testing::slowBuildFactor);
    std::string patterns;
    for (const auto& r : rules) patterns += r.pattern + " ";
    ASSERT_TRUE(stored) << "the rule is stored; patterns found: " << patterns << "\n" << fenro_->log();
    const auto made = std::find_if(rules.begin(), rules.end(), [](const GestureRule& r) { return r.pattern == "DRU"; });
    EXPECT_EQ(made->action, ActionModel::window(WindowActionType::maximize));
    EXPECT_TRUE(made->isEnabled);

    // The settings window goes; the stroke over the client maximizes it.
    const auto frame = windows.windowFrame("Fenro - Preferences");
    ASSERT_TRUE(frame);
    click(int(frame->maxX()) - 12, int(frame->minY()) + 10, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !windows.find("Window & Switcher", "", "Fenro - Preferences"); }, 5s)) << "the settings window closes";
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 5s));
    session_->moveTo(450, 200);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    ASSERT_TRUE(session_->moveOnceThePointerIsLetGo(450, 201)) << "the press is answered\n" << fenro_->log();
    for (int i = 1; i <= 10; ++i) session_->moveTo(450, 200 + i * 12), session_->sync(), std::this_thread::sleep_for(8ms);
    for (int i = 1; i <= 10; ++i) session_->moveTo(450 + i * 12, 320), session_->sync(), std::this_thread::sleep_for(8ms);
    for (int i = 1; i <= 10; ++i) session_->moveTo(570, 320 - i * 12), session_->sync(), std::this_thread::sleep_for(8ms);
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[2] >= 1200 && (*f)[3] >= 700;
    })) << "the bound gesture maximizes the client\n" << fenro_->log();
}

} // namespace
} // namespace morvane
