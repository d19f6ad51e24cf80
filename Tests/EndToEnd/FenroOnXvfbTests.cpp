// The real fenro binary on an X server of its own: Xvfb, openbox (or, where openbox would do the
// program's work itself, the fixture window manager) and client fixtures that record every event
// they receive, driven through XTest as a person would use the mouse. The program runs with a
// home and configuration of its own, written before it starts.
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/OnboardingFlow.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/DesktopPortalStandIn.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/PulseTestServer.hpp"
#include "Support/SpokenRecording.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <png.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::X11TestSession;

constexpr std::uint16_t keyW = 13;
constexpr unsigned rightButton = 3;
constexpr unsigned leftButton = 1;
constexpr unsigned keysymW = 0x77;
constexpr unsigned controlMask = 0x4;

using testing::strokeRule;

// One running fenro with a home of its own.
class FenroProcess : public testing::FenroProcess {
public:
    FenroProcess(const std::string& display, const fs::path& home, const std::map<std::string, std::string>& extra = {},
                 User user = User::guideFinished)
        : testing::FenroProcess(FENRO_BINARY, display, home, extra, user) {}
};

class FenroOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        // The editor is the application in front, as the one a person works in: an excluded
        // application in front turns strokes off everywhere, and the chord goes to the focus.
        excluded_ = session_->launchClient("org.example.Excluded", 760, 150, 400, 400, "Excluded");
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        startFenro();
    }

    // Writes the configuration the program finds at its first start, then starts it and waits
    // until it listens. `adjust` changes the configuration first; the program then runs with a
    // home of its own, so that it starts afresh.
    void startFenro(const std::function<void(AppConfig&)>& adjust = {}) {
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"})),
                        strokeRule("U", ActionModel::window(WindowActionType::maximize)),
                        strokeRule("L", ActionModel::window(WindowActionType::leftHalf)),
                        strokeRule("D", ActionModel::window(WindowActionType::restore))};
        config.profiles = {global};
        config.general.ignoredBundleIdentifiers = {"org.example.Excluded"};
        config.general.enableAnywhereWindowDrag = true;
        fs::path home = home_.path();
        if (adjust) {
            adjust(config);
            fenro_.reset();
            home = otherHomes_.emplace_back().path();
        }
        startFenro(config, home);
    }
    void startFenro(const AppConfig& config, fs::path home = {}, const std::string& qtPlatform = "offscreen") {
        if (home.empty()) home = home_.path();
        const fs::path database = home / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));
        launchFenro(home, qtPlatform);
    }
    // Starts the program in `home` as it is: with nothing stored there, a first start.
    void launchFenro(const fs::path& home, const std::string& qtPlatform = "offscreen") {
        // A platform the fixture chose for every start holds over the one asked for here.
        auto environment = fenroEnvironment_;
        environment.try_emplace("QT_QPA_PLATFORM", qtPlatform);
        fenro_ = std::make_unique<FenroProcess>(session_->display(), home, environment, user_);
        ASSERT_GT(fenro_->pid(), 0);
        ASSERT_TRUE(fenro_->waitForLog("listening=true")) << fenro_->log();
    }

    // A stroke with the right button from (x, y) by (dx, dy), in small steps as a hand moves.
    void stroke(int x, int y, int dx, int dy) {
        holdStroke(x, y, dx, dy);
        std::this_thread::sleep_for(20ms);
        session_->button(rightButton, false);
        session_->sync();
    }
    // The same stroke, its button still held at its end.
    void holdStroke(int x, int y, int dx, int dy) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(rightButton, true);
        session_->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x + dx * i / 20, y + dy * i / 20);
            session_->sync();
        }
    }
    void click(int x, int y, unsigned button, std::chrono::milliseconds hold = 40ms) {
        session_->moveTo(x, y);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->button(button, true);
        session_->sync();
        std::this_thread::sleep_for(hold);
        session_->button(button, false);
        session_->sync();
    }
    // Everything a client printed, a line each, for a failure's message.
    static std::string allLines(const X11TestSession::Client& c) {
        std::string all;
        for (const auto& line : X11TestSession::lines(c)) all += line + "\n";
        return all;
    }
    static std::vector<std::string> buttonLines(const X11TestSession::Client& c, unsigned button) {
        std::vector<std::string> out;
        for (const auto& line : X11TestSession::lines(c)) {
            if (line.starts_with("button press " + std::to_string(button) + " ") ||
                line.starts_with("button release " + std::to_string(button) + " ")) {
                out.push_back(line);
            }
        }
        return out;
    }
    // The last root frame the fixture was told about.
    static std::optional<std::array<int, 4>> lastFrame(const X11TestSession::Client& c) {
        std::optional<std::array<int, 4>> frame;
        for (const auto& line : X11TestSession::linesStartingWith(c, "configure ")) {
            std::array<int, 4> f{};
            if (std::sscanf(line.c_str(), "configure x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]) == 4) frame = f;
        }
        return frame;
    }

    testing::TemporaryDirectory home_;
    std::list<testing::TemporaryDirectory> otherHomes_;
    std::unique_ptr<X11TestSession> session_;
    // More of the program's environment (QT_QPA_PLATFORM=xcb for its windows on the display).
    std::map<std::string, std::string> fenroEnvironment_;
    X11TestSession::Client client_;
    X11TestSession::Client excluded_;
    std::unique_ptr<FenroProcess> fenro_;
    // Who starts the program: a new user meets the walkthrough.
    FenroProcess::User user_ = FenroProcess::User::guideFinished;
};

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
TEST_F(FenroOnXvfbTest, ASpokenCommandRunsOnTheWindowInFront) {
    if (!testing::PulseTestServer::binary()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it unless PipeWire serves the sound)";
    testing::PulseTestServer sound;
    ASSERT_TRUE(sound.start());
    fenroEnvironment_["PULSE_SERVER"] = sound.address();
    startFenro([](AppConfig& config) {
        config.voice.isEnabled = true;
        config.voice.triggerMode = VoiceTriggerMode::alwaysListening;
        config.voice.language = "en-US";
    });
    ASSERT_TRUE(fenro_->waitForLog("successfully installed and listening")) << fenro_->log();
    const auto before = lastFrame(client_);
    ASSERT_TRUE(before);
    const fs::path speech = home_.path() / "speech.wav";
    ASSERT_TRUE(testing::speakInto(speech, "maximize window")) << "espeak-ng is needed (scripts/setup --tests)";
    ASSERT_TRUE(sound.play(speech));
    EXPECT_TRUE(testing::eventually([&] {
        const auto frame = lastFrame(client_);
        return frame && (*frame)[2] > (*before)[2] + 200;
    }, 5s)) << fenro_->log();
    EXPECT_EQ(fenro_->log().find("maximize window"), std::string::npos) << "what was said stays out of the log";
}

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

// The program with its windows on the X server: the trail is drawn over the screen while a stroke
// is held and lets every click through.
class FenroWithWindowsOnXvfbTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; })) << "the editor is in front";
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
        config.profiles = {global};
        config.general.trailColorHex = "#FF0000";
        config.general.enableAnywhereWindowDrag = true;
        config.general.showGestureTrail = showTrail_;
        beforeStart();
        ASSERT_NO_FATAL_FAILURE(startFenro(config, {}, "xcb"));
    }
    virtual void beforeStart() {}
    bool showTrail_ = true;
    // The root window's pixels (24-bit RGB) as the X server shows them.
    struct Screenshot {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFFFFFF; }
        // A clearly blue pixel (the snap preview's outline) within `radius` of (x, y).
        bool blueNear(int x, int y, int radius = 3) const {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    if (x + dx < 0 || y + dy < 0 || x + dx >= width || y + dy >= height) continue;
                    const auto p = at(x + dx, y + dy);
                    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                    if (b > 200 && r < 60 && g > 90 && g < 170) return true;
                }
            }
            return false;
        }
        // A dark pixel, as of a plate beside the pointer (the editor is white).
        bool dark(int x, int y) const {
            const auto p = at(x, y);
            return (int(p >> 16) & 0xFF) < 70 && (int(p >> 8) & 0xFF) < 70 && (int(p) & 0xFF) < 90;
        }
        // A white pixel (as of a plate's text) in the box from (x0, y0) to (x1, y1).
        bool whiteIn(int x0, int y0, int x1, int y1) const {
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const auto p = at(x, y);
                    if ((int(p >> 16) & 0xFF) > 200 && (int(p >> 8) & 0xFF) > 200 && (int(p) & 0xFF) > 200) return true;
                }
            }
            return false;
        }
        // Nothing but black in the box from (x0, y0) to (x1, y1).
        bool blackIn(int x0, int y0, int x1, int y1) const {
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    if (at(x, y) != 0) return false;
                }
            }
            return true;
        }
        // A clearly red pixel within `radius` of (x, y).
        bool redNear(int x, int y, int radius = 3) const {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const auto p = at(x + dx, y + dy);
                    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                    if (r > 180 && g < 90 && b < 90) return true;
                }
            }
            return false;
        }
    };
    Screenshot screenshot() {
        xcb_connection_t* c = session_->user();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        Screenshot shot;
        shot.width = screen->width_in_pixels;
        shot.height = screen->height_in_pixels;
        auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                                           screen->height_in_pixels, ~0u),
                                          nullptr);
        if (!reply) return shot;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        const auto count = std::size_t(xcb_get_image_data_length(reply)) / 4;
        shot.pixels.assign(data, data + count);
        free(reply);
        if (shot.pixels.size() < std::size_t(shot.width) * std::size_t(shot.height)) shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
        return shot;
    }
};

TEST_F(FenroWithWindowsOnXvfbTest, TheTrailFollowsAHeldStrokeAndIsGoneAfterTheRelease) {
    const auto before = screenshot();
    ASSERT_FALSE(before.pixels.empty());
    ASSERT_FALSE(before.redNear(400, 300, 8)) << "nothing red on the screen before";
    holdStroke(300, 300, 200, 0);
    bool drawn = false;
    Screenshot held;
    testing::eventually([&] {
        held = screenshot();
        drawn = held.redNear(350, 300) && held.redNear(400, 300) && held.redNear(450, 300);
        return drawn;
    });
    EXPECT_TRUE(drawn) << "mid-stroke the trail runs along the drawn path\n" << fenro_->log();
    EXPECT_FALSE(held.redNear(400, 360, 10)) << "and nowhere else";
    EXPECT_TRUE(held.dark(560, 290)) << "the rule's badge beside the pointer\n" << fenro_->log();
    // Drawn on: each frame adds only its new segment to what is shown, and what was drawn
    // before stays.
    for (int i = 1; i <= 10; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(500 + 150 * i / 10, 300);
        session_->sync();
    }
    bool grown = false;
    testing::eventually([&] {
        held = screenshot();
        grown = held.redNear(560, 300) && held.redNear(620, 300) && held.redNear(350, 300) && held.redNear(450, 300);
        return grown;
    });
    EXPECT_TRUE(grown) << "the trail grows along the stroke and keeps what it drew\n" << fenro_->log();
    EXPECT_FALSE(held.redNear(560, 360, 10)) << "and still nowhere else";
    EXPECT_TRUE(held.dark(685, 290)) << "the badge moved on with the pointer";
    EXPECT_EQ(held.at(560, 290), before.at(560, 290)) << "and left nothing where it was";
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(testing::eventually([&] {
        const auto after = screenshot();
        return !after.redNear(350, 300) && !after.redNear(400, 300) && !after.redNear(450, 300);
    })) << "after the release and the result the trail is gone\n" << fenro_->log();
    // The trail is none of the windows: the rule's chord still goes to the editor in front.
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    })) << "the rule's chord reaches the editor below the trail\n" << fenro_->log();
}

// Stroke after stroke the trail shows again and goes again (between strokes the window is kept,
// shaped to nothing, rather than mapped anew).
TEST_F(FenroWithWindowsOnXvfbTest, EveryStrokeDrawsItsTrailAndTakesItAway) {
    for (const int y : {300, 360, 420}) {
        holdStroke(300, y, 200, 0);
        EXPECT_TRUE(testing::eventually([&] {
            const auto held = screenshot();
            return held.redNear(350, y) && held.redNear(450, y);
        })) << "the stroke at y=" << y << " is drawn\n" << fenro_->log();
        session_->button(rightButton, false);
        session_->sync();
        EXPECT_TRUE(testing::eventually([&] {
            const auto after = screenshot();
            return !after.redNear(350, y) && !after.redNear(450, y);
        })) << "and gone after its release\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
    }
}

// With a compositing manager (here only its selection is owned, so that the program takes one to
// run: the server shows a translucent window's pixels as they are): the trail is a translucent
// window over the whole screen, mapped for each stroke and drawn without any exposes asked for.
class FenroWithACompositorOnXvfbTest : public FenroWithWindowsOnXvfbTest {
protected:
    void beforeStart() override {
        xcb_connection_t* c = session_->user();
        const char* name = "_NET_WM_CM_S0";
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        ASSERT_TRUE(reply);
        const xcb_atom_t selection = reply->atom;
        free(reply);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
        auto* owned = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        ASSERT_TRUE(owned && owned->owner == owner);
        free(owned);
    }
};

TEST_F(FenroWithACompositorOnXvfbTest, EveryStrokeDrawsItsTrailAndTakesItAway) {
    for (const int y : {300, 420}) {
        holdStroke(300, y, 200, 0);
        Screenshot held;
        EXPECT_TRUE(testing::eventually([&] {
            held = screenshot();
            return held.redNear(350, y) && held.redNear(450, y);
        })) << "the stroke at y=" << y << " is drawn\n" << fenro_->log();
        EXPECT_FALSE(held.redNear(400, y + 60, 10)) << "and nowhere else";
        // Shown as they are, the translucent window's pixels are black where nothing is drawn:
        // the badge shows by its white text.
        EXPECT_TRUE(held.whiteIn(520, y - 8, 620, y + 8)) << "the badge beside the pointer";
        // Drawn on, the badge moves with the pointer and leaves nothing where it was (above the
        // line, where its plate was).
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(500 + 150 * i / 10, y);
            session_->sync();
        }
        EXPECT_TRUE(testing::eventually([&] {
            held = screenshot();
            return held.redNear(620, y) && held.whiteIn(680, y - 8, 780, y + 8) && held.blackIn(510, y - 14, 610, y - 9);
        })) << "the badge moved on and left nothing at y=" << y << "\n" << fenro_->log();
        session_->button(rightButton, false);
        session_->sync();
        EXPECT_TRUE(testing::eventually([&] {
            const auto after = screenshot();
            return !after.redNear(350, y) && !after.redNear(450, y);
        })) << "and gone after its release\n" << fenro_->log();
        std::this_thread::sleep_for(200ms);
    }
}

// The "show trail" switch off: strokes are recognised, the badge may show, the line is not drawn.
class FenroWithTheTrailSwitchedOffTest : public FenroWithWindowsOnXvfbTest {
protected:
    void SetUp() override {
        showTrail_ = false;
        FenroWithWindowsOnXvfbTest::SetUp();
    }
};

TEST_F(FenroWithTheTrailSwitchedOffTest, AHeldStrokeDrawsNoTrailAndStillRunsItsRule) {
    ASSERT_FALSE(screenshot().redNear(400, 300, 8)) << "nothing red on the screen before";
    session_->moveTo(300, 300);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    int drawnAt = 0;
    const auto look = [&] {
        const auto shot = screenshot();
        if (shot.redNear(350, 300) || shot.redNear(400, 300) || shot.redNear(450, 300)) ++drawnAt;
    };
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(300 + 200 * i / 20, 300);
        session_->sync();
        if (i % 5 == 0) look();
    }
    // Held well past the moment the trail shows when it is switched on.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(50ms);
        look();
    }
    EXPECT_EQ(drawnAt, 0) << "no trail is drawn along the stroke\n" << fenro_->log();
    session_->button(rightButton, false);
    session_->sync();
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) {
        unsigned code = 0, sym = 0, state = 0;
        return std::sscanf(l.c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
               (state & controlMask) != 0;
    })) << "the stroke still runs its rule\n" << fenro_->log();
}

TEST_F(FenroWithWindowsOnXvfbTest, ClicksPassThroughTheTrailToTheWindowBelow) {
    // A stroke left unreleased keeps the trail over the screen; a left click on the editor below
    // it reaches the editor. The stroke (downwards) matches no rule, so its result stays up after
    // the release (a matched one hides at once by default); the badge and the result sit right of
    // its end, away from the point clicked.
    session_->moveTo(400, 200);
    session_->sync();
    std::this_thread::sleep_for(30ms);
    session_->button(rightButton, true);
    session_->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session_->moveTo(400, 200 + 200 * i / 20);
        session_->sync();
    }
    ASSERT_TRUE(testing::eventually([&] { return screenshot().redNear(400, 300); })) << "the trail is up\n" << fenro_->log();
    session_->button(rightButton, false);
    session_->sync();
    // The result stays up for a moment: click on the drawn line meanwhile.
    EXPECT_TRUE(screenshot().redNear(400, 300)) << "the trail is over the point clicked\n" << fenro_->log();
    click(400, 300, leftButton);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button press 1 "); }))
        << "the click reaches the editor through the trail\n" << fenro_->log();
}

TEST_F(FenroWithWindowsOnXvfbTest, DraggingAWindowToTheLeftEdgeShowsTheSnapPreviewUntilTheRelease) {
    const auto alt = session_->keycodeOf(0xffe9); // Alt_L: Option, the configured modifier
    ASSERT_TRUE(alt);
    const int midY = screenshot().height / 2;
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
        session_->moveTo(400 - i * 20, 300);
        session_->sync();
    }
    const bool shown = testing::eventually([&] { return screenshot().blueNear(6, midY, 4); });
    session_->button(leftButton, false);
    session_->key(*alt, false);
    session_->sync();
    EXPECT_TRUE(shown) << "the left-half zone's outline runs along the left edge while the window is held there\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !screenshot().blueNear(6, midY, 4); })) << "and is gone after the release";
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

// What an idle program costs: the libraries only a later feature needs (speech, the sound server,
// release archives, property lists, the crypto library, the Secret Service client and its GLib
// layers, the input device libraries) are not mapped until it is used, Qt's network module not at
// all, and nothing wakes the main thread while nothing happens (no watchdog on X11, no clock of a
// window that is not shown).
TEST_F(FenroOnXvfbTest, AnIdleProgramMapsNoLaterFeaturesLibrariesAndItsMainThreadSleeps) {
    const fs::path proc = fs::path("/proc") / std::to_string(fenro_->pid());
    const auto mainThreadRuns = [&] {
        std::ifstream stat(proc / "task" / std::to_string(fenro_->pid()) / "schedstat");
        long long ns = 0, wait = 0, runs = -1;
        stat >> ns >> wait >> runs;
        return runs;
    };
    // The start-up work ends first.
    std::this_thread::sleep_for(2s);
    const long long before = mainThreadRuns();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(6500ms);
    const long long woken = mainThreadRuns() - before;
    EXPECT_LE(woken, 1) << "the main thread ran " << woken << " times in 6.5 idle seconds";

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
    ASSERT_EQ(::kill(fenro_->pid(), SIGTERM), 0);
    const auto status = fenro_->waitForExit(5s);
    ASSERT_TRUE(status);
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
    ASSERT_TRUE(gone) << "the program ends when its server goes\n" << fenro_->log();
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
    ASSERT_EQ(::kill(fenro_->pid(), SIGTERM), 0);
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
    const std::string noTouchpad = "no multitouch device";
    const auto first = log.find(noTouchpad);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(noTouchpad, first + 1), std::string::npos) << "said once\n" << log;
    EXPECT_EQ(log.find("[ERROR"), std::string::npos) << log;
}

// ---- The status item on a desktop with a tray, and without one -----------------------------------

// The program with its windows on the display (not offscreen) and, unless told otherwise, an
// XEmbed tray host in the top right corner, started before it.
class FenroWithATrayTest : public FenroOnXvfbTest {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        if (withTray_) {
            ASSERT_GT(session_->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48",
                                               "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false",
                                               "--transparent", "false", "--tint", "0x333333"}),
                      0);
            ASSERT_TRUE(testing::eventually([&] { return windowTree().find("(\"panel\" \"trayer\")") != std::string::npos; }, 5s))
                << "the tray host is up";
        }
        client_ = session_->launchClient("org.example.Editor", 200, 150, 500, 400, "Editor");
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }));
        fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
        startFenro();
    }
    // What an X client run on the session's display prints.
    std::string outputOf(const std::string& arguments) const {
        std::string out;
        const std::string command = "DISPLAY=" + session_->display() + " " + arguments + " 2>/dev/null";
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    std::string windowTree() const { return outputOf("xwininfo -root -tree"); }
    // The mean brightness (0 to 1) of a part of a screenshot.
    double meanBrightness(const std::string& name, int x, int y, int w, int h) const {
        const std::string out = outputOf("convert " + (fs::current_path() / name).string() + " -crop " + std::to_string(w) + "x" +
                                         std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) + " -format '%[fx:mean]' info:");
        return out.empty() ? 0 : std::atof(out.c_str());
    }
    // The root frames (x, y, w, h) of the program's windows of that WM_CLASS.
    std::vector<std::array<int, 4>> fenroWindows() const {
        std::vector<std::array<int, 4>> frames;
        std::istringstream lines(windowTree());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(\"fenro\" \"Fenro\")") == std::string::npos) continue;
            int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
            const auto at = line.find(")  ");
            if (at == std::string::npos) continue;
            if (std::sscanf(line.c_str() + at + 3, "%dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) == 6) frames.push_back({ax, ay, w, h});
        }
        return frames;
    }
    void screenshot(const std::string& name) const {
        const std::string command = "DISPLAY=" + session_->display() + " import -window root " + (fs::current_path() / name).string() + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "screenshot " << name;
    }
    // The program's icon embedded in the tray host, once it is there.
    std::optional<std::array<int, 4>> trayIcon() const {
        std::optional<std::array<int, 4>> icon;
        testing::eventually(
            [&] {
                for (const auto& f : fenroWindows())
                    if (f[2] <= 48 && f[3] <= 48 && f[0] >= 1232 && f[1] < 32) icon = f;
                return icon.has_value();
            },
            10s);
        return icon;
    }
    // The frame the last opening of the card logged.
    std::optional<std::array<int, 4>> openedCard(std::size_t nth) const {
        const std::string log = fenro_->log();
        std::size_t at = 0;
        std::optional<std::array<int, 4>> frame;
        for (std::size_t i = 0; i < nth; ++i) {
            at = log.find("control centre opened ", at);
            if (at == std::string::npos) return std::nullopt;
            std::array<int, 4> f{};
            std::sscanf(log.c_str() + at, "control centre opened x=%d y=%d w=%d h=%d", &f[0], &f[1], &f[2], &f[3]);
            frame = f;
            ++at;
        }
        return frame;
    }
    bool chordSince(std::size_t before) const {
        const auto presses = X11TestSession::linesStartingWith(client_, "key press");
        for (std::size_t i = before; i < presses.size(); ++i) {
            unsigned code = 0, sym = 0, state = 0;
            if (std::sscanf(presses[i].c_str(), "key press code=%u sym=0x%x state=0x%x", &code, &sym, &state) == 3 && sym == keysymW &&
                (state & controlMask))
                return true;
        }
        return false;
    }
    bool withTray_ = true;
};

TEST_F(FenroWithATrayTest, TheIconOpensTheCardWhoseSwitchPausesAndResumesListening) {
    // The icon is embedded in the tray host.
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    const int ix = (*icon)[0] + (*icon)[2] / 2, iy = (*icon)[1] + (*icon)[3] / 2;

    // A click opens the card below the icon.
    click(ix, iy, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("control centre opened ", 5s)) << fenro_->log();
    auto card = openedCard(1);
    ASSERT_TRUE(card);
    EXPECT_GE((*card)[2], 344) << "as wide as its tile titles need";
    // Where the window manager binds the switcher's Alt+Tab too (stock openbox does), the card's
    // warning strip says so.
    const bool warned = fenro_->log().find("switcher hotkey Alt+Tab") != std::string::npos;
    if (warned) EXPECT_GT((*card)[3], 280) << "the warning strip";
    else EXPECT_EQ((*card)[3], 280);
    EXPECT_GE((*card)[1], 32) << "below the tray";
    std::this_thread::sleep_for(300ms);
    screenshot("tray-card-open.png");

    // The switch pauses listening: a stroke then reaches the editor as plain input.
    click((*card)[0] + (*card)[2] - 38, (*card)[1] + 34, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("listening paused", 5s)) << fenro_->log();
    std::this_thread::sleep_for(200ms);
    auto keys = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(300, 300, 200, 0);
    EXPECT_TRUE(X11TestSession::waitForLine(client_, [](const std::string& l) { return l.starts_with("button release 3 "); }))
        << "the paused stroke reaches the editor";
    EXPECT_FALSE(X11TestSession::linesStartingWith(client_, "button press 3 ").empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(chordSince(keys)) << "no rule runs while paused";
    // A right click in the editor may have left a menu open there; a plain left click closes it.
    click(450, 500, leftButton);

    // Open again: the card says paused; the switch resumes listening and strokes run again.
    click(ix, iy, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return openedCard(2).has_value(); }, 5s)) << fenro_->log();
    card = openedCard(2);
    std::this_thread::sleep_for(300ms);
    screenshot("tray-card-paused.png");
    click((*card)[0] + (*card)[2] - 38, (*card)[1] + 34, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("listening resumed", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    keys = X11TestSession::linesStartingWith(client_, "key press").size();
    stroke(300, 300, 200, 0);
    EXPECT_TRUE(testing::eventually([&] { return chordSince(keys); }, 3s)) << "the stroke runs its rule again\n" << fenro_->log();
}

// Teaching by click from the card's tile: the banner waits at the top of the screen without taking
// the clicks, the click on the editor opens the card beside it with the keyboard, and Escape closes
// the card and gives the keyboard back to the editor.
TEST_F(FenroWithATrayTest, TheTeachTileWaitsForAClickAndTheCardGivesTheKeyboardBack) {
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("control centre opened ", 5s)) << fenro_->log();
    const auto card = openedCard(1);
    ASSERT_TRUE(card);
    std::this_thread::sleep_for(300ms);
    // The teach tile at the card's right, below the statistics.
    click((*card)[0] + (*card)[2] * 3 / 4, (*card)[1] + (*card)[3] - 93, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("click-teach banner shown ", 5s)) << fenro_->log();
    const auto log = fenro_->log();
    int bx = 0, by = 0, bw = 0, bh = 0;
    std::sscanf(log.c_str() + log.find("click-teach banner shown "), "click-teach banner shown x=%d y=%d w=%d h=%d", &bx, &by, &bw, &bh);
    EXPECT_EQ(bw, 420);
    EXPECT_EQ(bh, 52);
    EXPECT_LT(by, 100) << "at the top of the screen";
    std::this_thread::sleep_for(300ms);
    screenshot("click-teach-waiting.png");
    EXPECT_GT(meanBrightness("click-teach-waiting.png", bx + 20, by + 10, bw - 40, bh - 20), 0.1) << "the banner is drawn over the black root";

    // The click on the editor is the one taught: it reaches the editor, and the card opens.
    const auto pressesBefore = buttonLines(client_, leftButton).size();
    click(450, 350, leftButton);
    EXPECT_TRUE(testing::eventually([&] { return buttonLines(client_, leftButton).size() > pressesBefore; }, 3s))
        << "the click reaches the editor below\n" << fenro_->log();
    ASSERT_TRUE(fenro_->waitForLog("click-teach card shown ", 5s)) << fenro_->log();
    const auto shown = fenro_->log();
    int cx = 0, cy = 0, cw = 0, ch = 0;
    char borrowed[8] = {};
    std::sscanf(shown.c_str() + shown.find("click-teach card shown "), "click-teach card shown x=%d y=%d w=%d h=%d borrowed=%3s", &cx, &cy, &cw, &ch,
                borrowed);
    EXPECT_EQ(cw, 440);
    EXPECT_EQ(cx, 450 + 18) << "right of the click";
    EXPECT_EQ(std::string(borrowed), "yes") << "it remembered who had the keyboard";
    std::this_thread::sleep_for(400ms);
    screenshot("click-teach-card.png");
    EXPECT_GT(meanBrightness("click-teach-card.png", cx + 20, cy + 20, cw - 40, 200), 0.1) << "the card is drawn";

    // Escape closes it; the editor has the keyboard again.
    session_->key(*session_->keycodeOf(0xff1b), true);
    session_->key(*session_->keycodeOf(0xff1b), false);
    session_->sync();
    ASSERT_TRUE(fenro_->waitForLog("click-teach panel closed notify", 5s)) << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 3s)) << "the editor is active again";
}

// The settings window opens from the card's panel button, and again from a second start of the
// program, which hands its request to the first.
class FenroSettingsWindowTest : public FenroWithATrayTest {
protected:
    void SetUp() override {
        // A user who finished the quick-start guide: a second start opens the settings.
        if (guideFinished_) {
            platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
            ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
        }
        FenroWithATrayTest::SetUp();
    }
    bool guideFinished_ = true;
    bool settingsWindowShown() const {
        for (const auto& f : fenroWindows())
            if (f[2] == 1020 && f[3] == 680) return true;
        return false;
    }
    // Mapped windows only: a closed one is still in the tree, unmapped.
    std::string mapState() const { return outputOf("xwininfo -name 'Fenro - Preferences'"); }
    bool settingsWindowViewable() const { return settingsWindowShown() && mapState().find("IsViewable") != std::string::npos; }
};

TEST_F(FenroSettingsWindowTest, OpensFromTheCardAndFromASecondStart) {
    const auto icon = trayIcon();
    ASSERT_TRUE(icon) << windowTree() << fenro_->log();
    click((*icon)[0] + (*icon)[2] / 2, (*icon)[1] + (*icon)[3] / 2, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("control centre opened ", 5s)) << fenro_->log();
    const auto card = openedCard(1);
    ASSERT_TRUE(card);
    std::this_thread::sleep_for(300ms);
    // The panel button at the card's bottom left.
    click((*card)[0] + 60, (*card)[1] + (*card)[3] - 33, leftButton);
    ASSERT_TRUE(fenro_->waitForLog("settings window opened", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return settingsWindowViewable(); }, 5s)) << windowTree();
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    {
        const std::string log = fenro_->log();
        for (const char* line : {"settings window opened ", "settings window first painted "}) {
            const auto at = log.find(line);
            std::printf("settings window: %s\n", log.substr(at, log.find('\n', at) - at).c_str());
        }
    }
    std::this_thread::sleep_for(500ms);
    screenshot("settings-from-card.png");

    // Closed with its title bar's close button, then asked for by a second start.
    std::array<int, 4> frame{};
    for (const auto& f : fenroWindows())
        if (f[2] == 1020 && f[3] == 680) frame = f;
    click(frame[0] + frame[2] - 10, frame[1] - 10, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !settingsWindowViewable(); }, 5s)) << mapState();
    auto environment = fenroEnvironment_;
    FenroProcess second(session_->display(), home_.path(), environment);
    const auto code = second.waitForExit(10s);
    ASSERT_TRUE(code) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("reopen request received from another instance", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually([&] { return settingsWindowViewable(); }, 5s)) << mapState() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    screenshot("settings-from-second-start.png");
}

// A new user: the first start opens the walkthrough over the desktop, a second start while it is
// unfinished brings it forward again, and once it was skipped the next start opens nothing.
class FenroNewUserTest : public FenroSettingsWindowTest {
protected:
    void SetUp() override {
        guideFinished_ = false;
        user_ = FenroProcess::User::newUser;
        FenroSettingsWindowTest::SetUp();
    }
    std::optional<std::array<int, 4>> walkthrough() const {
        if (outputOf("xwininfo -name 'Welcome to Fenro'").find("IsViewable") == std::string::npos) return std::nullopt;
        for (const auto& f : fenroWindows())
            if (f[2] == 820 && f[3] == 600) return f;
        return std::nullopt;
    }
};

TEST_F(FenroNewUserTest, TheFirstStartOpensTheWalkthroughAndAStartAfterItWasFinishedDoesNot) {
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    std::this_thread::sleep_for(500ms);
    screenshot("walkthrough-first-start.png");
    EXPECT_GT(meanBrightness("walkthrough-first-start.png", (*frame)[0] + 100, (*frame)[1] + 200, 600, 200), 0.05) << "the window is drawn";

    // A second start before it was finished hands over; the walkthrough is still the one shown.
    {
        FenroProcess second(session_->display(), home_.path(), fenroEnvironment_, FenroProcess::User::newUser);
        ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    }
    ASSERT_TRUE(fenro_->waitForLog("reopen request received from another instance", 5s)) << fenro_->log();
    ASSERT_TRUE(walkthrough()) << windowTree();

    // Skip, at the bottom bar's left end on the welcome step, finishes it and closes the window.
    frame = walkthrough();
    ASSERT_TRUE(frame);
    click((*frame)[0] + 28 + 30, (*frame)[1] + (*frame)[3] - 31, leftButton);
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    {
        platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
        EXPECT_EQ(defaults.boolValue(app::AppState::completedQuickStartGuideKey), std::optional<bool>(true));
        EXPECT_TRUE(defaults.doubleValue("fenro.onboarding.completed_at").has_value());
    }

    // The next start of the program opens nothing over the desktop.
    fenro_.reset();
    ASSERT_NO_FATAL_FAILURE(launchFenro(home_.path(), "xcb"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(walkthrough()) << windowTree();
    EXPECT_FALSE(settingsWindowViewable());
}

// The missions drawn with the real pointer on the walkthrough's stage are recognised there, and
// the finish step's launch-at-login switch writes the autostart entry.
TEST_F(FenroNewUserTest, TheMissionsAreDrawnWithThePointerAndFinishingWritesTheAutostartEntry) {
    std::optional<std::array<int, 4>> frame;
    ASSERT_TRUE(testing::eventually([&] { return (frame = walkthrough()).has_value(); }, 10s)) << windowTree() << fenro_->log();
    const int x0 = (*frame)[0], y0 = (*frame)[1], W = (*frame)[2];
    // The fifth pill: the pill row lies 60 below the window's top, 28 in from its left.
    const auto pills = app::OnboardingFlow::pillFrames(W - 56);
    const auto& pill = pills[4];
    click(x0 + 28 + int(pill.origin.x + pill.size.width / 2), y0 + 60 + int(34 - pill.origin.y - pill.size.height / 2), leftButton);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 5", 5s)) << fenro_->log();
    std::this_thread::sleep_for(400ms);
    // The stage fills the middle of the page; its centre is about (410, 372) in the window.
    const int cx = x0 + 410, cy = y0 + 372;
    const auto draw = [&](std::vector<std::pair<int, int>> corners, unsigned button = leftButton) {
        session_->moveTo(cx + corners[0].first, cy + corners[0].second);
        session_->sync();
        std::this_thread::sleep_for(40ms);
        session_->button(button, true);
        session_->sync();
        for (std::size_t c = 1; c < corners.size(); ++c) {
            const auto [ax, ay] = corners[c - 1];
            const auto [bx, by] = corners[c];
            for (int i = 1; i <= 15; ++i) {
                std::this_thread::sleep_for(8ms);
                session_->moveTo(cx + ax + (bx - ax) * i / 15, cy + ay + (by - ay) * i / 15);
                session_->sync();
            }
        }
        std::this_thread::sleep_for(30ms);
        session_->button(button, false);
        session_->sync();
    };
    // A wrong stroke first: coached, not advanced.
    draw({{-90, 0}, {90, 0}});
    ASSERT_TRUE(fenro_->waitForLog("mission 1 stroke [R] not the mission's", 5s)) << fenro_->log();
    // With the trigger button: the stage is a practice surface, so the program leaves the stroke
    // to the window instead of running its own rule for it.
    draw({{0, 55}, {0, -55}}, rightButton);
    ASSERT_TRUE(fenro_->waitForLog("mission 1 stroke [U] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(1500ms);
    draw({{95, 0}, {-95, 0}});
    ASSERT_TRUE(fenro_->waitForLog("mission 2 stroke [L] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(1500ms);
    draw({{-80, -50}, {60, -50}, {60, 60}});
    ASSERT_TRUE(fenro_->waitForLog("mission 3 stroke [RD] recognized", 5s)) << fenro_->log();
    std::this_thread::sleep_for(300ms);
    screenshot("walkthrough-missions-done.png");

    // On the finish step the first switch has the keyboard: Space turns launch at login on, and
    // Return finishes.
    const auto press = [&](unsigned keysym) {
        const auto code = session_->keycodeOf(keysym);
        ASSERT_TRUE(code);
        session_->key(*code, true);
        session_->key(*code, false);
        session_->sync();
    };
    const fs::path entry = home_.path() / "config" / "autostart" / "fenro.desktop";
    ASSERT_FALSE(fs::exists(entry));
    // Return presses the primary button: on to the finish step.
    ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
    std::this_thread::sleep_for(400ms);
    screenshot("walkthrough-finish.png");
    ASSERT_NO_FATAL_FAILURE(press(0x20));
    ASSERT_TRUE(fenro_->waitForLog("launch at login on", 5s)) << fenro_->log();
    EXPECT_TRUE(fs::exists(entry));
    // Return again finishes.
    ASSERT_NO_FATAL_FAILURE(press(0xff0d));
    ASSERT_TRUE(testing::eventually([&] { return !walkthrough(); }, 5s)) << windowTree() << fenro_->log();
    std::ifstream file(entry);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec="), std::string::npos) << text;
    EXPECT_NE(text.find("fenro"), std::string::npos) << text;
    platform::UserDefaults defaults("fenro", home_.path() / "config" / "fenro");
    EXPECT_EQ(defaults.boolValue(app::AppState::completedQuickStartGuideKey), std::optional<bool>(true));
}

class FenroWithoutATrayTest : public FenroWithATrayTest {
protected:
    void SetUp() override {
        withTray_ = false;
        FenroWithATrayTest::SetUp();
    }
};

TEST_F(FenroWithoutATrayTest, ShowsTheCardInAWindowOfItsOwn) {
    ASSERT_TRUE(fenro_->waitForLog("no system tray", 5s)) << fenro_->log();
    ASSERT_TRUE(testing::eventually(
        [&] {
            for (const auto& f : fenroWindows())
                if (f[2] >= 344 && f[2] <= 440 && f[3] >= 280 && f[3] <= 380) return true;
            return false;
        },
        5s))
        << windowTree();
    std::this_thread::sleep_for(300ms);
    screenshot("no-tray-card-window.png");
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// The window switcher through the real program: its hotkey, its steps, the release of the held
// key, typing into its search and Escape, with XTest key input. openbox runs with a configuration
// that leaves Alt+Tab to the program (the stock one binds it to its own window cycling).
class FenroSwitcherOnXvfbTest : public FenroWithWindowsOnXvfbTest {
protected:
    void SetUp() override {
        const auto rc = home_.path() / "openbox-rc.xml";
        std::ofstream(rc) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                             "<focus><focusNew>yes</focusNew></focus><keyboard></keyboard><mouse></mouse></openbox_config>\n";
        session_ = X11TestSession::start(sessionOptions(rc));
        ASSERT_TRUE(session_);
        for (const auto& [name, x] : {std::pair{"Terminal", 60}, std::pair{"Reader", 420}, std::pair{"Editor", 780}}) {
            windows_.push_back(session_->launchClient(std::string("org.example.") + name, x, 150, 340, 300, name));
        }
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == windows_.back().window; }));
        AppConfig config = AppConfig::makeFactoryDefault();
        config.windowSwitcher.enabled = true;
        fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
        ASSERT_NO_FATAL_FAILURE(startFenro(config, {}, "xcb"));
        alt_ = *session_->keycodeOf(0xffe9);
        tab_ = *session_->keycodeOf(0xff09);
    }
    virtual X11TestSession::Options sessionOptions(const fs::path& openboxConfig) const { return {.openboxConfigFile = openboxConfig.string()}; }
    void tap(unsigned keycode) {
        session_->key(keycode, true);
        session_->sync();
        std::this_thread::sleep_for(15ms);
        session_->key(keycode, false);
        session_->sync();
        std::this_thread::sleep_for(15ms);
    }
    void type(const std::string& text) {
        for (const char c : text) tap(*session_->keycodeOf(static_cast<unsigned>(c)));
    }
    void hold(unsigned keycode, bool down) {
        session_->key(keycode, down);
        session_->sync();
        std::this_thread::sleep_for(20ms);
    }
    // The panel: the program's mapped window named as the switcher's title.
    std::optional<xcb_window_t> panel() {
        xcb_connection_t* c = session_->user();
        const auto atom = [&](const char* name) {
            auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            const auto a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(reply);
            return a;
        };
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* list = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
        std::optional<xcb_window_t> found;
        if (list) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list));
            const int n = xcb_get_property_value_length(list) / 4;
            for (int i = 0; i < n && !found; ++i) {
                auto* name = xcb_get_property_reply(c, xcb_get_property(c, 0, ids[i], atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 64), nullptr);
                if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)), std::size_t(xcb_get_property_value_length(name))) ==
                                "Window Switcher") {
                    found = ids[i];
                }
                free(name);
            }
            free(list);
        }
        return found;
    }
    bool panelShown() {
        if (!panelWindow_) panelWindow_ = panel();
        if (!panelWindow_) return false;
        auto* attributes = xcb_get_window_attributes_reply(session_->user(), xcb_get_window_attributes(session_->user(), *panelWindow_), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
    }
    // The panel's middle point on the root window.
    std::optional<std::pair<int, int>> panelMiddle() {
        if (!panelWindow_) return std::nullopt;
        xcb_connection_t* c = session_->user();
        auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
        if (!g) return std::nullopt;
        const xcb_window_t root = g->root;
        const int w = g->width, h = g->height;
        free(g);
        auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
        if (!t) return std::nullopt;
        const std::pair<int, int> middle{t->dst_x + w / 2, t->dst_y + h / 2};
        free(t);
        return middle;
    }
    void saveScreenshot(const std::string& name) {
        const char* dir = std::getenv("FENRO_SCREENSHOT_DIR");
        if (!dir) return;
        const auto shot = screenshot();
        std::ofstream out(fs::path(dir) / (name + ".ppm"), std::ios::binary);
        out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
        for (const auto p : shot.pixels) out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }
    std::vector<X11TestSession::Client> windows_;
    unsigned alt_ = 0, tab_ = 0;
    std::optional<xcb_window_t> panelWindow_;
};

TEST_F(FenroSwitcherOnXvfbTest, AltTabOpensThePanelTabStepsAndTheReleaseActivatesTheSelection) {
    const auto editor = windows_[2].window, reader = windows_[1].window, terminal = windows_[0].window;
    // A first switch: the window behind the front one.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << "Alt+Tab opens the panel\n" << fenro_->log();
    // On screen: the panel's middle shows its surface, neither the white windows nor the black root.
    const auto middle = panelMiddle();
    ASSERT_TRUE(middle);
    EXPECT_TRUE(testing::eventually([&] {
        const auto p = screenshot().at(middle->first, middle->second);
        return p != 0xFFFFFF && p != 0x000000;
    }, 3s * testing::slowBuildFactor)) << "the panel is drawn";
    saveScreenshot("switcher-open");
    hold(alt_, false);
    ASSERT_TRUE(testing::eventually([&] { return !panelShown(); })) << "the release closes it";
    // (The window manager names no active window for a moment while it moves the focus.)
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session_->activeWindow();
        return active == reader || active == terminal;
    })) << "and activates another window\n" << fenro_->log();
    const auto first = session_->activeWindow();
    // Tab steps: one more step selects the third window of the recency order.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); }));
    tap(tab_);
    std::this_thread::sleep_for(100ms);
    saveScreenshot("switcher-step");
    hold(alt_, false);
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session_->activeWindow();
        return active != first && active != XCB_NONE;
    })) << fenro_->log();
    EXPECT_NE(session_->activeWindow(), editor) << "the second step went past the window the last switch left";
}

TEST_F(FenroSwitcherOnXvfbTest, TypingFiltersByTitleAndReturnActivatesTheMatch) {
    const auto terminal = windows_[0].window;
    // Alt+F turns the session into a search that the release no longer ends.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    tap(*session_->keycodeOf('f'));
    hold(alt_, false);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(panelShown()) << "a search stays open";
    // The search borrows the keyboard: typing waits until the panel has the input focus.
    ASSERT_TRUE(testing::eventually([&] {
        auto* reply = xcb_get_input_focus_reply(session_->user(), xcb_get_input_focus(session_->user()), nullptr);
        const bool ours = reply && panelWindow_ && reply->focus == *panelWindow_;
        free(reply);
        return ours;
    })) << "the panel takes the input focus for its search\n" << fenro_->log();
    // The search field holds the keyboard focus now; no other window was activated.
    EXPECT_NE(session_->activeWindow(), terminal);
    EXPECT_NE(session_->activeWindow(), windows_[1].window);
    type("term");
    std::this_thread::sleep_for(150ms);
    saveScreenshot("switcher-search");
    tap(*session_->keycodeOf(0xff0d));
    ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == terminal; }))
        << "the match is activated (panel shown: " << panelShown() << ", active " << session_->activeWindow() << ", terminal " << terminal << ", reader " << windows_[1].window << ", editor " << windows_[2].window
        << ")\n" << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); }));
}

TEST_F(FenroSwitcherOnXvfbTest, EscapeClosesThePanelWithNothingActivated) {
    const auto editor = windows_[2].window;
    // Closed by Escape while Alt is still held; the release afterwards changes nothing.
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); }));
    tap(*session_->keycodeOf(0xff1b));
    EXPECT_TRUE(testing::eventually([&] { return !panelShown(); })) << "Escape closes the panel";
    hold(alt_, false);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(session_->activeWindow(), editor) << "nothing was activated";
}

// The panel draws the applications' icons as the desktop has them: here the Terminal client's
// desktop entry names a PNG of one colour, found in the user's application folder.
class FenroSwitcherIconsOnXvfbTest : public FenroSwitcherOnXvfbTest {
protected:
    void SetUp() override {
        const fs::path icon = home_.path() / "terminal-icon.png";
        std::vector<std::uint8_t> bytes(64 * 64 * 4);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = 0xFF;
            bytes[i + 1] = 0x00;
            bytes[i + 2] = 0xFF;
            bytes[i + 3] = 0xFF;
        }
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 64;
        image.height = 64;
        image.format = PNG_FORMAT_RGBA;
        ASSERT_TRUE(png_image_write_to_file(&image, icon.c_str(), 0, bytes.data(), 0, nullptr));
        fs::create_directories(home_.path() / "data/applications");
        std::ofstream(home_.path() / "data/applications/org.example.Terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Terminal\nExec=true\nIcon=" << icon.string() << "\n";
        FenroSwitcherOnXvfbTest::SetUp();
    }
    // openbox puts an icon of its own on windows that declare none, which would come first: the
    // fixture window manager leaves the windows as their clients made them.
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.focusFallback = false}; }
};

TEST_F(FenroSwitcherIconsOnXvfbTest, ThePanelShowsTheDesktopEntrysIconAndTheWMHintsIcon) {
    // A client that declares its icon the old way, as xterm does: a WM_HINTS pixmap and mask.
    windows_.push_back(session_->launchClient("org.example.Hinted", 200, 500, 300, 200, "Hinted", {"--hints-icon", "00FFFF"}));
    ASSERT_NE(windows_.back().window, 0u);
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    xcb_connection_t* c = session_->user();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
    ASSERT_TRUE(g);
    const int w = g->width, h = g->height;
    free(g);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
    ASSERT_TRUE(t);
    const int x0 = t->dst_x, y0 = t->dst_y;
    free(t);
    // The icons are read behind the rows, so they appear a moment after the panel.
    // Pixels of the panel near a colour: the magenta of the entry's icon, the cyan of the hints'.
    const auto count = [&](std::uint32_t colour) {
        const auto shot = screenshot();
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot.width, x0 + w); ++x) {
                const auto p = shot.at(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int((p >> (8 * k)) & 0xFF) - int((colour >> (8 * k)) & 0xFF)) < 35;
                n += near;
            }
        }
        return n;
    };
    EXPECT_TRUE(testing::eventually([&] { return count(0xFF00FF) > 100 && count(0x00FFFF) > 100; }, 3s * testing::slowBuildFactor))
        << "magenta " << count(0xFF00FF) << ", cyan " << count(0x00FFFF) << "\n" << fenro_->log();
    saveScreenshot("switcher-icons");
    hold(alt_, false);
}

// The icon theme the desktop names through its settings portal (no settings manager on this
// display, no GTK settings file): the Terminal entry's icon name is in that theme in orange and in
// hicolor in green, and the panel shows the orange one.
class FenroSwitcherThemedIconsOnXvfbTest : public FenroSwitcherOnXvfbTest {
protected:
    void SetUp() override {
        const fs::path icons = home_.path() / "data/icons";
        for (const auto& [theme, rgb] : {std::pair{"Portal", 0xFF8000u}, std::pair{"hicolor", 0x00C000u}}) {
            fs::create_directories(icons / theme / "64x64/apps");
            std::ofstream(icons / theme / "index.theme") << "[Icon Theme]\nName=" << theme << "\nDirectories=64x64/apps\n\n[64x64/apps]\nSize=64\nType=Fixed\n";
            std::vector<std::uint8_t> bytes(64 * 64 * 4);
            for (std::size_t i = 0; i < bytes.size(); i += 4) {
                bytes[i] = rgb >> 16;
                bytes[i + 1] = (rgb >> 8) & 0xFF;
                bytes[i + 2] = rgb & 0xFF;
                bytes[i + 3] = 0xFF;
            }
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = 64;
            image.height = 64;
            image.format = PNG_FORMAT_RGBA;
            const fs::path file = icons / theme / "64x64/apps/fenro-test-terminal.png";
            ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, bytes.data(), 0, nullptr));
        }
        fs::create_directories(home_.path() / "data/applications");
        std::ofstream(home_.path() / "data/applications/org.example.Terminal.desktop")
            << "[Desktop Entry]\nType=Application\nName=Terminal\nExec=true\nIcon=fenro-test-terminal\n";
        bus_ = std::make_unique<testing::PrivateBus>(busFolder_.path());
        ASSERT_FALSE(bus_->address.empty()) << "dbus-daemon is needed (scripts/setup)";
        portal_ = std::make_unique<testing::PortalStandIn>(bus_->address, "Portal");
        ASSERT_TRUE(portal_->ready());
        fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->address;
        FenroSwitcherOnXvfbTest::SetUp();
    }
    // The windows as their clients made them: openbox would give them an icon of its own.
    X11TestSession::Options sessionOptions(const fs::path&) const override { return {.focusFallback = false}; }
    testing::TemporaryDirectory busFolder_;
    std::unique_ptr<testing::PrivateBus> bus_;
    std::unique_ptr<testing::PortalStandIn> portal_;
};

TEST_F(FenroSwitcherThemedIconsOnXvfbTest, ThePanelShowsTheIconOfTheThemeThePortalNames) {
    hold(alt_, true);
    tap(tab_);
    ASSERT_TRUE(testing::eventually([&] { return panelShown(); })) << fenro_->log();
    xcb_connection_t* c = session_->user();
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, *panelWindow_), nullptr);
    ASSERT_TRUE(g);
    const int w = g->width, h = g->height;
    free(g);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *panelWindow_, root, 0, 0), nullptr);
    ASSERT_TRUE(t);
    const int x0 = t->dst_x, y0 = t->dst_y;
    free(t);
    const auto count = [&](std::uint32_t colour) {
        const auto shot = screenshot();
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y0 + h); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot.width, x0 + w); ++x) {
                const auto p = shot.at(x, y);
                bool near = true;
                for (int k = 0; k < 3; ++k) near = near && std::abs(int((p >> (8 * k)) & 0xFF) - int((colour >> (8 * k)) & 0xFF)) < 35;
                n += near;
            }
        }
        return n;
    };
    EXPECT_TRUE(testing::eventually([&] { return count(0xFF8000) > 100; }, 3s * testing::slowBuildFactor))
        << "orange " << count(0xFF8000) << ", green " << count(0x00C000) << "; portal reads " << portal_->reads() << "\n" << fenro_->log();
    EXPECT_LT(count(0x00C000), 20) << "hicolor's icon is not the one shown";
    EXPECT_GE(portal_->reads(), 1);
    saveScreenshot("switcher-portal-theme");
    hold(alt_, false);
}

// From the hotkey press to the panel on screen with 40 windows listed.
TEST_F(FenroSwitcherOnXvfbTest, FromTheHotkeyToThePanelWith40Windows) {
    for (int i = windows_.size(); i < 40; ++i) {
        windows_.push_back(session_->launchClient("org.example.Many" + std::to_string(i % 10), 40 + (i % 8) * 20, 40 + (i % 5) * 20, 300, 200,
                                                  "Window " + std::to_string(i)));
    }
    std::vector<double> samples;
    for (int round = 0; round < 21; ++round) {
        hold(alt_, true);
        session_->key(tab_, true);
        session_->sync();
        const auto start = std::chrono::steady_clock::now();
        // The bound only says that the panel opened at all; the median below is the figure.
        while (!panelShown() && std::chrono::steady_clock::now() - start < 2s * testing::slowBuildFactor) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        session_->key(tab_, false);
        session_->sync();
        ASSERT_LT(ms, 2000 * testing::slowBuildFactor) << "the panel opened\n" << fenro_->log();
        if (round > 0) samples.push_back(ms);
        tap(*session_->keycodeOf(0xff1b));
        hold(alt_, false);
        ASSERT_TRUE(testing::eventually([&] { return !panelShown(); }));
        std::this_thread::sleep_for(50ms);
    }
    std::sort(samples.begin(), samples.end());
    const double median = (samples[9] + samples[10]) / 2;
    std::printf("switcher: hotkey to panel with 40 windows, median of %zu: %.1f ms (min %.1f, max %.1f)\n", samples.size(), median,
                samples.front(), samples.back());
    EXPECT_LT(median, 250) << "far beyond the 60 ms goal";
}

} // namespace
} // namespace morvane

#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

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
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    // A user who finished the quick-start guide: a second start opens the settings.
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
    session_->moveTo(x0, y0);
    session_->button(leftButton, true);
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0, y0 + d), std::this_thread::sleep_for(4ms);
    rest();
    for (int d = 6; d <= width; d += 6) session_->moveTo(x0 + d, y0 + height), std::this_thread::sleep_for(4ms);
    rest();
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0 + width, y0 + height - d), std::this_thread::sleep_for(4ms);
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
    const SQLiteConfigStore store(home / "data" / "fenro" / "settings.sqlite3");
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


// The practice window opened as a person opens it (the Gestures page, a rule card's Demo &
// Practice, Try Drawing): a right-button stroke on its canvas is practice, judged there, and runs
// no rule; the same stroke over the client, with the practice window still open, runs its rule.
TEST_F(FenroOnXvfbTest, AStrokeInThePracticeWindowIsPracticeAndOutsideItRunsItsRule) {
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
    config.profiles = {global};
    startFenro(config, home, "xcb");
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();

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
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    AppConfig config = AppConfig::makeFactoryDefault();
    config.sideButtons.button2Action = ActionModel::shortcut({{KeyModifier::command}, keyW, "W"});
    startFenro(config, home, "xcb");
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();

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

// The switcher page reached through the sidebar and its sub-tab; its preview button opens the
// real switcher panel on the display.
TEST_F(FenroSwitcherOnXvfbTest, ThePreviewButtonOfTheSwitcherPageMapsThePanel) {
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    AppConfig config = AppConfig::makeFactoryDefault();
    config.windowSwitcher.enabled = true;
    ASSERT_NO_FATAL_FAILURE(startFenro(config, home, "xcb"));
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();
    EXPECT_FALSE(panelShown());

    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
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
    std::optional<FenroAccessibleWindows::Found> preview;
    ASSERT_TRUE(testing::eventually([&] { return (preview = windows.find("Preview Switcher Panel", "AXButton")).has_value(); },
                                    5s * testing::slowBuildFactor))
        << "the switcher page is shown\n" << fenro_->log();
    std::this_thread::sleep_for(150ms);
    click(preview->centerX(), preview->centerY(), leftButton);
    EXPECT_TRUE(testing::eventually([&] { return panelShown(); }, 5s * testing::slowBuildFactor))
        << "the preview maps the switcher panel\n" << fenro_->log();
}

// A gesture bound to a snap action from the window snapping page, as a person binds it (the
// sidebar, the action's Set Gesture, a stroke drawn on the locked editor's canvas, Save), snaps
// the client when it is drawn over it.
TEST_F(FenroOnXvfbTest, AGestureBoundOnTheSnapPageSnapsTheClientWindow) {
    fenro_.reset();
    auto bus = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(bus);
    const fs::path home = otherHomes_.emplace_back().path();
    platform::UserDefaults defaults("fenro", home / "config" / "fenro");
    ASSERT_TRUE(defaults.setBool(app::AppState::completedQuickStartGuideKey, true));
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = bus->sessionBusAddress();
    // No window action has a gesture: the first Set Gesture of the table is the maximize row's.
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, keyW, "W"}))};
    config.profiles = {global};
    ASSERT_NO_FATAL_FAILURE(startFenro(config, home, "xcb"));
    FenroProcess second(session_->display(), home, fenroEnvironment_);
    ASSERT_TRUE(second.waitForExit(10s)) << "the second start hands over and ends";
    ASSERT_TRUE(fenro_->waitForLog("settings window first painted", 5s)) << fenro_->log();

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
    session_->moveTo(x0, y0);
    session_->button(leftButton, true);
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0, y0 + d), std::this_thread::sleep_for(4ms);
    rest();
    for (int d = 6; d <= width; d += 6) session_->moveTo(x0 + d, y0 + height), std::this_thread::sleep_for(4ms);
    rest();
    for (int d = 6; d <= height; d += 6) session_->moveTo(x0 + width, y0 + height - d), std::this_thread::sleep_for(4ms);
    session_->button(leftButton, false);
    rest();
    const auto save = wait("Save Gesture", "AXButton");
    ASSERT_TRUE(save);
    click(save->centerX(), save->centerY(), leftButton);
    EXPECT_TRUE(testing::eventually([&] { return !windows.find("Save Gesture", "AXButton"); }, 5s * testing::slowBuildFactor))
        << "the editor closes with the rule saved\n" << fenro_->log();
    const SQLiteConfigStore store(home / "data" / "fenro" / "settings.sqlite3");
    const auto stored = store.load();
    ASSERT_TRUE(stored && *stored);
    const auto& rules = (*stored)->profiles.front().rules;
    const auto made = std::find_if(rules.begin(), rules.end(), [](const GestureRule& r) { return r.pattern == "DRU"; });
    ASSERT_NE(made, rules.end()) << "the rule is stored\n" << fenro_->log();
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
