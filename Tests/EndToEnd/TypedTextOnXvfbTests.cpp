// The real fenro types a text rule into another application's window on Xvfb: characters the
// keyboard layout lacks, and what becomes of a text stopped by Ctrl+Z and continued elsewhere.
#include "TypedTextOnXvfb.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace morvane {
namespace {

using testing::clickAt;
using testing::drawDown;
using testing::typedSyms;
using testing::writeTextRule;
using testing::X11TestSession;
using namespace std::chrono_literals;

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
// of the same program (the terminal where they type `fg`) and continues it: the rest is given up,
// none of it reaching that window, and the log says so.
TEST(TypedTextOnXvfbTest, AfterCtrlZTheRestOfATextGoesOnlyIntoTheWindowItWasTypingInto) {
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
    clickAt(*session, 900, 150);
    ASSERT_TRUE(X11TestSession::waitForLine(second, [](const std::string& l) { return l == "focus in"; }));
    // The window manager names the window in front a moment after it gave it the focus.
    ASSERT_TRUE(testing::eventually([&] { return session->activeWindow() == second.window; }, 5s));
    ::kill(fenro.pid(), SIGCONT);
    EXPECT_TRUE(fenro.waitForLog("typed text given up at the continue")) << fenro.log();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(typedSyms(second).empty()) << typedSyms(second).size() << " characters of the text reached the other window";
    EXPECT_LE(typedSyms(first).size(), typedBeforeTheStop + 1);
    ::kill(fenro.pid(), SIGTERM);
    EXPECT_EQ(fenro.waitForExit(5s), 0) << fenro.log();
}

} // namespace
} // namespace morvane
