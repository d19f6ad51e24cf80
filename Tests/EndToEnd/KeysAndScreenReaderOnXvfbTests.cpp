// The real fenro on Xvfb under openbox, used from the keyboard and by a screen reader: a switch or
// check box flipped through its accessible action on the accessibility bus writes its setting as
// a click does, and Return or Enter on a focused button presses it, once, in each of its windows.
// Controls are found, focused and toggled over the bus as an assistive tool does; keys are XTest.
#include "FenroTrayOnXvfbFixture.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

using testing::FenroAccessibleWindows;
using Found = FenroAccessibleWindows::Found;

constexpr unsigned keysymReturn = 0xff0d, keysymKeypadEnter = 0xff8d;

// The control named `name` (of `role`, in `window`, either empty for any), once it is shown.
std::optional<Found> waitFor(const FenroAccessibleWindows& windows, const std::string& name, const std::string& role = {},
                             const std::string& window = {}) {
    std::optional<Found> found;
    testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 8s * testing::slowBuildFactor);
    return found;
}

// How often `line` is in `log`.
std::size_t count(const std::string& log, const std::string& line) {
    std::size_t n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

// The key pressed on the control, once the bus has given it the keyboard focus (or, without
// `focusFirst`, to whatever has it).
void keyOn(X11TestSession& x11, const FenroAccessibleWindows& windows, const Found& control, unsigned keysym, bool focusFirst = true) {
    if (focusFirst) {
        ASSERT_TRUE(windows.focus(control.element));
        ASSERT_TRUE(testing::eventually([&] { return windows.isFocused(control.element); }, 3s * testing::slowBuildFactor)) << "the focus";
    }
    const auto code = x11.keycodeOf(keysym);
    ASSERT_TRUE(code) << keysym;
    x11.key(*code, true);
    x11.sync();
    std::this_thread::sleep_for(20ms);
    x11.key(*code, false);
    x11.sync();
}

class KeysAndScreenReaderOnXvfbTest : public FenroOnXvfbTest {
protected:
    // The factory settings with one global rule, a stroke to the right, which the rules list and
    // the practice window show.
    static AppConfig oneRuleRight() {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
        config.profiles = {global};
        return config;
    }
    void clickOn(const Found& control) {
        std::this_thread::sleep_for(150ms);
        click(control.centerX(), control.centerY(), leftButton);
    }
    // The settings window's rules list.
    void showRulesList(const FenroAccessibleWindows& windows) {
        const auto gestures = waitFor(windows, "Gestures", "", "Fenro - Preferences");
        ASSERT_TRUE(gestures) << fenro_->log();
        clickOn(*gestures);
    }
    // Return on the rule card's focused Demo & Practice… opens one practice window, and
    // `closeKey` on its focused Close closes it.
    void practiceOpenedAndClosedByKeys(const FenroAccessibleWindows& windows, unsigned closeKey) {
        const auto demo = waitFor(windows, "Demo & Practice…", "AXButton");
        ASSERT_TRUE(demo) << fenro_->log();
        ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *demo, keysymReturn));
        ASSERT_TRUE(fenro_->waitForLog("practice window opened rule=R", 5s)) << "Return on the rule card's button\n" << fenro_->log();
        const auto close = waitFor(windows, "Close", "AXButton", "Gesture Demo & Practice");
        ASSERT_TRUE(close) << fenro_->log();
        ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *close, closeKey));
        ASSERT_TRUE(fenro_->waitForLog("practice window closed", 5s)) << "the key on the practice window's Close\n" << fenro_->log();
        EXPECT_EQ(count(fenro_->log(), "practice window opened rule=R"), 1u) << "one press, one window";
    }
    // The configuration the program has stored, read until `holds` is true of it; whether it came.
    bool storedSoThat(const std::function<bool(const AppConfig&)>& holds) {
        const SQLiteConfigStore store(otherHomes_.back().path() / "data" / "fenro" / "settings.sqlite3");
        return testing::eventually(
            [&] {
                const auto stored = store.loadReadOnly();
                return stored && *stored && holds(**stored);
            },
            5s * testing::slowBuildFactor);
    }
};

// The settings window's switches, flipped by a screen reader's toggle action, each time write the
// state they then show: the window snapping page's "Edge Drag Window Snapping" and the AI page's
// data-transfer consent.
TEST_F(KeysAndScreenReaderOnXvfbTest, SwitchesFlippedByAScreenReaderStoreTheStateTheyShow) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.general.enableWindowSnapping = true;
    config.ai.isEnabled = true;
    config.ai.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    config.ai.modelName = "local-model";
    config.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());

    const auto space = waitFor(windows, "Window & Switcher", "", "Fenro - Preferences");
    ASSERT_TRUE(space) << fenro_->log();
    clickOn(*space);
    const auto snapping = waitFor(windows, "Edge Drag Window Snapping", "AXCheckBox");
    ASSERT_TRUE(snapping) << "the snapping switch\n" << fenro_->log();
    EXPECT_EQ(windows.isOn(snapping->element), std::optional<bool>(true));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "back on" : "off");
        ASSERT_TRUE(windows.press(snapping->element));
        EXPECT_TRUE(testing::eventually([&] { return windows.isOn(snapping->element) == on; }, 3s)) << "the switch shows the flip";
        EXPECT_TRUE(storedSoThat([&](const AppConfig& c) { return c.general.enableWindowSnapping == on; }))
            << "the switch shows " << on << " while the store keeps " << !on << "\n" << fenro_->log();
    }

    const auto preferences = waitFor(windows, "Preferences & About", "", "Fenro - Preferences");
    ASSERT_TRUE(preferences);
    clickOn(*preferences);
    const auto aiTab = waitFor(windows, "AI Assistant", "AXRadioButton");
    ASSERT_TRUE(aiTab) << fenro_->log();
    ASSERT_TRUE(windows.press(aiTab->element));
    const auto consent = waitFor(windows,
                                 "I understand that custom instructions, selected text, stroke-habit summaries, and voice AI speech text and "
                                 "wake words are sent to the AI service above. Fuzzy wake-word matching also sends speech text before a wake "
                                 "word is matched.",
                                 "AXCheckBox");
    ASSERT_TRUE(consent) << "the consent switch\n" << fenro_->log();
    EXPECT_EQ(windows.isOn(consent->element), std::optional<bool>(true));
    ASSERT_TRUE(windows.press(consent->element));
    EXPECT_TRUE(testing::eventually([&] { return windows.isOn(consent->element) == false; }, 3s));
    EXPECT_TRUE(storedSoThat([](const AppConfig& c) { return !c.ai.hasAcknowledgedDataTransfer; }))
        << "the consent shows off while the store keeps it on\n" << fenro_->log();
}

// The walkthrough's launch-at-login switch, turned on by a screen reader, writes the autostart
// entry at once, as Space does, not only when the walkthrough is finished.
TEST_F(KeysAndScreenReaderOnXvfbTest, TheWalkthroughsLoginSwitchFlippedByAScreenReaderWritesTheEntryAtOnce) {
    fenro_.reset();
    accessibilityBus_ = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(accessibilityBus_);
    const fs::path home = otherHomes_.emplace_back().path();
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = accessibilityBus_->sessionBusAddress();
    user_ = FenroProcess::User::newUser;
    ASSERT_NO_FATAL_FAILURE(startFenro(AppConfig::makeFactoryDefault(), home, "xcb"));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto pill = waitFor(windows, "6. Ready to Go");
    ASSERT_TRUE(pill) << fenro_->log();
    clickOn(*pill);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
    const auto login = waitFor(windows, "Launch Fenro at Login (recommended so it’s always ready)", "AXCheckBox");
    ASSERT_TRUE(login) << fenro_->log();
    const fs::path entry = home / "config" / "autostart" / "fenro.desktop";
    ASSERT_FALSE(fs::exists(entry));
    ASSERT_EQ(windows.isOn(login->element), std::optional<bool>(false));
    ASSERT_TRUE(windows.press(login->element));
    EXPECT_TRUE(fenro_->waitForLog("launch at login on", 5s)) << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(entry); }, 3s)) << "the switch shows on and nothing is written";
    EXPECT_EQ(windows.isOn(login->element), std::optional<bool>(true));
    EXPECT_TRUE(windows.windowFrame("Welcome to Fenro").has_value()) << "written while the walkthrough is still open";
}

// Return and Enter on a focused button of the settings window, a rule card of its rules list and
// the practice window press that button once.
TEST_F(KeysAndScreenReaderOnXvfbTest, ReturnAndEnterPressTheFocusedButtonOfEachWindowOnce) {
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(oneRuleRight()));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    ASSERT_NO_FATAL_FAILURE(showRulesList(windows));

    // The rule card's Demo & Practice… and the practice window's Close, the latter with the
    // keypad's Enter.
    ASSERT_NO_FATAL_FAILURE(practiceOpenedAndClosedByKeys(windows, keysymKeypadEnter));

    // The page's New Gesture: Return opens the ways to create a rule, once.
    std::this_thread::sleep_for(400ms * testing::slowBuildFactor);
    const auto add = waitFor(windows, "New Gesture", "AXButton", "Fenro - Preferences");
    ASSERT_TRUE(add) << fenro_->log();
    ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *add, keysymReturn));
    EXPECT_TRUE(waitFor(windows, "Add Manually", "AXButton")) << "Return on New Gesture\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(windows.findAll("Add Manually", "AXButton").size(), 1u) << "one chooser";
}

// Where the session says it is GNOME, the toolkit's theme lets a focused button take Return
// itself: a plain button is still pressed once, and the question that deletes a rule still
// answers Return with Cancel with the keyboard on its Delete.
TEST_F(KeysAndScreenReaderOnXvfbTest, OnGnomeReturnPressesOnceAndTheDeleteQuestionAnswersCancel) {
    fenroEnvironment_["XDG_CURRENT_DESKTOP"] = "GNOME";
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(oneRuleRight()));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    ASSERT_NO_FATAL_FAILURE(showRulesList(windows));
    ASSERT_NO_FATAL_FAILURE(practiceOpenedAndClosedByKeys(windows, keysymReturn));

    std::this_thread::sleep_for(400ms * testing::slowBuildFactor);
    const auto remove = waitFor(windows, "Delete", "AXButton", "Fenro - Preferences");
    ASSERT_TRUE(remove) << "the rule card's delete button\n" << fenro_->log();
    clickOn(*remove);
    const std::string question = "Delete Gesture Rule";
    ASSERT_TRUE(testing::eventually([&] { return !windows.findAll(question).empty(); }, 5s)) << "the question opens\n" << fenro_->log();
    std::this_thread::sleep_for(500ms * testing::slowBuildFactor);
    const auto confirm = waitFor(windows, "Delete", "AXButton", "Fenro");
    ASSERT_TRUE(confirm) << "the question's Delete";
    ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *confirm, keysymReturn));
    EXPECT_TRUE(testing::eventually([&] { return windows.findAll(question).empty(); }, 5s)) << "Return answers the question";
    std::this_thread::sleep_for(500ms * testing::slowBuildFactor);
    EXPECT_TRUE(storedSoThat([](const AppConfig& c) {
        return !c.profiles.empty() && c.profiles.front().rules.size() == 1 && c.profiles.front().rules.front().pattern == "R";
    })) << "Return deleted the rule";
    EXPECT_TRUE(windows.find("Delete", "AXButton", "Fenro - Preferences")) << "the rule is kept";
}

// The practice window after a stroke drawn in it: its canvas keeps the keyboard, and Escape closes
// the window.
TEST_F(KeysAndScreenReaderOnXvfbTest, EscapeClosesThePracticeWindowAfterAStroke) {
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(oneRuleRight()));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    ASSERT_NO_FATAL_FAILURE(showRulesList(windows));
    const auto demo = waitFor(windows, "Demo & Practice…", "AXButton");
    ASSERT_TRUE(demo) << fenro_->log();
    clickOn(*demo);
    ASSERT_TRUE(fenro_->waitForLog("practice window opened rule=R", 5s)) << fenro_->log();
    const auto tryDrawing = waitFor(windows, "Try Drawing", "", "Gesture Demo & Practice");
    ASSERT_TRUE(tryDrawing) << fenro_->log();
    clickOn(*tryDrawing);
    std::optional<platform::Rect> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = windows.windowFrame("Gesture Demo & Practice")).has_value(); }, 5s));
    std::this_thread::sleep_for(300ms * testing::slowBuildFactor);
    // Inside the canvas (24, 94, 552 × 232 in the 600 × 470 window), a stroke the rule does not
    // want, judged there.
    const int left = int(frame->origin.x + frame->size.width - 600), top = int(frame->origin.y + frame->size.height - 470);
    stroke(left + 150, top + 94 + 116, 0, 90);
    ASSERT_TRUE(testing::eventually([&] {
        const std::string log = fenro_->log();
        return log.find("practice not passed") != std::string::npos || log.find("practice stroke not valid") != std::string::npos;
    }, 5s)) << "the window judged the stroke\n" << fenro_->log();
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(fenro_->log().find("practice window closed"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *tryDrawing, 0xff1b, false));
    EXPECT_TRUE(fenro_->waitForLog("practice window closed", 5s)) << "Escape after the stroke\n" << fenro_->log();
}

// The program under a tray host, its windows readable over the accessibility bus.
class KeysOnTheClickToBindCardOnXvfbTest : public FenroSettingsWindowTest {
protected:
    void beforeFenroStarts() override {
        accessibilityBus_ = testing::AtSpiTestSession::start(*session_);
        ASSERT_TRUE(accessibilityBus_);
        fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = accessibilityBus_->sessionBusAddress();
    }
};

// The Click to Bind card, opened by teaching a click on the editor from the card's tile: Return
// on its focused Cancel closes it, once.
TEST_F(KeysOnTheClickToBindCardOnXvfbTest, ReturnOnTheClickToBindCardsFocusedButtonPressesIt) {
    const auto card = openCardFromTheIcon();
    ASSERT_TRUE(card) << windowTree() << fenro_->log();
    // The teach tile at the card's right, below the statistics.
    click((*card)[0] + (*card)[2] * 3 / 4, (*card)[1] + (*card)[3] - 93, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    click(450, 350, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    std::this_thread::sleep_for(400ms * testing::slowBuildFactor);
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto cancel = waitFor(windows, "Cancel", "AXButton");
    ASSERT_TRUE(cancel) << fenro_->log();
    ASSERT_NO_FATAL_FAILURE(keyOn(*session_, windows, *cancel, keysymReturn));
    EXPECT_TRUE(fenro_->waitForLog("click-teach panel closed notify", 5s)) << "Return on the card's Cancel\n" << fenro_->log();
}

} // namespace
} // namespace morvane
