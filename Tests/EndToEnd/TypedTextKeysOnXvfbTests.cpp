// The keys the real fenro types a text on, on Xvfb: a character the keyboard layout lacks goes
// out on a keycode lent to it for the moment, one it has on its key. Every character arrives as
// itself, in the first text and in every later one of the same run, also while the person switches
// layouts in the middle of a text, and no keycode stays lent after a text or after the exit.
#include "TypedTextOnXvfb.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace morvane {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;

// Every keycode's first keysym on the server (0: none).
std::map<unsigned, std::uint32_t> serverKeysyms(X11TestSession& session) {
    xcb_connection_t* c = session.user();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    std::map<unsigned, std::uint32_t> syms;
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!reply) return syms;
    const xcb_keysym_t* all = xcb_get_keyboard_mapping_keysyms(reply);
    for (int key = 0; key < count; ++key) {
        std::uint32_t first = 0;
        for (int level = 0; level < reply->keysyms_per_keycode && first == 0; ++level) first = all[key * reply->keysyms_per_keycode + level];
        syms[setup->min_keycode + static_cast<unsigned>(key)] = first;
    }
    std::free(reply);
    return syms;
}

// The keycodes without any symbol now, and of those, what each is mapped to later ("" when all
// are empty still).
std::vector<unsigned> emptyKeycodes(X11TestSession& session) {
    std::vector<unsigned> empty;
    for (const auto& [keycode, sym] : serverKeysyms(session)) {
        if (sym == 0) empty.push_back(keycode);
    }
    return empty;
}
std::string stillLent(X11TestSession& session, const std::vector<unsigned>& empty) {
    const auto now = serverKeysyms(session);
    std::string lent;
    for (const unsigned keycode : empty) {
        if (const std::uint32_t sym = now.at(keycode); sym != 0) lent += " " + std::to_string(keycode) + "→" + std::to_string(sym);
    }
    return lent;
}

// A text the US layout lacks every character of, typed by one running fenro three times over
// (a stroke each, the next once the last has arrived): each time every character arrives as
// itself, the first one too, and once a text is through every keycode it was lent is given back;
// after the exit too.
TEST(TypedTextKeysOnXvfbTest, EveryTextOfARunArrivesAsItselfAndLeavesNoKeycodeLent) {
    const std::u32string texts[] = {
        U"你好，今天我们一起去公园散步，看看那里的花和树，好吗？是的。",
        U"àáâãäåèéêëìíîïòóôõöùúûüýÿñçøæœ",
    };
    for (const std::u32string& text : texts) {
        SCOPED_TRACE(testing::utf8Of(text));
        auto session = X11TestSession::start();
        ASSERT_TRUE(session);
        const std::vector<unsigned> empty = emptyKeycodes(*session);
        ASSERT_GE(empty.size(), 8u);
        testing::TypingFenro typing;
        ASSERT_NO_FATAL_FAILURE(testing::startTypingFenro(*session, testing::utf8Of(text), typing));
        const auto& editor = typing.editor;
        auto& fenro = *typing.fenro;

        std::vector<std::uint32_t> expected;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE("text " + std::to_string(round));
            for (const char32_t c : text) expected.push_back(xkb_utf32_to_keysym(c));
            testing::drawDown(*session, 400, 200);
            std::vector<std::uint32_t> arrived;
            testing::eventually([&] {
                arrived = testing::typedSyms(editor);
                return arrived.size() >= expected.size();
            }, 10s);
            ASSERT_EQ(arrived, expected) << arrived.size() << " of " << expected.size() << " characters arrived\n" << fenro.log();
            EXPECT_TRUE(testing::eventually([&] { return stillLent(*session, empty).empty(); }, 2s))
                << "still lent after the text:" << stillLent(*session, empty);
        }
        // A fourth text, ended by the quit in its middle: what it had lent is given back too.
        testing::drawDown(*session, 400, 200);
        ASSERT_TRUE(testing::eventually([&] { return testing::typedSyms(editor).size() >= expected.size() + 5; }, 10s)) << fenro.log();
        ::kill(fenro.pid(), SIGTERM);
        EXPECT_EQ(fenro.waitForExit(5s), 0) << fenro.log();
        EXPECT_EQ(stillLent(*session, empty), "") << "still lent after the exit";
    }
}

// The fixture the rows read the typed keys with reads a key event with the map the server sent it
// under, as far as a client can know it: it asks for the rows of a key only once a notice told it
// of a change, and the answer may already hold a later change. Here the test holds the server
// grabbed over the changes and the key, so the fixture's question waits until all are done: a key
// changed again behind the event is one it cannot tell, and says so; a key changed only before
// the event, or another key changed behind it, it reads as it was.
TEST(TypedTextKeysOnXvfbTest, TheFixtureReadsAKeyWithTheMapItWasSentUnderOrSaysItCannotKnowIt) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    // From the top, where the program lends them too.
    const std::vector<unsigned> empty = emptyKeycodes(*session);
    const std::vector<unsigned> spare(empty.rbegin(), empty.rend());
    ASSERT_GE(spare.size(), 3u);
    const auto a = session->keycodeOf(XKB_KEY_a);
    ASSERT_TRUE(a);
    const auto editor = session->launchClient("Editor", 100, 100, 800, 500, "Document");
    testing::clickAt(*session, 400, 150);
    ASSERT_TRUE(X11TestSession::waitForLine(editor, [](const std::string& l) { return l == "focus in"; }));
    xcb_connection_t* c = session->user();
    const auto map = [&](unsigned keycode, xcb_keysym_t sym) {
        const xcb_keysym_t syms[2] = {sym, sym};
        xcb_change_keyboard_mapping(c, 1, static_cast<xcb_keycode_t>(keycode), 2, syms);
    };
    const auto pressLine = [&](unsigned keycode) {
        return X11TestSession::waitForLine(editor, [&](const std::string& l) { return l.starts_with("key press code=" + std::to_string(keycode) + " "); });
    };
    struct Case {
        const char* what;
        unsigned keycode;  // the key pressed
        unsigned changed;  // the key mapped anew behind the press, before the fixture may ask
        xcb_keysym_t then; // to this
        std::string sym;   // what the fixture reads
        bool unsure;
    };
    const Case cases[] = {
        {"lent, and emptied behind the press", spare[0], spare[0], 0, "0x0", true},
        {"lent, and another key mapped behind the press", spare[1], *a, XKB_KEY_b, "0xfc", false},
        {"the layout's key, and a lent one mapped behind it", *a, spare[2], XKB_KEY_udiaeresis, "0x61", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        xcb_grab_server(c);
        if (row.keycode != *a) map(row.keycode, XKB_KEY_udiaeresis);
        session->key(row.keycode, true);
        session->key(row.keycode, false);
        map(row.changed, row.then);
        xcb_ungrab_server(c);
        session->sync();
        const auto line = pressLine(row.keycode);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(" sym=" + row.sym + " "), std::string::npos) << *line;
        EXPECT_EQ(line->ends_with(" unsure"), row.unsure) << *line;
        if (row.changed == *a) map(*a, XKB_KEY_a);
        session->sync();
    }
}

// The person switches layouts while a text types, us to de to fr (setxkbmap): the letters the
// layouts have on other keys (y z, a q w m, the digits fr has on shift), the accented letters
// de and fr have and us lacks, and Chinese characters none has all arrive as themselves, before
// each switch, across it and after it.
TEST(TypedTextKeysOnXvfbTest, ALayoutSwitchedInTheMiddleOfATextPutsNoWrongCharacterAfterIt) {
    const std::u32string pattern = U"azyqwm12éàäöüß你好";
    std::u32string text;
    while (text.size() < 300) text += pattern;
    text.resize(300);
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->runTool({"setxkbmap", "-display", session->display(), "us"}));
    testing::TypingFenro typing;
    ASSERT_NO_FATAL_FAILURE(testing::startTypingFenro(*session, testing::utf8Of(text), typing));
    const auto& editor = typing.editor;
    auto& fenro = *typing.fenro;

    testing::drawDown(*session, 400, 200);
    for (const auto& [layout, after] : {std::pair{"de", 60u}, std::pair{"fr", 160u}}) {
        ASSERT_TRUE(testing::eventually([&] { return testing::typedSyms(editor).size() >= after; }, 10s)) << fenro.log();
        ASSERT_TRUE(session->runTool({"setxkbmap", "-display", session->display(), layout}));
    }
    std::vector<std::uint32_t> expected;
    for (const char32_t c : text) expected.push_back(xkb_utf32_to_keysym(c));
    std::vector<testing::TypedKey> arrived;
    testing::eventually([&] {
        arrived = testing::typedKeys(editor);
        return arrived.size() >= expected.size();
    }, 20s);
    // A character whose keycode the switch mapped anew before the fixture could read what it was
    // lent is one no client can tell (it reads the keymap only after the notice of a change):
    // at most one at each switch.
    std::string wrong, unsure;
    int unsureCount = 0;
    for (std::size_t i = 0; i < std::min(arrived.size(), expected.size()); ++i) {
        const std::string place = " " + std::to_string(i) + ":" + std::to_string(arrived[i].sym) + "≠" + std::to_string(expected[i]);
        if (arrived[i].unsure) {
            unsure += place;
            ++unsureCount;
        } else if (arrived[i].sym != expected[i]) wrong += place;
    }
    EXPECT_EQ(arrived.size(), expected.size()) << fenro.log();
    EXPECT_EQ(wrong, "") << "the characters at these places arrived as others\n" << fenro.log();
    EXPECT_LE(unsureCount, 2) << "the fixture could not tell these:" << unsure;
}

// The same text typed twice into mousepad, a real GTK editor, by one running fenro: both times
// the document gets it whole, and no keycode stays lent.
TEST(TypedTextKeysOnXvfbTest, MousepadGetsATextOfCharactersTheLayoutLacksWholeBothTimes) {
    if (std::system("command -v mousepad >/dev/null 2>&1") != 0) GTEST_SKIP() << "mousepad is not installed (scripts/setup --tests installs it)";
    const std::string text = testing::utf8Of(U"你好，今天我们一起去公园散步，看看那里的花和树，好吗？是的。àéîõü");
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    const std::vector<unsigned> empty = emptyKeycodes(*session);
    auto bus = testing::AtSpiTestSession::start(*session, false);
    ASSERT_TRUE(bus);
    testing::TemporaryDirectory home;
    const auto document = home.path() / "document.txt";
    std::ofstream(document).close();
    const auto mousepad = bus->launchApplication({"mousepad", document.string()}, false);
    ASSERT_NE(mousepad.window, 0u);
    ASSERT_NO_FATAL_FAILURE(testing::writeTextRule(home.path(), text));
    testing::FenroProcess fenro(FENRO_BINARY, session->display(), home.path());
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    // Its window's middle, where the text view is: a click there gives it the focus.
    auto* geometry = xcb_get_geometry_reply(session->user(), xcb_get_geometry(session->user(), mousepad.window), nullptr);
    ASSERT_TRUE(geometry);
    auto* place = xcb_translate_coordinates_reply(
        session->user(), xcb_translate_coordinates(session->user(), mousepad.window, geometry->root, 0, 0), nullptr);
    ASSERT_TRUE(place);
    const int x = place->dst_x + geometry->width / 2, y = place->dst_y + geometry->height / 2;
    std::free(place);
    std::free(geometry);
    testing::clickAt(*session, x, y - 60);
    ASSERT_TRUE(testing::eventually([&] { return session->activeWindow() == mousepad.window; }, 5s));

    const auto saved = [&] {
        std::ifstream in(document);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto control = session->keycodeOf(XKB_KEY_Control_L), s = session->keycodeOf(XKB_KEY_s);
    ASSERT_TRUE(control && s);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("text " + std::to_string(round));
        testing::drawDown(*session, x, y - 60);
        // Every character of the text is lent a keycode: the text is through once they are all
        // given back. Then saved (Ctrl+S).
        ASSERT_TRUE(testing::eventually([&] { return !stillLent(*session, empty).empty(); }, 10s)) << fenro.log();
        EXPECT_TRUE(testing::eventually([&] { return stillLent(*session, empty).empty(); }, 10s))
            << "still lent after the text:" << stillLent(*session, empty);
        session->key(*control, true);
        session->key(*s, true);
        session->key(*s, false);
        session->key(*control, false);
        session->sync();
        std::string expected;
        for (int i = 0; i < round; ++i) expected += text;
        EXPECT_TRUE(testing::eventually([&] { return saved() == expected; }, 10s)) << saved() << "\n" << fenro.log();
    }
}

} // namespace
} // namespace morvane
