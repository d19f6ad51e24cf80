// The real fenro binary on an X server of its own: Xvfb, openbox (or, where openbox would do the
// program's work itself, the fixture window manager) and client fixtures that record every event
// they receive, driven through XTest as a person would use the mouse. The program runs with a
// home and configuration of its own, written before it starts.
#include "Support/ChildProcess.hpp"
#include "FenroOnXvfbFixture.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"
#include "MorvaneCore/Voice/VoiceControlManager.hpp"

#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <tuple>

namespace morvane {
namespace {

using namespace onxvfb;

// Under a window manager that gives the focus to no window when the focused one goes, so that
// whatever brings it back is the program's doing.
class FenroWithoutFocusFallbackTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start({.focusFallback = false});
        ASSERT_TRUE(session_);
        reader_ = session_->launchClient("org.example.Reader", 760, 150, 400, 400, "Reader");
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
    }
    static std::size_t focusIns(const X11TestSession::Client& c) { return X11TestSession::linesStartingWith(c, "focus in").size(); }
    // Closes the editor as its close button would, and waits until it is gone.
    void closeEditor() {
        session_->closeWindow(client_.window);
        ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l == "closed"; })) << "the editor closes";
    }

    X11TestSession::Client reader_;
};

TEST_F(FenroWithoutFocusFallbackTest, ClosingTheFocusedWindowOfTwoGivesFocusToTheOther) {
    // Without the program the focus stays nowhere: the row below can fail.
    const auto before = focusIns(reader_);
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == XCB_NONE; })) << "no window is active";
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(session_->activeWindow(), XCB_NONE) << "the window manager gave the focus away itself";
    ASSERT_EQ(focusIns(reader_), before);

    client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the new editor is in front";
    ASSERT_NO_FATAL_FAILURE(startFenro());
    const auto listening = focusIns(reader_);
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; }, 4s))
        << "the reader is in front; active 0x" << std::hex << session_->activeWindow() << std::dec << "\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return focusIns(reader_) > listening; })) << "the reader has the keyboard focus";
}

// The window manager leaves the first requests for the reader unanswered: with no window active
// the reader still names its window focused, which is no focus given back, and a later attempt
// asks again once the window manager answers.
TEST_F(FenroWithoutFocusFallbackTest, AFocusTheWindowManagerDidNotGiveIsAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(startFenro());
    xcb_connection_t* c = session_->user();
    const char name[] = "FENRO_FIXTURE_REFUSES_ACTIVATION";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    ASSERT_TRUE(atom);
    const xcb_atom_t refuses = atom->atom;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t yes = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, refuses, XCB_ATOM_CARDINAL, 32, 1, &yes);
    session_->sync();
    ASSERT_NO_FATAL_FAILURE(closeEditor());
    std::this_thread::sleep_for(450ms);
    EXPECT_EQ(session_->activeWindow(), XCB_NONE) << "the window manager gave the focus to no window so far";
    xcb_delete_property(c, root, refuses);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; }, 4s))
        << "the reader is in front; active 0x" << std::hex << session_->activeWindow() << std::dec << "\n" << fenro_->log();
}

// Minimised by the window manager's own button, or gone with its process as the application
// quits: the front window leaves the focus nowhere, as on a close, and the program hands it on.
TEST_F(FenroWithoutFocusFallbackTest, MinimisingOrQuittingTheFrontApplicationGivesFocusToTheOther) {
    // Without the program a minimise leaves the focus nowhere too.
    session_->minimiseWindow(client_.window);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == XCB_NONE; })) << "no window is active";
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(session_->activeWindow(), XCB_NONE) << "the window manager gave the focus away itself";
    xcb_map_window(session_->user(), client_.window);
    session_->sync();
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is back in front";

    ASSERT_NO_FATAL_FAILURE(startFenro());
    const std::vector<std::pair<const char*, std::function<void(const X11TestSession::Client&)>>> ways{
        {"minimise", [&](const X11TestSession::Client& c) { session_->minimiseWindow(c.window); }},
        {"quit", [](const X11TestSession::Client& c) { ASSERT_EQ(::kill(c.pid, SIGTERM), 0); }},
    };
    for (const auto& [way, vacate] : ways) {
        SCOPED_TRACE(way);
        if (session_->activeWindow() != client_.window) {
            client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
            ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        }
        const auto listening = focusIns(reader_);
        const std::string readerInFront = "front application pid=" + std::to_string(reader_.pid) + "\n";
        const auto seen = fenro_->logCount(readerInFront);
        vacate(client_);
        EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; }, 4s))
            << "the reader is in front; active 0x" << std::hex << session_->activeWindow() << std::dec << "\n" << fenro_->log();
        EXPECT_TRUE(testing::eventually([&] { return focusIns(reader_) > listening; })) << "the reader has the keyboard focus";
        // The next window opens at a person's pace: not in the few milliseconds in which the
        // program's requests for the reader still reach the window manager (a window mapped
        // between two of them would have the later one take the focus back).
        EXPECT_TRUE(testing::eventually([&] { return fenro_->logCount(readerInFront) > seen; }, 10s))
            << "the program sees the reader in front\n" << fenro_->log();
        std::this_thread::sleep_for(300ms);
    }
}

// The application switched to before the current one is the previous one even when the window
// manager stacks another above it, and with focus recovery off: what the program learnt from its
// start on, not the stacking order.
TEST_F(FenroWithoutFocusFallbackTest, ThePreviousApplicationIsTheOneActivatedBeforeTheCurrentSinceTheStart) {
    const auto viewer = session_->launchClient("org.example.Viewer", 200, 600, 500, 150, "Viewer");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == viewer.window; })) << "the viewer is in front";
    ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig& config) {
        config.general.enableAutoFocusOnWindowClose = false;
        config.profiles[0].rules[0] = strokeRule("R", ActionModel::system(SystemActionType::switchToPreviousApp));
    }));
    // The reader, then the editor, take the focus without being raised: the viewer stays on top.
    // Each is the program's front application, a person's pace after, before the next: a slower
    // build takes longer to see it, and a stroke aimed at the application it still has in front
    // is refused since the focus moved on.
    for (const auto& client : {reader_, client_}) {
        const std::string inFront = "front application pid=" + std::to_string(client.pid) + "\n";
        const auto seen = fenro_->logCount(inFront);
        xcb_set_input_focus(session_->user(), XCB_INPUT_FOCUS_POINTER_ROOT, client.window, XCB_CURRENT_TIME);
        session_->sync();
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client.window; }));
        ASSERT_TRUE(testing::eventually([&] { return fenro_->logCount(inFront) > seen; }, 10s))
            << "the program sees pid " << client.pid << " in front\n" << fenro_->log();
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_EQ(session_->stackingOrder().back(), viewer.window);
    stroke(300, 300, 180, 0);
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == reader_.window; }, 4s))
        << "the reader is in front; active 0x" << std::hex << session_->activeWindow() << " (viewer 0x" << viewer.window << ")" << std::dec
        << "\n" << fenro_->log();
}

// The editor alone on the first desktop, the viewer used last on the second: the application
// switched to before the current one lives on another desktop.
class FenroAcrossDesktopsTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
    }
};

TEST_F(FenroAcrossDesktopsTest, ThePreviousApplicationOnAnotherDesktopComesForwardWithItsDesktop) {
    ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig& config) {
        config.profiles[0].rules[0] = strokeRule("R", ActionModel::system(SystemActionType::switchToPreviousApp));
    }));
    session_->showDesktop(1);
    ASSERT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 1; })) << "the window manager keeps a second desktop";
    const auto viewer = session_->launchClient("org.example.Viewer", 300, 200, 500, 400, "Viewer");
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == viewer.window; })) << "the viewer is in front";
    std::this_thread::sleep_for(300ms);
    session_->showDesktop(0);
    ASSERT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 0 && session_->activeWindow() == client_.window; }))
        << "the editor is in front again";
    std::this_thread::sleep_for(300ms);

    stroke(300, 300, 180, 0);
    EXPECT_TRUE(testing::eventually([&] { return session_->currentDesktop() == 1 && session_->activeWindow() == viewer.window; }, 4s))
        << "the viewer's desktop shows with the viewer in front (desktop " << session_->currentDesktop() << ", active 0x" << std::hex
        << session_->activeWindow() << std::dec << ")\n" << fenro_->log();
}

// A browser as a Linux desktop runs it (WM_CLASS firefox-esr), under the factory configuration
// and one rule its user recorded.
class FenroWithABrowserTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("firefox-esr", 200, 150, 500, 400, "Browser");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the browser is in front";
    }
    // The key presses (or releases) of `keysym` the client saw, with their modifier state.
    std::vector<unsigned> presses(unsigned keysym, const std::string& kind = "press") const {
        std::vector<unsigned> states;
        const std::string format = "key " + kind + " code=%u sym=0x%x state=0x%x";
        for (const auto& line : X11TestSession::linesStartingWith(client_, "key " + kind)) {
            unsigned code = 0, sym = 0, state = 0;
            if (std::sscanf(line.c_str(), format.c_str(), &code, &sym, &state) == 3 && sym == keysym) states.push_back(state);
        }
        return states;
    }
};

TEST_F(FenroWithABrowserTest, TheFactoryBackIsAltLeftAndARecordedChordIsPostedAsRecorded) {
    constexpr unsigned keysymLeft = 0xff51, keysymAltLeft = 0xffe9, keysymBracketLeft = 0x5b, altMask = 0x8;
    AppConfig config = AppConfig::makeFactoryDefault();
    // Recorded on Linux as Control+[: stored as Command+[ (Command posts as Control), under the
    // identifier the configuration knows the browser by.
    // The factory configuration has a Firefox profile of its own: the rule goes there, in place
    // of its Forward stroke.
    auto firefox = std::ranges::find(config.profiles, std::string("org.mozilla.firefox"), &AppProfile::bundleIdentifier);
    if (firefox == config.profiles.end()) {
        AppProfile browser;
        browser.bundleIdentifier = "org.mozilla.firefox";
        browser.appName = "Firefox";
        config.profiles.push_back(browser);
        firefox = std::prev(config.profiles.end());
    }
    std::erase_if(firefox->rules, [](const GestureRule& rule) { return rule.pattern == "R"; });
    firefox->rules.push_back(strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, 33, "["})));
    ASSERT_NO_FATAL_FAILURE(startFenro(config));

    stroke(500, 300, -200, 0);
    ASSERT_TRUE(testing::eventually([&] { return !presses(keysymLeft).empty(); }))
        << "the factory Back rule reaches the browser as a Left key\n" << fenro_->log();
    EXPECT_EQ(presses(keysymLeft).front() & (altMask | controlMask), altMask) << "with Alt, without Control";
    // As a hand does, the next stroke starts once the chord is over: a right press while the
    // posted Alt is still down is the window manager's Alt+drag, not a stroke.
    ASSERT_TRUE(testing::eventually([&] { return !presses(keysymAltLeft, "release").empty(); }))
        << "the chord lets Alt go\n" << allLines(client_);

    stroke(300, 300, 200, 0);
    ASSERT_TRUE(testing::eventually([&] { return !presses(keysymBracketLeft).empty(); }))
        << "the recorded rule reaches the browser as [\n" << fenro_->log() << "\nthe browser saw:\n" << allLines(client_);
    EXPECT_EQ(presses(keysymBracketLeft).front() & (altMask | controlMask), controlMask) << "with Control, as recorded";
    EXPECT_TRUE(buttonLines(client_, rightButton).empty()) << "no event of the trigger reaches the client";
}

// The log session's one line on the tools and event taps beside the program comes once, a moment
// after the session's header (the start does not wait for the survey).
TEST_F(FenroOnXvfbTest, TheLogSessionHasItsCompatibilitySummaryShortlyAfterTheStart) {
    ASSERT_TRUE(fenro_->waitForLog("[CompatRadar] ", 5s * testing::slowBuildFactor)) << fenro_->log();
    std::this_thread::sleep_for(500ms);
    const auto log = fenro_->log();
    const auto header = log.find("[Session] \u2192 ");
    const auto summary = log.find("[CompatRadar] \u2192 displays=1 coResident=[");
    ASSERT_NE(header, std::string::npos) << log;
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_LT(header, summary);
    EXPECT_EQ(log.find("[CompatRadar] ", summary + 1), std::string::npos) << "once a session\n" << log;
    EXPECT_NE(log.find(" eventTaps=[", summary), std::string::npos) << log;
    // "HH:mm:ss.SSS" at the start of each line: the summary comes 1.8 s after the header.
    const auto secondsOfLine = [&](std::size_t at) {
        const auto start = log.rfind('\n', at);
        int h = 0, m = 0, s = 0, ms = 0;
        std::sscanf(log.c_str() + (start == std::string::npos ? 0 : start + 1), "%d:%d:%d.%d", &h, &m, &s, &ms);
        return h * 3600.0 + m * 60.0 + s + ms / 1000.0;
    };
    EXPECT_GE(secondsOfLine(summary) - secondsOfLine(header), 1.7) << log;
}

TEST_F(FenroWithABrowserTest, TheSemanticBackAndTheSideButtonPresetsAreThisDesktopsBackAndForward) {
    constexpr unsigned keysymLeft = 0xff51, keysymRight = 0xff53, keysymBracketLeft = 0x5b, keysymBracketRight = 0x5d, altMask = 0x8;
    AppConfig config = AppConfig::makeFactoryDefault();
    auto firefox = std::ranges::find(config.profiles, std::string("org.mozilla.firefox"), &AppProfile::bundleIdentifier);
    ASSERT_NE(firefox, config.profiles.end());
    std::erase_if(firefox->rules, [](const GestureRule& rule) { return rule.pattern == "L"; });
    firefox->rules.push_back(strokeRule("L", ActionModel::semantic(SemanticActionType::navigateBack)));
    config.sideButtons = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::classicOffice);
    ASSERT_NO_FATAL_FAILURE(startFenro(config));

    stroke(500, 300, -200, 0);
    ASSERT_TRUE(testing::eventually([&] { return !presses(keysymLeft).empty(); }))
        << "the semantic Back reaches the browser as a Left key\n" << fenro_->log() << "\nthe browser saw:\n" << allLines(client_);
    EXPECT_EQ(presses(keysymLeft).front() & (altMask | controlMask), altMask) << "with Alt, without Control";
    ASSERT_TRUE(testing::eventually([&] { return !presses(0xffe9, "release").empty(); })) << "the chord lets Alt go";

    // The side buttons with the office preset: back and forward as the browser knows them.
    click(400, 300, 8);
    ASSERT_TRUE(testing::eventually([&] { return presses(keysymLeft).size() >= 2; }))
        << "the back button reaches the browser as Alt+Left\n" << fenro_->log() << "\nthe browser saw:\n" << allLines(client_);
    EXPECT_EQ(presses(keysymLeft).back() & (altMask | controlMask), altMask);
    std::this_thread::sleep_for(300ms);
    click(400, 300, 9);
    ASSERT_TRUE(testing::eventually([&] { return !presses(keysymRight).empty(); }))
        << "the forward button reaches the browser as Alt+Right\n" << fenro_->log() << "\nthe browser saw:\n" << allLines(client_);
    EXPECT_EQ(presses(keysymRight).front() & (altMask | controlMask), altMask);
    EXPECT_TRUE(presses(keysymBracketLeft).empty() && presses(keysymBracketRight).empty()) << allLines(client_);
}

// A panel along the bottom edge (a dock-type window with its strut, of a program the desktop
// knows by no name) and a notification bubble: a stroke over either is the browser's, and neither
// takes the focus.
TEST_F(FenroWithABrowserTest, AStrokeOverAPanelOrANotificationGoesToTheApplicationInFront) {
    constexpr unsigned keysymLeft = 0xff51, altMask = 0x8;
    const auto panel = session_->launchClient("org.example.Panel", 0, 760, 1280, 40, "Panel", {"--type", "dock"});
    const auto bubble = session_->launchClient("org.example.Bubbles", 900, 40, 360, 90, "Bubble", {"--type", "notification"});
    ASSERT_TRUE(testing::eventually([&] { return !X11TestSession::lines(panel).empty() && !X11TestSession::lines(bubble).empty(); }));
    // openbox may give a new window the focus: a click gives it back to the browser.
    click(400, 300, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the browser is in front";
    const auto focusOf = [](const X11TestSession::Client& c) { return X11TestSession::linesStartingWith(c, "focus in").size(); };
    const std::size_t panelFocus = focusOf(panel), bubbleFocus = focusOf(bubble);
    ASSERT_NO_FATAL_FAILURE(startFenro(AppConfig::makeFactoryDefault()));

    int strokes = 0;
    for (const auto& [x, y, what] : {std::tuple{700, 780, "panel"}, std::tuple{1200, 85, "notification"}}) {
        SCOPED_TRACE(what);
        stroke(x, y, -250, 0);
        ++strokes;
        ASSERT_TRUE(testing::eventually([&] { return presses(keysymLeft).size() >= std::size_t(strokes); }))
            << "the factory Back reaches the browser\n" << fenro_->log() << "\nthe browser saw:\n" << allLines(client_);
        EXPECT_EQ(presses(keysymLeft).back() & (altMask | controlMask), altMask);
        ASSERT_TRUE(testing::eventually([&] { return presses(0xffe9, "release").size() >= std::size_t(strokes); })) << "the chord lets Alt go";
        EXPECT_EQ(session_->activeWindow(), client_.window) << "the browser keeps the focus";
    }
    for (const auto* shell : {&panel, &bubble}) EXPECT_TRUE(X11TestSession::linesStartingWith(*shell, "key press").empty()) << allLines(*shell);
    EXPECT_EQ(focusOf(panel), panelFocus) << "the panel never takes the focus\n" << allLines(panel);
    EXPECT_EQ(focusOf(bubble), bubbleFocus) << "nor the notification\n" << allLines(bubble);
}

TEST_F(FenroOnXvfbTest, AStrokeRunsItsRuleAndTheClientSeesNoneOfTheTrigger) {
    stroke(300, 300, 200, 0);
    const auto chord = X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    });
    EXPECT_TRUE(chord) << "the rule's Command+W reaches the client as Control+w\n" << fenro_->log();
    EXPECT_TRUE(buttonLines(client_, rightButton).empty()) << "no event of the trigger reaches the client";
}


TEST_F(FenroOnXvfbTest, WithStrokeHabitsOffAStrokeIsStillCountedButNotJournalled) {
    ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig& config) { config.general.enableBehaviorJournal = false; }));
    const fs::path database = otherHomes_.back().path() / "data" / "fenro" / "settings.sqlite3";
    stroke(300, 300, 200, 0); // runs the global rule "R"
    EXPECT_TRUE(testing::eventually(
        [&] { return countIn(database, "SELECT COALESCE(SUM(success_count), 0) FROM gesture_usage_daily;") == 1; }, 5s))
        << fenro_->log();
    EXPECT_EQ(countIn(database, "SELECT COALESCE(SUM(recognized_count), 0) FROM gesture_attempt_daily;"), 1);
    EXPECT_LE(countIn(database, "SELECT COUNT(*) FROM behavior_events;"), 0) << "no journal entry (nor, maybe, a journal table)";
}

TEST_F(FenroOnXvfbTest, APlainClickIsHandedBackOnceAndAHoldReachesNothing) {
    click(320, 310, rightButton);
    ASSERT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }));
    std::this_thread::sleep_for(200ms);
    const auto lines = buttonLines(client_, rightButton);
    ASSERT_EQ(lines.size(), 2u);
    // Both at the point of the press.
    const auto at = [](const std::string& line) { return line.substr(line.find(" x="), line.find(" state=") - line.find(" x=")); };
    EXPECT_TRUE(lines[0].starts_with("button press 3 ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("button release 3 ")) << lines[1];
    EXPECT_EQ(at(lines[0]), at(lines[1]));

    // A double click: two clicks, each handed back.
    click(320, 310, rightButton, 20ms);
    std::this_thread::sleep_for(60ms);
    click(320, 310, rightButton, 20ms);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, rightButton).size() == 6; }));

    // Held past the replay limit: nothing reaches the client.
    click(320, 310, rightButton, 1500ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(buttonLines(client_, rightButton).size(), 6u);
}

// Escape cancels a right press held still, and the window in front never sees it once the press
// is no longer a click (held past 150 ms); sooner the key goes on to the window too. Either way
// nothing of the press reaches the client, and the next plain click is handed back once.
TEST_F(FenroOnXvfbTest, EscapeCancelsAHeldPressAndIsKeptFromTheWindowOnceThePressIsNoLongerAClick) {
    const auto escape = session_->keycodeOf(0xff1b);
    ASSERT_TRUE(escape);
    const auto escapes = [&] {
        std::size_t n = 0;
        for (const auto& line : X11TestSession::lines(client_)) n += line.starts_with("key press ") && line.find(" sym=0xff1b") != std::string::npos;
        return n;
    };
    const auto tapEscape = [&] {
        session_->key(*escape, true);
        session_->key(*escape, false);
        session_->sync();
    };
    click(320, 310, leftButton); // the client has the focus
    tapEscape();
    ASSERT_TRUE(testing::eventually([&] { return escapes() == 1; })) << "an Escape with no press held reaches the client\n" << allLines(client_);
    struct Row {
        std::chrono::milliseconds heldStill;
        std::size_t escapesSeen;
    };
    std::size_t seen = 1;
    // Held still past the 150 ms the main loop counts (longer under a sanitizer's slower loop),
    // then for a moment only.
    const auto heldPast = std::chrono::duration_cast<std::chrono::milliseconds>(400ms * testing::slowBuildFactor);
    for (const Row& row : {Row{heldPast, 0}, Row{30ms, 1}}) {
        session_->moveTo(320, 310);
        session_->button(rightButton, true);
        session_->sync();
        std::this_thread::sleep_for(row.heldStill);
        tapEscape();
        std::this_thread::sleep_for(50ms);
        session_->button(rightButton, false);
        session_->sync();
        std::this_thread::sleep_for(300ms);
        seen += row.escapesSeen;
        EXPECT_EQ(escapes(), seen) << row.heldStill.count() << " ms\n" << allLines(client_);
        EXPECT_TRUE(buttonLines(client_, rightButton).empty()) << row.heldStill.count() << " ms: cancelled\n" << allLines(client_);
    }
    click(320, 310, rightButton);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, rightButton).size() == 2; })) << fenro_->log();
}

TEST_F(FenroOnXvfbTest, FastClicksHandedBackNeverLeaveThePointerFrozen) {
    // Right clicks as fast as a person or a stuck button gives them, each swallowed and handed
    // back. The hand-backs overlap the next clicks, the replay queue overflows, and every press
    // the passive grab froze must still be answered: after each batch no button is held and the
    // pointer follows a move.
    struct Batch {
        int perSecond;
        int clicks;
    };
    const Batch batches[] = {{20, 20}, {60, 60}, {150, 300}, {300, 600}, {600, 1200}, {450, 900}, {600, 1200}};
    xcb_connection_t* c = session_->user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    struct Pointer {
        int x = -1, y = -1;
        std::uint16_t buttons = 0;
    };
    const auto query = [&] {
        Pointer p;
        if (auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr)) {
            p = {reply->root_x, reply->root_y,
                 static_cast<std::uint16_t>(reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                                           XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5))};
            std::free(reply);
        }
        return p;
    };
    int round = 0;
    for (const auto& batch : batches) {
        const auto interval = std::chrono::nanoseconds(1'000'000'000 / batch.perSecond);
        session_->moveTo(300 + 10 * (round % 8), 300);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < batch.clicks; ++i) {
            session_->button(rightButton, true);
            std::this_thread::sleep_until(next + interval / 2);
            session_->button(rightButton, false);
            next += interval;
            std::this_thread::sleep_until(next);
        }
        // The hand-backs still queued run out; then nothing may stay held.
        const bool released = testing::eventually([&] { return query().buttons == 0; }, 4s * testing::slowBuildFactor);
        const int x = 260 + 37 * (round % 10), y = 250 + 23 * (round % 7);
        // A hand's move: a few motions on the way, not one jump. A hand-back still queued when
        // the first comes may put the pointer back once; the next ones must hold.
        for (int step = 3; step >= 0; --step) {
            session_->moveTo(x - 6 * step, y - 4 * step);
            session_->sync();
            if (step > 0) std::this_thread::sleep_for(25ms);
        }
        const bool moves = testing::eventually([&] {
            const auto p = query();
            return p.x == x && p.y == y;
        }, 2s * testing::slowBuildFactor);
        ASSERT_TRUE(released && moves) << "after " << batch.clicks << " clicks at " << batch.perSecond
                                       << " a second the pointer is frozen: buttons 0x" << std::hex << query().buttons << std::dec
                                       << ", at " << query().x << "," << query().y << " instead of " << x << "," << y << "\n"
                                       << [&] {
                                              // The end of the log: the first batches' lines say little.
                                              const auto log = fenro_->log();
                                              return log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
                                          }();
        ++round;
    }
    // And the program still works: a click is handed back to the client.
    std::this_thread::sleep_for(1500ms);
    const auto before = buttonLines(client_, rightButton).size();
    click(320, 310, rightButton);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, rightButton).size() == before + 2; }))
        << "a click after the batches is handed back";
}

TEST_F(FenroOnXvfbTest, WheelNotchesReachTheClientInTheirDirectionAndNumber) {
    // The X server delivers only whole wheel clicks: whatever the program does with the wheel,
    // each notch reaches the client as one click. Inversion undoes a device's natural scrolling;
    // this server's wheel (the XTest device) has none, so it scrolls as it came whatever the setting.
    struct Row {
        const char* name;
        bool smooth;
        bool invert;
        bool shift; // Shift held: a smooth scroll turns the vertical wheel sideways
        unsigned up, down; // the buttons the client sees for a notch up and a notch down
    };
    const Row rows[] = {
        {"default (smooth, inversion asked)", true, true, false, 4, 5},
        {"default with Shift", true, true, true, 6, 7},
        {"inversion asked only", false, true, false, 4, 5},
        {"smooth only", true, false, false, 4, 5},
        {"neither (the wheel is not taken)", false, false, false, 4, 5},
    };
    const auto shiftKey = session_->keycodeOf(0xffe1); // Shift_L
    ASSERT_TRUE(shiftKey);
    const auto presses = [&](unsigned xbutton) { return buttonLines(client_, xbutton).size() / 2; };
    bool first = true;
    for (const auto& row : rows) {
        const GeneralSettings defaults;
        if (!first && (row.smooth != defaults.enableSmoothMouseScrolling || row.invert != defaults.invertMouseScrollDirection)) {
            ASSERT_NO_FATAL_FAILURE(startFenro([&](AppConfig& config) {
                config.general.enableSmoothMouseScrolling = row.smooth;
                config.general.invertMouseScrollDirection = row.invert;
            }));
        }
        first = false;
        std::this_thread::sleep_for(300ms); // the grabs of the declaration are placed
        std::array<std::size_t, 8> before{};
        for (unsigned b = 4; b <= 7; ++b) before[b] = presses(b);
        session_->moveTo(420, 330);
        if (row.shift) session_->key(*shiftKey, true);
        // Paced as a hand turns a wheel notch by notch: no spin boost. The next notch comes once
        // the last one's click arrived, and at least 300 ms after it: on a loaded sanitizer build
        // the click can take longer than a hand's pause, and a notch that comes while the
        // program's own click of the one before is still on its way can be lost (a fault of its
        // own, not what this test is about).
        const auto notch = [&](unsigned xbutton, unsigned clientButton) {
            const auto had = presses(clientButton);
            session_->button(xbutton, true);
            session_->button(xbutton, false);
            std::this_thread::sleep_for(300ms);
            testing::eventually([&] { return presses(clientButton) > had; }, 2s * testing::slowBuildFactor);
        };
        for (int i = 0; i < 3; ++i) notch(4, row.up);
        for (int i = 0; i < 2; ++i) notch(5, row.down);
        if (row.shift) session_->key(*shiftKey, false);
        const auto seen = [&](unsigned xbutton) { return presses(xbutton) - before[xbutton]; };
        testing::eventually([&] { return seen(row.up) >= 3 && seen(row.down) >= 2; }, 2s);
        std::this_thread::sleep_for(200ms);
        std::string all;
        for (unsigned b = 4; b <= 7; ++b) all += " " + std::to_string(b) + ":" + std::to_string(seen(b));
        EXPECT_EQ(seen(row.up), 3u) << row.name << ": three notches up, clicks seen" << all;
        EXPECT_EQ(seen(row.down), 2u) << row.name << ": two notches down, clicks seen" << all;
        std::size_t others = 0;
        for (unsigned b = 4; b <= 7; ++b) {
            if (b != row.up && b != row.down) others += seen(b);
        }
        EXPECT_EQ(others, 0u) << row.name << ": clicks seen" << all;
    }
}

// A person says "maximize window" into the microphone (speech played into the sound server the
// program records from) and the window in front is maximized.
// Voice control listening on the sound server's default source: "maximize window" said into it
// maximizes the window in front, whether the server was there at the program's start or came
// after it (a first look that finds no microphone is tried again).
class SpokenCommandOnXvfbTest : public FenroOnXvfbTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpokenCommandOnXvfbTest, ASpokenCommandRunsOnTheWindowInFront) {
    if (!testing::PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
    const bool serverFirst = GetParam();
    testing::PulseTestServer sound;
    if (serverFirst) {
        ASSERT_TRUE(sound.start());
    }
    fenroEnvironment_["PULSE_SERVER"] = sound.address();
    startFenro([](AppConfig& config) {
        config.voice.isEnabled = true;
        config.voice.triggerMode = VoiceTriggerMode::alwaysListening;
        config.voice.language = "en-US";
    });
    if (!serverFirst) {
        ASSERT_TRUE(fenro_->waitForLog("it listens once the sound server has a microphone")) << fenro_->log();
        ASSERT_TRUE(sound.start());
    }
    // Capture and recognition both run: what is said from here on is heard.
    ASSERT_TRUE(fenro_->waitForLog(std::string(VoiceControlManager::listeningLogLine))) << fenro_->log();
    const auto before = lastFrame(client_);
    ASSERT_TRUE(before);
    const fs::path speech = home_.path() / "speech.wav";
    ASSERT_TRUE(testing::speakInto(speech, "maximize window")) << "espeak-ng is needed (scripts/setup --tests)";
    ASSERT_TRUE(sound.play(speech));
    EXPECT_TRUE(testing::eventually([&] {
        const auto frame = lastFrame(client_);
        return frame && (*frame)[2] > (*before)[2] + 200;
    }, 5s)) << fenro_->log();
    // A command matched without the AI (where the AI is preferred) says which one it was; apart
    // from that line what was said (a partial transcript, an utterance on its way) stays out of
    // the log.
    std::string log = fenro_->log();
    const std::string matched = "Local command matched directly (", skipped = "); skipping remote AI intent call.";
    for (auto at = log.find(matched); at != std::string::npos; at = log.find(matched, at)) {
        const auto end = log.find(skipped, at);
        log.erase(at, end == std::string::npos ? matched.size() : end + skipped.size() - at);
    }
    EXPECT_EQ(log.find("maximize window"), std::string::npos) << "what was said stays out of the rest of the log\n" << log;
}
INSTANTIATE_TEST_SUITE_P(SoundServer, SpokenCommandOnXvfbTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "beforeTheStart" : "afterTheStart"; });

TEST_F(FenroOnXvfbTest, TheWindowAnywhereModifierWithALeftDragMovesTheWindow) {
    const auto before = lastFrame(client_);
    ASSERT_TRUE(before);
    const auto alt = session_->keycodeOf(0xffe9); // Alt_L: Option, the configured modifier
    ASSERT_TRUE(alt);
    session_->moveTo(400, 300);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->key(*alt, true);
    session_->sync();
    std::this_thread::sleep_for(50ms);
    session_->button(leftButton, true);
    session_->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(10ms);
        session_->moveTo(400 + i * 5, 300 + i * 3);
        session_->sync();
    }
    std::this_thread::sleep_for(50ms);
    session_->button(leftButton, false);
    session_->key(*alt, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && std::abs((*f)[0] - ((*before)[0] + 100)) <= 12 && std::abs((*f)[1] - ((*before)[1] + 60)) <= 12;
    })) << "the window follows the drag by (100, 60)\n" << fenro_->log();
}

TEST_F(FenroOnXvfbTest, AStrokeOverAnExcludedApplicationReachesItUnchanged) {
    stroke(900, 300, 200, 0);
    EXPECT_TRUE(X11TestSession::waitForLine(excluded_, [](const std::string& l) { return l.starts_with("button release 3 "); }));
    EXPECT_EQ(buttonLines(excluded_, rightButton).size(), 2u);
    EXPECT_TRUE(X11TestSession::linesStartingWith(excluded_, "key press").empty());
}

TEST_F(FenroOnXvfbTest, WindowRulesMaximizeSnapAndRestore) {
    const auto before = lastFrame(client_);
    stroke(400, 400, 0, -200);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[2] >= 1200 && (*f)[3] >= 700;
    })) << "maximize fills the work area; the client was told: " << [&] {
        std::string all;
        for (const auto& l : X11TestSession::linesStartingWith(client_, "configure ")) all += l + " | ";
        return all;
    }() << "\n" << fenro_->log();
    stroke(600, 400, -200, 0);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[0] <= 10 && (*f)[2] >= 600 && (*f)[2] <= 660;
    })) << "left half";
    stroke(300, 200, 0, 200);
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && before && std::abs((*f)[0] - (*before)[0]) <= 4 && std::abs((*f)[1] - (*before)[1]) <= 4 &&
               std::abs((*f)[2] - (*before)[2]) <= 4 && std::abs((*f)[3] - (*before)[3]) <= 4;
    })) << "restore gives the frame back";
}

// A window behind the one in front, its right part in view: a window rule drawn over that part
// acts on that window, not on the one in front, and only moves it. Neither window is raised,
// activated or given the focus (the left half lies behind the window in front afterwards); keys
// and the application's own commands are what bring an application forward first.
class FenroWithAWindowBehindTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        behind_ = session_->launchClient("org.example.Reader", 600, 150, 400, 400, "Reader");
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        startFenro();
    }
    // Whether `lower` is stacked below `upper`.
    bool below(xcb_window_t lower, xcb_window_t upper) {
        const auto order = session_->stackingOrder();
        const auto l = std::find(order.begin(), order.end(), lower), u = std::find(order.begin(), order.end(), upper);
        return l != order.end() && u != order.end() && l < u;
    }
    X11TestSession::Client behind_;
};

TEST_F(FenroWithAWindowBehindTest, AWindowRuleDrawnOverAWindowBehindMovesItWhereItIsAndRaisesNothing) {
    ASSERT_TRUE(below(behind_.window, client_.window));
    const auto front = lastFrame(client_);
    const std::size_t focusBefore = X11TestSession::linesStartingWith(behind_, "focus in").size();
    // Left half, drawn over the reader's part right of the editor.
    stroke(950, 300, -200, 0);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(behind_);
        return f && (*f)[0] <= 10 && (*f)[2] >= 600 && (*f)[2] <= 660;
    })) << "the reader takes the left half\n" << allLines(behind_) << fenro_->log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(session_->activeWindow(), client_.window) << "the editor is still the active window";
    EXPECT_TRUE(below(behind_.window, client_.window)) << "the reader stays behind the editor";
    EXPECT_EQ(X11TestSession::linesStartingWith(behind_, "focus in").size(), focusBefore) << "the reader is not given the focus";
    EXPECT_EQ(lastFrame(client_), front) << "the editor stays where it was";
}

// What an idle program costs: the libraries only a later feature needs (speech, the sound server,
// release archives, property lists, the crypto library, the Secret Service client and its GLib
// layers, the input device libraries) are not mapped until it is used, Qt's network module not at
// all, and nothing wakes the main thread while nothing happens (no watchdog on X11, no clock of a
// window that is not shown).
// The full-screen toggle bound to a stroke: the window under the stroke fills the whole screen,
// its frame gone, and the same stroke again gives it back its place.
TEST_F(FenroOnXvfbTest, TheFullScreenToggleTakesTheWindowInAndOutOfFullScreen) {
    startFenro([](AppConfig& config) { config.profiles.front().rules[1] = strokeRule("U", ActionModel::window(WindowActionType::toggleFullScreen)); });
    const auto before = lastFrame(client_);
    ASSERT_TRUE(before);
    const auto configures = [&] {
        std::string all;
        for (const auto& l : X11TestSession::linesStartingWith(client_, "configure ")) all += l + " | ";
        return all;
    };
    stroke(400, 400, 0, -200);
    EXPECT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[0] == 0 && (*f)[1] == 0 && (*f)[2] == 1280 && (*f)[3] == 800;
    })) << "in full screen; the client was told: " << configures() << "\n" << fenro_->log();
    stroke(400, 400, 0, -200);
    EXPECT_TRUE(testing::eventually([&] { return lastFrame(client_) == before; })) << "and out again: " << configures() << "\n" << fenro_->log();
}

TEST_F(FenroOnXvfbTest, AnIdleProgramMapsNoLaterFeaturesLibrariesAndItsMainThreadSleeps) {
    const fs::path proc = fs::path("/proc") / std::to_string(fenro_->pid());
    const auto mainThreadRuns = [&] {
        std::ifstream stat(proc / "task" / std::to_string(fenro_->pid()) / "schedstat");
        long long ns = 0, wait = 0, runs = -1;
        stat >> ns >> wait >> runs;
        return runs;
    };
    // The start-up work ends first: its last piece, the status controller's second look for a
    // chord another client holds, is due, and after it the main thread has not run for a whole
    // second (a slow build on a loaded machine is still starting when a fixed pause would be over;
    // a quick start sleeps a second before that look).
    std::this_thread::sleep_for(app::startConflictLookDelay);
    long long before = mainThreadRuns();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(testing::eventually(
        [&] {
            std::this_thread::sleep_for(1s);
            const long long now = mainThreadRuns();
            return std::exchange(before, now) == now;
        },
        30s))
        << "the main thread never slept a whole second";
    std::this_thread::sleep_for(6500ms);
    const long long woken = mainThreadRuns() - before;
    EXPECT_LE(woken, 1) << "the main thread ran " << woken << " times in 6.5 idle seconds\n" << fenro_->log();

    std::ifstream maps(proc / "maps");
    std::stringstream text;
    text << maps.rdbuf();
    // A sanitizer's link keeps every library named on its command line, the OCR engine's own
    // dependencies among them: what an idle program maps is the plain build's question.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    for (const char* library : {"libpulse", "libpocketsphinx", "libsphinxbase", "libarchive", "libplist", "libcrypto", "libsecret",
                                "libgio-2.0", "libgobject-2.0", "libudev", "libevdev"}) {
        EXPECT_EQ(text.str().find(library), std::string::npos) << library << " is mapped by an idle program";
    }
#endif
    // Nothing needs Qt's network module (the instance socket is a plain local socket of ours), nor
    // the Kerberos and proxy libraries it brings along.
    EXPECT_EQ(text.str().find("libQt6Network"), std::string::npos) << "Qt's network module is mapped";
}

TEST_F(FenroOnXvfbTest, ExitsCleanlyOnSigtermAndEndsWithAReasonWhenTheServerGoes) {
    ASSERT_EQ(testing::signalProgram(fenro_->pid(), SIGTERM), 0);
    const auto status = fenro_->waitForExit(5s);
    // A program that does not end is caught in the act: what each of its threads waits for.
    ASSERT_TRUE(status) << "the program ends on SIGTERM\n" << fenro_->threadStacks() << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << fenro_->log();

    // The same home, so the same log: the second start is the second listening line.
    fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
    const auto listeningLines = [&] {
        const auto text = fenro_->log();
        int n = 0;
        for (auto at = text.find("listening=true"); at != std::string::npos; at = text.find("listening=true", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(testing::eventually([&] { return listeningLines() == 2; }, 10s)) << fenro_->log();
    session_->killServer();
    const auto gone = fenro_->waitForExit(10s);
    ASSERT_TRUE(gone) << "the program ends when its server goes\n" << fenro_->threadStacks() << fenro_->log();
    EXPECT_TRUE(WIFEXITED(*gone) && WEXITSTATUS(*gone) == 1)
        << "an exit of its own, no crash or signal (status " << *gone << "): " << fenro_->log();
    EXPECT_NE(fenro_->log().find("the X server connection was lost, quitting"), std::string::npos) << fenro_->log();
    // The lost server is logged as such, never as a user's disabling of the tap.
    EXPECT_NE(fenro_->log().find("input source disconnected"), std::string::npos) << fenro_->log();
    EXPECT_EQ(fenro_->log().find("tapDisabledByUserInput"), std::string::npos) << fenro_->log();
}

TEST_F(FenroOnXvfbTest, FromTheReleaseOfAStrokeToTheChordInTheClient) {
    std::vector<double> latencies;
    for (int i = 0; i < 50; ++i) {
        const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
        session_->moveTo(300, 300);
        session_->button(rightButton, true);
        for (int s = 1; s <= 10; ++s) {
            std::this_thread::sleep_for(5ms);
            session_->moveTo(300 + s * 20, 300);
        }
        session_->sync();
        const auto released = std::chrono::steady_clock::now();
        session_->button(rightButton, false);
        session_->sync();
        if (!testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press").size() > before; }, 2s)) continue;
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - released).count());
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(latencies.size(), 45u);
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    std::printf("release → chord in the client: median %.1f ms, worst %.1f ms over %zu strokes (target 30 ms)\n", median,
                latencies.back(), latencies.size());
    // The target is 30 ms, of which 10 ms is the chord's deliberate pause after its modifier. The
    // figure to quote comes from a quiet machine; on a shared virtual machine the same build
    // measures anywhere from 16 to 33 ms, so the test fails only on what is plainly a regression
    // (a stall, a poll, a hop through a slow thread). A sanitizer build runs several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double medianLimit = 300.0;
#else
    constexpr double medianLimit = 60.0;
#endif
    EXPECT_LT(median, medianLimit);
}

// The program with its pointing devices on a server that has only its virtual ones: trackpad
// gestures on, a pointer speed set. No touchpad is said once; nothing fails.
TEST_F(FenroOnXvfbTest, StartsWithItsPointingDevicesAndSaysOnceThatThereIsNoTouchpad) {
    ASSERT_EQ(testing::signalProgram(fenro_->pid(), SIGTERM), 0);
    ASSERT_TRUE(fenro_->waitForExit(5s));
    const fs::path database = home_.path() / "data" / "fenro" / "settings.sqlite3";
    auto stored = SQLiteConfigStore(database).load();
    ASSERT_TRUE(stored && *stored);
    AppConfig config = **stored;
    config.general.enableTrackpadGestures = true;
    config.general.externalMousePointerSpeed = 1.5;
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    fs::remove_all(home_.path() / "state" / "fenro");

    fenro_ = std::make_unique<FenroProcess>(session_->display(), home_.path());
    ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    // Motion and a stroke ask the device identities on the tap thread.
    stroke(400, 400, 0, -200);
    ASSERT_TRUE(testing::eventually([&] {
        const auto f = lastFrame(client_);
        return f && (*f)[2] >= 1200 && (*f)[3] >= 700;
    })) << "the stroke still runs its rule\n" << fenro_->log();
    const auto log = fenro_->log();
    const std::string noTouchpad = "无可用多点触控设备";
    const auto first = log.find(noTouchpad);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(noTouchpad, first + 1), std::string::npos) << "said once\n" << log;
    EXPECT_EQ(log.find("[ERROR"), std::string::npos) << log;
}

} // namespace
} // namespace morvane
