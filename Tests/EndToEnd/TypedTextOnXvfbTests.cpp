// The real fenro types a text rule into another application's window on Xvfb: characters the
// keyboard layout lacks, what becomes of a text stopped by Ctrl+Z and continued elsewhere, of one
// whose window loses the focus while it types, and of one typed while the person holds a modifier.
#include "TypedTextOnXvfb.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::clickAt;
using testing::drawDown;
using testing::typedSyms;
using testing::writeTextRule;
using testing::X11TestSession;
using namespace std::chrono_literals;

// fenro with a rule that types `text`, started once the window at (x, y) has the focus from a
// click there, and the stroke drawn just below that point.
struct TextRun {
    testing::TemporaryDirectory home;
    std::unique_ptr<testing::FenroProcess> fenro;
};
void startTyping(TextRun& run, X11TestSession& session, const std::string& text, xcb_window_t window, int x, int y) {
    ASSERT_NO_FATAL_FAILURE(writeTextRule(run.home.path(), text));
    run.fenro = std::make_unique<testing::FenroProcess>(FENRO_BINARY, session.display(), run.home.path());
    ASSERT_TRUE(run.fenro->waitForLog("listening=true")) << run.fenro->log();
    clickAt(session, x, y);
    ASSERT_TRUE(testing::eventually([&] { return session.activeWindow() == window; })) << run.fenro->log();
    drawDown(session, x, y + 50);
}

void quit(testing::FenroProcess& fenro) {
    ::kill(fenro.pid(), SIGTERM);
    EXPECT_EQ(fenro.waitForExit(5s), 0) << fenro.log();
}

// The presses the window got of the key with `keysym`, by the modifier state each came with.
std::vector<std::uint32_t> pressStates(const X11TestSession::Client& client, std::uint32_t keysym) {
    std::vector<std::uint32_t> states;
    for (const auto& line : X11TestSession::linesStartingWith(client, "key press ")) {
        const auto sym = line.find(" sym=0x");
        const auto state = line.find(" state=0x");
        if (sym == std::string::npos || state == std::string::npos) continue;
        if (std::stoul(line.substr(sym + 7), nullptr, 16) == keysym) states.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(state + 9), nullptr, 16)));
    }
    return states;
}

// How many characters of the text went out, as the log says where the focus stopped it.
std::optional<std::size_t> typedWhenStopped(const std::string& log, std::size_t total) {
    const std::string tail = " of " + std::to_string(total) + " characters typed)";
    const auto end = log.find(tail);
    if (end == std::string::npos) return std::nullopt;
    const auto begin = log.rfind('(', end);
    if (begin == std::string::npos) return std::nullopt;
    return std::stoul(log.substr(begin + 1, end - begin - 1));
}

char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// A Chinese sentence and Greek words: more different characters the US layout lacks than Xvfb
// leaves spare keycodes for (18), some of them again; among them one no key can type. Every
// other character arrives, in order, and the action says how many went out.
TEST(TypedTextOnXvfbTest, ATextOfCharactersTheLayoutLacksArrivesWholeAndWhatNoKeyTypesIsSaid) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto editor = session->launchClient("Editor", 100, 100, 800, 500, "Document");
    const std::u32string typeable = U"他说今天的天气很好，我们一起去公园散步吧，大家都很开心。 Ελληνικά: αβγδεζηθικλμνξ";
    std::u32string text = typeable;
    text.insert(28, 1, U'\uFFFF');
    const std::string utf8 = testing::utf8Of(text);
    testing::TemporaryDirectory home;
    ASSERT_NO_FATAL_FAILURE(writeTextRule(home.path(), utf8));
    testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path());
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    clickAt(*session, 400, 150);
    ASSERT_TRUE(X11TestSession::waitForLine(editor, [](const std::string& l) { return l == "focus in"; }));

    drawDown(*session, 400, 200);
    std::vector<std::uint32_t> expected;
    for (const char32_t c : typeable) expected.push_back(xkb_utf32_to_keysym(c));
    std::vector<std::uint32_t> arrived;
    testing::eventually([&] {
        arrived = typedSyms(editor);
        return arrived.size() >= expected.size();
    }, 10s);
    EXPECT_EQ(arrived, expected) << arrived.size() << " of " << expected.size() << " characters arrived\n" << fenro.log();
    EXPECT_TRUE(fenro.waitForLog("typed text: " + std::to_string(typeable.size()) + " of " + std::to_string(text.size()) +
                                 " characters typed; the keyboard cannot type the other 1"))
        << fenro.log();
}

// Ctrl+Z while a text types into one window of a program, then the person clicks another window
// of the same program (the terminal where they type `fg`), or the text's window closes and the
// window manager gives the focus to the other, and the program is continued: the rest is given up,
// none of it reaching that window, and the log says so. The notices of the stop's while are still
// to be read at the continue: the window is asked of the server itself.
TEST(TypedTextOnXvfbTest, AfterCtrlZTheRestOfATextGoesOnlyIntoTheWindowItWasTypingInto) {
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "the text's window closes during the stop" : "the person clicks another window during the stop");
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        auto first = session->launchClient("Editor", 100, 100, 500, 400, "First");
        auto second = session->launchClient("Editor", 700, 100, 500, 400, "Second");
        testing::TemporaryDirectory home;
        ASSERT_NO_FATAL_FAILURE(writeTextRule(home.path(), std::string(200, 'x')));
        testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path());
        ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
        clickAt(*session, 300, 150);
        ASSERT_TRUE(X11TestSession::waitForLine(first, [](const std::string& l) { return l == "focus in"; }));

        drawDown(*session, 300, 200);
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(first).size() >= 10; }, 5s)) << fenro.log();
        ::kill(fenro.pid(), SIGTSTP);
        ASSERT_TRUE(testing::eventually([&] { return processState(fenro.pid()) == 'T'; }, 10s)) << fenro.log();
        const auto typedBeforeTheStop = typedSyms(first).size();
        ASSERT_LT(typedBeforeTheStop, 200u) << "the text was through before the stop";
        if (closes) {
            session->closeWindow(first.window);
        } else {
            clickAt(*session, 900, 150);
        }
        ASSERT_TRUE(X11TestSession::waitForLine(second, [](const std::string& l) { return l == "focus in"; }));
        ASSERT_TRUE(testing::eventually([&] { return session->activeWindow() == second.window; })) << fenro.log();
        ::kill(fenro.pid(), SIGCONT);
        EXPECT_TRUE(fenro.waitForLog("typed text given up at the continue")) << fenro.log();
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(typedSyms(second).empty()) << typedSyms(second).size() << " characters of the text reached the other window";
        EXPECT_LE(typedSyms(first).size(), typedBeforeTheStop + 1);
        ::kill(fenro.pid(), SIGTERM);
        EXPECT_EQ(fenro.waitForExit(5s), 0) << fenro.log();
    }
}

// Another window comes in front while a text of 300 characters types (about 3 s): the person
// clicks into it, a new window takes the focus, or the text's own window closes. The text stops
// between two characters, the other window gets none of the rest (at most the one already on its
// way as the focus moved), and the action fails saying how much was typed.
TEST(TypedTextOnXvfbTest, ATextStopsTheMomentTheFocusLeavesItsWindowAndSaysHowMuchWasTyped) {
    enum class Change { clickIntoAnother, newWindowTakesTheFocus, ownWindowCloses };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"the person clicks into another window", Change::clickIntoAnother},
        {"a new window takes the focus", Change::newWindowTakesTheFocus},
        {"the text's own window closes", Change::ownWindowCloses},
    };
    constexpr std::size_t total = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        auto first = session->launchClient("Editor", 100, 100, 500, 400, "First");
        X11TestSession::Client other;
        if (c.change != Change::newWindowTakesTheFocus) other = session->launchClient("Editor", 700, 100, 500, 400, "Other");
        TextRun run;
        ASSERT_NO_FATAL_FAILURE(startTyping(run, *session, std::string(total, 'x'), first.window, 300, 150));
        auto& fenro = *run.fenro;
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(first).size() >= 40; }, 10s)) << fenro.log();
        switch (c.change) {
        case Change::clickIntoAnother: clickAt(*session, 900, 150); break;
        case Change::newWindowTakesTheFocus: other = session->launchClient("Editor", 700, 100, 500, 400, "Other"); break;
        case Change::ownWindowCloses: session->closeWindow(first.window); break;
        }
        ASSERT_TRUE(testing::eventually([&] { return session->activeWindow() == other.window; }, 5s)) << fenro.log();
        const auto typedWhenTheFocusMoved = typedSyms(first).size();
        ASSERT_LT(typedWhenTheFocusMoved, total) << "the text was through before the focus moved";

        // Until the rest of the text would have arrived, had it gone on.
        testing::eventually([&] { return typedSyms(first).size() + typedSyms(other).size() >= total; }, 4s);
        EXPECT_LE(typedSyms(other).size(), 1u) << typedSyms(other).size() << " characters of the text reached the other window";
        EXPECT_LE(typedSyms(first).size(), typedWhenTheFocusMoved + 1);
        ASSERT_TRUE(fenro.waitForLog("typed text stopped: the focus left its window")) << fenro.log();
        const auto typed = typedWhenStopped(fenro.log(), total);
        ASSERT_TRUE(typed) << fenro.log();
        EXPECT_EQ(typedSyms(first).size() + typedSyms(other).size(), *typed) << "the count said is what went out";
        // The action fails (its log line keeps a typed text's words out, and gives their length).
        EXPECT_TRUE(fenro.waitForLog("动作失败 action=typeText(length=300)")) << fenro.log();
        quit(fenro);
    }
}

// A terminal that comes in front while a text types would run the rest line by line: a text of
// 150 letters, then `; touch FILE` and a new line, with an xterm coming in front 0.6 s in.
TEST(TypedTextOnXvfbTest, TheRestOfATextNeverRunsInATerminalThatCameInFront) {
    if (!platform::ProcessRunner::which("xterm")) GTEST_SKIP() << "xterm is not installed";
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto editor = session->launchClient("Editor", 100, 100, 500, 400, "Document");
    TextRun run;
    const fs::path made = run.home.path() / "made-by-the-text";
    ASSERT_NO_FATAL_FAILURE(startTyping(run, *session, std::string(150, 'a') + "; touch " + made.string() + "\n", editor.window, 300, 150));
    auto& fenro = *run.fenro;
    ASSERT_TRUE(testing::eventually([&] { return !typedSyms(editor).empty(); }, 10s)) << fenro.log();
    std::this_thread::sleep_for(600ms);
    ASSERT_NE(session->launchProgram({"xterm", "-geometry", "80x24+700+100", "-e", "sh"}), 0);
    ASSERT_TRUE(testing::eventually([&] {
        const auto active = session->activeWindow();
        return active != 0 && active != editor.window;
    }, 10s)) << fenro.log();
    ASSERT_LT(typedSyms(editor).size(), 150u) << "the text was through its letters before the terminal came";
    // Long enough for the rest to have been typed and run.
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(fs::exists(made)) << "the rest of the text ran in the terminal";
    EXPECT_TRUE(fenro.waitForLog("typed text stopped: the focus left its window")) << fenro.log();
    quit(fenro);
}

// The modifier bits a person holds: Shift, Control, Alt (Mod1), Super (Mod4).
constexpr std::uint32_t heldModifierBits = 0x1 | 0x4 | 0x8 | 0x40;

// A person who holds Control (or Shift) while a text of 300 letters types: the letters reach the
// window without it, none is lost, and the person's own key pressed meanwhile comes with it.
TEST(TypedTextOnXvfbTest, AModifierThePersonHoldsIsLeftOutOfTheTextsCharactersAndStaysTheirs) {
    const struct {
        const char* what;
        unsigned keysym;
        std::uint32_t bit;
        unsigned ownKeysym; // what the person's own key types with it
    } cases[] = {
        {"Control", XKB_KEY_Control_L, 0x4, XKB_KEY_z},
        {"Shift", XKB_KEY_Shift_L, 0x1, XKB_KEY_Z},
    };
    constexpr std::size_t total = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        auto editor = session->launchClient("Editor", 100, 100, 800, 500, "Document");
        const auto modifier = session->keycodeOf(c.keysym), own = session->keycodeOf(XKB_KEY_z);
        ASSERT_TRUE(modifier && own);
        TextRun run;
        ASSERT_NO_FATAL_FAILURE(startTyping(run, *session, std::string(total, 'x'), editor.window, 400, 150));
        auto& fenro = *run.fenro;
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= 30; }, 10s)) << fenro.log();
        session->key(*modifier, true);
        session->sync();
        const auto before = typedSyms(editor).size();
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= before + 100; }, 10s)) << fenro.log();
        // The person's own key, while they hold the modifier and the text types.
        session->key(*own, true);
        session->key(*own, false);
        session->sync();
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= before + 130; }, 10s)) << fenro.log();
        session->key(*modifier, false);
        session->sync();
        ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= total + 1; }, 10s))
            << typedSyms(editor).size() << " characters arrived\n" << fenro.log();
        std::this_thread::sleep_for(300ms);
        const auto states = pressStates(editor, XKB_KEY_x);
        EXPECT_EQ(states.size(), total) << "a character was lost, or came as another";
        const auto withHeld = std::ranges::count_if(states, [](std::uint32_t state) { return (state & heldModifierBits) != 0; });
        EXPECT_EQ(withHeld, 0) << withHeld << " of the letters came with a held modifier";
        const auto ownPresses = pressStates(editor, c.ownKeysym);
        ASSERT_EQ(ownPresses.size(), 1u);
        EXPECT_EQ(ownPresses[0] & heldModifierBits, c.bit) << "the person's own key came without the modifier they hold";
        EXPECT_TRUE(session->keysHeld().empty()) << "a key stayed down after the person let go";
        quit(fenro);
    }
}

// The pause chord pressed while a text types: gestures pause, the text goes on, and every letter
// reaches the window, none with the chord's modifiers.
TEST(TypedTextOnXvfbTest, ThePauseChordDuringATextPausesGesturesAndTheTextArrivesWhole) {
    constexpr std::size_t total = 300;
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    auto editor = session->launchClient("Editor", 100, 100, 800, 500, "Document");
    const auto control = session->keycodeOf(XKB_KEY_Control_L), alt = session->keycodeOf(XKB_KEY_Alt_L),
               super = session->keycodeOf(XKB_KEY_Super_L), p = session->keycodeOf(XKB_KEY_p);
    ASSERT_TRUE(control && alt && super && p);
    TextRun run;
    ASSERT_NO_FATAL_FAILURE(startTyping(run, *session, std::string(total, 'x'), editor.window, 400, 150));
    auto& fenro = *run.fenro;
    ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= 40; }, 10s)) << fenro.log();
    for (const unsigned modifier : {*control, *alt, *super}) session->key(modifier, true);
    session->sync();
    std::this_thread::sleep_for(30ms);
    session->key(*p, true);
    session->sync();
    std::this_thread::sleep_for(100ms);
    session->key(*p, false);
    for (const unsigned modifier : {*super, *alt, *control}) session->key(modifier, false);
    session->sync();
    ASSERT_TRUE(fenro.waitForLog("listening paused")) << fenro.log();
    ASSERT_TRUE(testing::eventually([&] { return typedSyms(editor).size() >= total; }, 10s))
        << typedSyms(editor).size() << " characters arrived\n" << fenro.log();
    std::this_thread::sleep_for(300ms);
    const auto states = pressStates(editor, XKB_KEY_x);
    EXPECT_EQ(states.size(), total) << "letters were lost";
    const auto withHeld = std::ranges::count_if(states, [](std::uint32_t state) { return (state & heldModifierBits) != 0; });
    EXPECT_EQ(withHeld, 0) << withHeld << " of the letters came with the chord's modifiers";
    EXPECT_TRUE(pressStates(editor, XKB_KEY_p).empty()) << "the chord reached the window";
    EXPECT_TRUE(session->keysHeld().empty()) << "a key stayed down after the person let go";
    quit(fenro);
}

} // namespace
} // namespace morvane
