// The real program quitting while something of its own is under way: a text rule typing into the
// window in front, a watch of the open menus after a click. Nothing it pressed outlives it, and it
// ends cleanly, saying why it quit (or, asked to end by a signal that ends a program abnormally,
// by that signal).
#include "FenroOnXvfbFixture.hpp"

#include "Support/ChildProcess.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <xkbcommon/xkbcommon.h>

namespace morvane::onxvfb {
namespace {

std::string describeStatus(const std::optional<int>& status) {
    if (!status) return "did not end";
    if (WIFSIGNALED(*status)) return "ended by signal " + std::to_string(WTERMSIG(*status));
    return "exit status " + std::to_string(WEXITSTATUS(*status));
}

bool endedWithStatusZero(const std::optional<int>& status) { return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0; }

class QuitOnXvfbTest : public FenroOnXvfbTest {
protected:
    // The program started afresh over the editor with `rule` for a stroke to the right.
    void startWith(ActionModel action) {
        fenro_.reset();
        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = {strokeRule("R", std::move(action))};
        config.profiles = {global};
        ASSERT_NO_FATAL_FAILURE(startFenro(config, otherHomes_.emplace_back().path()));
    }
};

// SIGTERM (a logout, a session's end) a moment after a text rule's first letter reached the
// window: the text stops between two characters and the program ends with status 0, with no key
// of the text left down at the server, where the server's autorepeat would type it on into the
// window in front. The log says why the program quit and how far the text got.
TEST_F(QuitOnXvfbTest, ASigtermWhileATextTypesLeavesNoKeyDown) {
    const std::string text = "the quick brown fox jumps over the lazy dog, and then over the lazy dog once more";
    int stoppedEarly = 0;
    for (const int gap : {0, 3, 7, 12, 20, 30, 45, 58}) {
        const std::string when = std::to_string(gap) + " ms after the first letter";
        ASSERT_NO_FATAL_FAILURE(startWith(ActionModel::typeText(text)));
        const auto before = X11TestSession::linesStartingWith(client_, "key press ").size();
        stroke(300, 300, 220, 0);
        ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press ").size() > before; }, 5s))
            << "the text never reached the window, " << when << "\n" << fenro_->log();
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        ASSERT_EQ(testing::signalProgram(fenro_->pid(), SIGTERM), 0);
        const auto status = fenro_->waitForExit(10s);
        EXPECT_TRUE(endedWithStatusZero(status)) << describeStatus(status) << ", " << when << "\n" << fenro_->log();
        const auto held = session_->keysHeld();
        EXPECT_TRUE(held.empty()) << held.size() << " keys left down (the first keycode " << (held.empty() ? 0 : held[0]) << "), " << when;
        const auto log = fenro_->log();
        EXPECT_NE(log.find("quitting: received signal 15 (SIGTERM) from process"), std::string::npos) << when << "\n" << log;
        EXPECT_NE(log.find("application is about to quit: received signal 15 (SIGTERM)"), std::string::npos) << when << "\n" << log;
        stoppedEarly += log.find("typed text given up: the program is quitting") != std::string::npos;
        // Nothing more reaches the window once the program has gone (a key left down would repeat).
        const auto typed = X11TestSession::linesStartingWith(client_, "key press ").size();
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press ").size(), typed) << "keys kept coming after the exit, " << when;
    }
    // The text is 81 characters, typed over about a second: every quit came in the middle of it.
    EXPECT_EQ(stoppedEarly, 8);
}

// The same quit while a text of letters the layout lacks types: every keycode lent to one of them
// is back to nothing when the program has gone, or the server would type that letter for the key
// from then on, in every program.
TEST_F(QuitOnXvfbTest, ASigtermWhileATextOfLettersTheLayoutLacksTypesLeavesNoKeycodeLent) {
    const std::u32string letters = U"αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ";
    const std::string text = "αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ";
    for (const int gap : {0, 20}) {
        const std::string when = std::to_string(gap) + " ms after the first letter";
        ASSERT_NO_FATAL_FAILURE(startWith(ActionModel::typeText(text)));
        const auto before = X11TestSession::linesStartingWith(client_, "key press ").size();
        stroke(300, 300, 220, 0);
        ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press ").size() > before; }, 5s))
            << "the text never reached the window, " << when << "\n" << fenro_->log();
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        ASSERT_EQ(testing::signalProgram(fenro_->pid(), SIGTERM), 0);
        const auto status = fenro_->waitForExit(10s);
        EXPECT_TRUE(endedWithStatusZero(status)) << describeStatus(status) << ", " << when << "\n" << fenro_->log();
        for (const char32_t c : letters) {
            const auto keycode = session_->keycodeOf(xkb_utf32_to_keysym(c));
            EXPECT_FALSE(keycode.has_value()) << "keycode " << keycode.value_or(0) << " still types U+" << std::hex << static_cast<unsigned>(c)
                                              << std::dec << ", " << when;
        }
    }
}

// A signal that ends the program while a text rule types or a shortcut rule's keys are down:
// SIGQUIT (Ctrl+\ in the terminal that runs it) quits as SIGTERM does and then ends the program as
// SIGQUIT does; a fatal signal lets go from the crash guard's handler, which then reports it and
// ends the program by it. Either way no key of its own is left down at the server, where the
// server's autorepeat would type it into the window in front, or hold Control over the person's
// next key.
TEST_F(QuitOnXvfbTest, ASignalThatEndsTheProgramLetsGoOfItsKeysFirst) {
    // No core file of the program's left in the folder the row runs in.
    rlimit cores{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &cores), 0);
    const rlimit none{0, cores.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &none), 0);
    const std::string text = "the quick brown fox jumps over the lazy dog, and then over the lazy dog once more";
    // Letters the layout lacks: each is typed through a keycode lent to it for the moment.
    const std::u32string greek = U"αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ";
    enum class Rule { text, greek, shortcut };
    struct Case {
        int signal;
        Rule rule;
        int gap;
    };
    const Case cases[] = {{SIGQUIT, Rule::text, 0},      {SIGQUIT, Rule::text, 25}, {SIGQUIT, Rule::shortcut, 0},
                          {SIGSEGV, Rule::text, 0},      {SIGSEGV, Rule::text, 25}, {SIGSEGV, Rule::shortcut, 0},
                          {SIGSEGV, Rule::greek, 10},    {SIGABRT, Rule::text, 12}, {SIGABRT, Rule::shortcut, 0}};
    for (const Case& c : cases) {
        const char* what = c.rule == Rule::text ? ", a text typing, " : c.rule == Rule::greek ? ", a Greek text typing, " : ", a shortcut's keys down, ";
        const std::string when = std::string(strsignal(c.signal)) + what + std::to_string(c.gap) + " ms after its first key";
        ASSERT_NO_FATAL_FAILURE(startWith(c.rule == Rule::shortcut ? ActionModel::shortcut({{KeyModifier::command}, keyW, "W"})
                                          : c.rule == Rule::greek  ? ActionModel::typeText("αβγδεζηθικλμνξοπρστυφχψωάέήίόύώ")
                                                                   : ActionModel::typeText(text)));
        const auto before = X11TestSession::linesStartingWith(client_, "key press ").size();
        stroke(300, 300, 220, 0);
        ASSERT_TRUE(testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press ").size() > before; }, 5s))
            << "no key reached the window, " << when << "\n" << fenro_->log();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.gap));
        ASSERT_EQ(testing::signalProgram(fenro_->pid(), c.signal), 0);
        const auto status = fenro_->waitForExit(20s);
        ASSERT_TRUE(status) << "did not end, " << when << "\n" << fenro_->log();
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << describeStatus(status) << ", " << when << "\n" << fenro_->log();
        const auto held = session_->keysHeld();
        EXPECT_TRUE(held.empty()) << held.size() << " keys left down (the first keycode " << (held.empty() ? 0 : held[0]) << "), " << when;
        for (const char32_t letter : c.rule == Rule::greek ? greek : std::u32string()) {
            const auto keycode = session_->keycodeOf(xkb_utf32_to_keysym(letter));
            EXPECT_FALSE(keycode.has_value()) << "keycode " << keycode.value_or(0) << " still types U+" << std::hex << static_cast<unsigned>(letter)
                                              << std::dec << ", " << when;
        }
        const auto log = fenro_->log();
        if (c.signal == SIGQUIT) {
            EXPECT_NE(log.find("application is about to quit: received signal 3 (SIGQUIT)"), std::string::npos) << when << "\n" << log;
        } else {
            EXPECT_NE(log.find("[FENRO FATAL POSIX SIGNAL] sig=" + std::to_string(c.signal)), std::string::npos) << when << "\n" << log;
        }
        // A sanitizer's build finds nothing amiss in the handler's work either.
        EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << when << "\n" << log;
        const auto typed = X11TestSession::linesStartingWith(client_, "key press ").size();
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(X11TestSession::linesStartingWith(client_, "key press ").size(), typed) << "keys kept coming after the exit, " << when;
    }
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &cores), 0);
}

// A quit soon after a click, while the watch of the other programs' open menus runs (it looks for
// a second and a half after every press): the watch's worker still waits between two looks as the
// program ends. The exit destroys nothing that worker waits on; in a sanitizer's build a report
// would end the program with another status.
TEST_F(QuitOnXvfbTest, AQuitWhileTheMenuWatchRunsEndsCleanly) {
    for (const int gap : {0, 30, 120, 400}) {
        const std::string when = std::to_string(gap) + " ms after the click";
        ASSERT_NO_FATAL_FAILURE(startWith(ActionModel::shortcut({{KeyModifier::command}, keyW, "W"})));
        click(350, 300, leftButton);
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        ASSERT_EQ(testing::signalProgram(fenro_->pid(), SIGTERM), 0);
        const auto status = fenro_->waitForExit(20s);
        EXPECT_TRUE(endedWithStatusZero(status)) << describeStatus(status) << ", " << when << "\n" << fenro_->log();
        EXPECT_EQ(fenro_->log().find("ThreadSanitizer"), std::string::npos) << when << "\n" << fenro_->log();
    }
}

} // namespace
} // namespace morvane::onxvfb
