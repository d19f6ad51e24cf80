// The emergency chords of the real fenro on Xvfb: Ctrl+Alt+Super+P pauses and resumes listening
// and Ctrl+Alt+Super+comma opens the settings, paused or not, and the window in front sees neither.
#include "FenroOnXvfbFixture.hpp"

#include <fmt/format.h>

namespace morvane {
namespace {

using namespace onxvfb;

constexpr unsigned keysymControl = 0xffe3, keysymAlt = 0xffe9, keysymSuper = 0xffeb, keysymP = 0x70, keysymComma = 0x2c;

class EmergencyChordsOnXvfbTest : public FenroOnXvfbTest {
protected:
    // Ctrl+Alt+Super with the key of `keysym`, pressed and let go as a hand does.
    void chord(unsigned keysym, std::chrono::milliseconds held = 40ms) {
        const auto control = session_->keycodeOf(keysymControl), alt = session_->keycodeOf(keysymAlt),
                   super = session_->keycodeOf(keysymSuper), key = session_->keycodeOf(keysym);
        ASSERT_TRUE(control && alt && super && key) << "the layout has the chord's keys";
        for (const unsigned modifier : {*control, *alt, *super}) session_->key(modifier, true);
        session_->sync();
        std::this_thread::sleep_for(30ms);
        session_->key(*key, true);
        session_->sync();
        std::this_thread::sleep_for(held);
        session_->key(*key, false);
        for (const unsigned modifier : {*super, *alt, *control}) session_->key(modifier, false);
        session_->sync();
    }
    std::size_t count(const std::string& text) const {
        const std::string log = fenro_->log();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }
    bool waitForCount(const std::string& text, std::size_t n) {
        return testing::eventually([&] { return count(text) >= n; }, 5s * testing::slowBuildFactor);
    }
    // The editor's presses of the key with `keysym`.
    std::size_t editorPresses(unsigned keysym) const {
        std::size_t n = 0;
        for (const auto& line : X11TestSession::linesStartingWith(client_, "key press ")) {
            if (line.find(fmt::format(" sym=0x{:x} ", keysym)) != std::string::npos) ++n;
        }
        return n;
    }
    // Past the guard that takes a second delivery of one press for the same press.
    static void beyondTheRepeatGuard() { std::this_thread::sleep_for(400ms); }
};

TEST_F(EmergencyChordsOnXvfbTest, ThePauseChordPausesAndResumesAndTheSettingsChordOpensTheSettingsWhilePaused) {
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(waitForCount("listening paused", 1)) << fenro_->log();
    beyondTheRepeatGuard();

    // The tap is down now: the chord still reaches the program, and resumes.
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(waitForCount("listening resumed", 1)) << "the chord resumes what it paused\n" << fenro_->log();
    beyondTheRepeatGuard();

    // Paused again, the settings chord opens the settings.
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(waitForCount("listening paused", 2)) << fenro_->log();
    beyondTheRepeatGuard();
    ASSERT_NO_FATAL_FAILURE(chord(keysymComma));
    EXPECT_TRUE(waitForCount("settings window opened", 1)) << "the settings chord works while paused\n" << fenro_->log();

    // Each press acted once, by one road, and none reached the window in front.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count("emergency shortcut: listening toggled"), 3u) << fenro_->log();
    EXPECT_EQ(count("listening paused"), 2u) << fenro_->log();
    EXPECT_EQ(count("listening resumed"), 1u) << fenro_->log();
    EXPECT_EQ(count("settings window opened"), 1u) << fenro_->log();
    EXPECT_EQ(editorPresses(keysymP), 0u) << allLines(client_);
    EXPECT_EQ(editorPresses(keysymComma), 0u) << allLines(client_);
}

TEST_F(EmergencyChordsOnXvfbTest, AChordAnotherProgramHoldsIsItsAloneAndFenrosAFewSecondsAfterItLetsGo) {
    // Another program binds both chords before Fenro starts.
    fenro_.reset();
    const auto holder = session_->launchClient("org.example.Holder", 760, 600, 300, 100, "Holder", {"--hold-chord", "on"});
    ASSERT_TRUE(X11TestSession::waitForLine(holder, [](const std::string& l) { return l == "chord grab refused=0"; }))
        << allLines(holder);
    ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig&) {}));
    ASSERT_TRUE(waitForCount("another program holds Ctrl+Alt+Super+P / Ctrl+Alt+Super+Comma", 1)) << fenro_->log();

    // The press runs the other program's binding alone.
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(X11TestSession::waitForLine(holder, [](const std::string& l) { return l.rfind("chord press", 0) == 0; }))
        << allLines(holder);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count("emergency shortcut: listening toggled"), 0u) << fenro_->log();

    // It quits: within a few seconds the chords are Fenro's, with no declaration of its own.
    ::kill(holder.pid, SIGTERM);
    ASSERT_TRUE(testing::eventually([&] { return count("every chord is Fenro's again") == 1; }, 8s * testing::slowBuildFactor))
        << fenro_->log();
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(waitForCount("listening paused", 1)) << fenro_->log();
    beyondTheRepeatGuard();
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    ASSERT_TRUE(waitForCount("listening resumed", 1)) << "the chord resumes what it paused\n" << fenro_->log();
    // Said once, though asked for every few seconds while it was held.
    EXPECT_EQ(count("another program holds"), 1u) << fenro_->log();
    EXPECT_EQ(editorPresses(keysymP), 0u) << allLines(client_);
}

TEST_F(EmergencyChordsOnXvfbTest, WithTheShortcutsOffTheChordsAreTheFrontWindowsAndDoNothing) {
    ASSERT_NO_FATAL_FAILURE(startFenro([](AppConfig& config) { config.general.enableGlobalEmergencyShortcuts = false; }));
    ASSERT_NO_FATAL_FAILURE(chord(keysymP));
    beyondTheRepeatGuard();
    ASSERT_NO_FATAL_FAILURE(chord(keysymComma));
    EXPECT_TRUE(testing::eventually([&] { return editorPresses(keysymP) == 1 && editorPresses(keysymComma) == 1; }))
        << "nothing is grabbed\n" << allLines(client_);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count("listening paused"), 0u) << fenro_->log();
    EXPECT_EQ(count("settings window opened"), 0u) << fenro_->log();
}

// The pause chord held down for a second and a half, as a person leaning on it: the server
// repeats the key many times, and only the press toggles, by the tap while listening and by the
// monitor while paused.
TEST_F(EmergencyChordsOnXvfbTest, ThePauseChordHeldForASecondAndAHalfTogglesOnce) {
    ASSERT_NO_FATAL_FAILURE(chord(keysymP, 1500ms));
    ASSERT_TRUE(waitForCount("listening paused", 1)) << fenro_->log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count("emergency shortcut: listening toggled"), 1u) << "the tap heard the repeats\n" << fenro_->log();
    EXPECT_EQ(count("listening resumed"), 0u) << fenro_->log();

    beyondTheRepeatGuard();
    ASSERT_NO_FATAL_FAILURE(chord(keysymP, 1500ms));
    ASSERT_TRUE(waitForCount("listening resumed", 1)) << fenro_->log();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(count("emergency shortcut: listening toggled"), 2u) << "the monitor heard the repeats\n" << fenro_->log();
    EXPECT_EQ(count("listening paused"), 1u) << fenro_->log();
    EXPECT_EQ(editorPresses(keysymP), 0u) << "a repeat reached the window in front\n" << allLines(client_);
}

} // namespace
} // namespace morvane
