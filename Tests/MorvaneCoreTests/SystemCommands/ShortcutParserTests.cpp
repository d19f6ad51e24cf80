/*
 * Checks that ShortcutParser turns written key combinations into modifiers, a key code and display
 * text, and that it refuses text which is no single chord. The tests run in tables: a loop feeds
 * every row to one parser function and attaches the row's text to a failure. Later tests cover the
 * way back from display text to chord, the guess whether a text looks like a shortcut, and titles
 * with a shortcut inside. The desktop variants come last; they use the same kind of table but
 * expect Ctrl to become the stored Command. No state is shared between the tests.
 */
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

using M = KeyModifier;

struct Parsed {
    std::vector<KeyModifier> modifiers;
    std::uint16_t keyCode;
    std::string display;
};

// Flattens a parse result to the three fields the table compares. A refusal comes through as
// nullopt, so a caller must test the result before reading it.
std::optional<Parsed> parsed(const std::string& text) {
    const auto r = ShortcutParser::parse(text);
    if (!r) return std::nullopt;
    return Parsed{r->shortcut.modifiers, r->shortcut.keyCode, r->shortcut.keyDisplay};
}

TEST(ShortcutParserTest, ReadsTheNotationsPeopleAndProgramsWrite) {
    struct Case {
        std::string text;
        std::vector<KeyModifier> modifiers;
        std::uint16_t keyCode;
        std::string display;
    };
    // Modifiers are compared as ordered lists. A shifted symbol adds shift to the key it sits on:
    // "=" and "+" are both 24, so "cmd + =" has no shift while "⌘+" has. "?" and "_" then show as
    // "/" and "-", but "+" keeps its own sign. A lone letter gets Command ("c"), whereas "shift a"
    // and "F13" gain nothing.
    const std::vector<Case> cases{
        {"Ctrl+Shift+A", {M::control, M::shift}, 0, "A"},
        {"⌘⇧F", {M::command, M::shift}, 3, "F"},
        {"cmd + =", {M::command}, 24, "="},
        {"⌘+", {M::command, M::shift}, 24, "+"},
        {"Cmd+?", {M::command, M::shift}, 44, "/"},
        {"^C", {M::control}, 8, "C"},
        {"Option Page Up", {M::option}, 116, "⇞"},
        {"c", {M::command}, 8, "C"},
        {"F13", {}, 105, "F13"},
        {"cmd++", {M::command, M::shift}, 24, "+"},
        {"Ctrl＋K", {M::control}, 40, "K"},
        {"Ctrl Shift A", {M::control, M::shift}, 0, "A"},
        {"ctrl+_", {M::control, M::shift}, 27, "-"},
        {"cmd fnf1", {M::command, M::fn}, 122, "F1"},
        {"page up", {}, 116, "⇞"},
        {"shift page down", {M::shift}, 121, "⇟"},
        {"shift a", {M::shift}, 0, "A"},
        {"⌘Page Up", {M::command}, 116, "⇞"},
        {"esc", {}, 53, "⎋"},
        {"num7", {}, 89, "Num7"},
        {"help", {}, 114, "Help"},
        // One chord written with a space after its modifiers, not two strokes.
        {"Ctrl+Shift A", {M::control, M::shift}, 0, "A"},
        {"⌘⇧ S", {M::command, M::shift}, 1, "S"},
    };
    for (const auto& c : cases) {
        // The assertion ends the test at the first text that does not parse, because the
        // comparisons after it dereference the result. Those use EXPECT, so one bad row can report
        // all its differences.
        const auto p = parsed(c.text);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(p->keyCode, c.keyCode) << c.text;
        EXPECT_EQ(p->display, c.display) << c.text;
    }
}

TEST(ShortcutParserTest, RefusesWhatIsNoSingleShortcut) {
    // Several refusals are close neighbours of accepted texts: "Cmd+" has no key although "⌘+"
    // means the plus key, and "fnf1" fails although "cmd fnf1" is read. The full-width plus is
    // accepted before a plain K, but not before a full-width one.
    for (const std::string text : {"", "   ", "ctrl", "⌘", "⌘⇧", "Cmd+", "Cmd+Shift+", "shift -", "⌘K ⌘C",
                                   "ctrl+k ctrl+c", "⌘K C", "cmd+hello", "⌘＋Ｋ", "ctrl_a", "fnf1"}) {
        EXPECT_FALSE(ShortcutParser::parse(text)) << text;
    }
}

TEST(ShortcutParserTest, ResultDisplayAndKeyCodeDisplays) {
    const auto r = ShortcutParser::parse("cmd+shift+a");
    ASSERT_TRUE(r);
    // Glyphs and key are joined by single spaces; without modifiers only the key remains, as "F5"
    // shows.
    EXPECT_EQ(r->displayString, "⌘ ⇧ A");
    EXPECT_EQ(r->action, ActionModel::shortcut(r->shortcut));
    EXPECT_EQ(ShortcutParser::parse("F5")->displayString, "F5");
    EXPECT_EQ(ShortcutParser::displayString(24), "=");
    EXPECT_EQ(ShortcutParser::displayString(36), "↩");
    EXPECT_EQ(ShortcutParser::displayString(52), std::nullopt);
    // Zero is the key code of A, so it must not be treated as "no key". An unknown code such as 52
    // gives nullopt both here and in displayString.
    EXPECT_EQ(ShortcutParser::shortcutAction(0, {M::option}), (ShortcutAction{{M::option}, 0, "A"}));
    EXPECT_EQ(ShortcutParser::shortcutAction(52, {}), std::nullopt);
}

// What a parsed shortcut shows must read back as the same chord, whatever notation it was read
// from: every chord the parser accepts, over modifier words, glyphs and separators and every key
// name, is parsed again from its display text.
TEST(ShortcutParserTest, EveryAcceptedChordsDisplayParsesBackToItself) {
    std::vector<std::string> keys{"space", "spc", "␣", "tab", "enter", "return", "esc", "delete", "backspace",
                                  "forwarddelete", "forward delete", "left", "right arrow", "up", "down", "page up",
                                  "pgdn", "home", "end", "help", "[", "]", "\\", "/", "-", "minus", "=", "+", "plus",
                                  ",", ".", ";", "'", "`", "tilde", "?", "{", "}", "<", ">", "|", "~", "_", "num.",
                                  "num*", "num+", "numclear", "num/", "numenter", "num-", "num="};
    for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
    for (int i = 1; i <= 20; ++i) keys.push_back("f" + std::to_string(i));
    for (int i = 0; i <= 9; ++i) keys.push_back("num" + std::to_string(i));
    // Modifiers as people write them, alone, in pairs and in threes, in either order.
    const std::vector<std::vector<std::string>> modifierSets{
        {},
        {"cmd"}, {"shift"}, {"alt"}, {"ctrl"}, {"fn"}, {"⌘"}, {"⇧"}, {"⌥"}, {"⌃"}, {"^"},
        {"cmd", "shift"}, {"shift", "cmd"}, {"ctrl", "fn"}, {"fn", "ctrl"}, {"cmd", "fn"}, {"fn", "shift"},
        {"shift", "fn"}, {"option", "control"}, {"⌘", "⇧"}, {"⇧", "⌘"}, {"⌃", "fn"}, {"fn", "⌥"},
        {"cmd", "alt", "shift"}, {"ctrl", "shift", "fn"}, {"fn", "cmd", "shift"}, {"⌘", "⌥", "fn"}};
    const std::vector<std::string> separators{"+", " ", "-", " + ", ""};
    // Counts the accepted texts. Refused ones are skipped without a failure, so a parser that
    // refused everything would pass the loop; the minimum checked after it rules that out.
    int accepted = 0;
    for (const auto& modifiers : modifierSets) {
        for (const auto& separator : separators) {
            for (const auto& key : keys) {
                std::string text;
                // The separator also follows the last modifier, so {"cmd", "shift"}, "+" and "a"
                // give "cmd+shift+a". The empty separator glues the parts together, as in "⌘⇧a".
                for (const auto& modifier : modifiers) text += modifier + separator;
                text += key;
                const auto first = ShortcutParser::parse(text);
                if (!first) continue;
                ++accepted;
                // The second parse must give the same chord and the same text, so the display form
                // is stable after one pass.
                const auto again = ShortcutParser::parse(first->displayString);
                ASSERT_TRUE(again) << "\"" << text << "\" shows as \"" << first->displayString << "\", which does not parse";
                EXPECT_EQ(again->shortcut, first->shortcut) << text << " → " << first->displayString;
                EXPECT_EQ(again->displayString, first->displayString) << text;
            }
        }
    }
    // The table really exercises the parser: most of these are chords.
    EXPECT_GT(accepted, 2000);
    // The minus is spelled out after fn, since a bare dash after a modifier word and a space is
    // refused, as "shift -" is above.
    EXPECT_EQ(ShortcutParser::parse("fn+-")->displayString, "fn minus");
}

TEST(ShortcutParserTest, WhatReadsLikeAShortcut) {
    for (const std::string yes : {"^a", "a+b", "esc", "⌘S", "Ctrl K", "page up", "F20"}) {
        EXPECT_TRUE(ShortcutParser::isLikelyShortcutText(yes)) << yes;
    }
    // The vector type is spelled out because the list mixes literals with a std::string, from
    // which a plain braced list could not deduce one element type.
    for (const std::string& no : std::vector<std::string>{"1.2.3", "V2", "12:30", "$5", "+a", "hello", "", std::string(33, 'a') + "+b"}) {
        EXPECT_FALSE(ShortcutParser::isLikelyShortcutText(no)) << no;
    }
}

TEST(ShortcutParserTest, FindsTheShortcutInsideATitle) {
    struct Case {
        std::string title;
        std::string cleaned;
        std::vector<KeyModifier> modifiers;
        std::uint16_t keyCode;
    };
    // Brackets and joining marks around the shortcut go with it, full-width ones included, while
    // "(recent)" stays because it holds no shortcut. With two bracketed shortcuts the first is
    // taken and the second stays in the title. A title that is nothing but its shortcut is kept
    // whole instead of becoming empty.
    const std::vector<Case> cases{
        {"Save (⌘S)", "Save", {M::command}, 1},
        {"保存（⌘S）", "保存", {M::command}, 1},
        {"Copy - Ctrl+C", "Copy", {M::control}, 8},
        {"Find Next: ⌘G", "Find Next", {M::command}, 5},
        {"New Tab ⌘T", "New Tab", {M::command}, 17},
        {"Select All  Cmd+A", "Select All", {M::command}, 0},
        {"F5", "F5", {}, 96},
        {"⌘Num*", "⌘Num*", {M::command}, 67},
        {"(⌘1) Tab (⌘2)", "Tab (⌘2)", {M::command}, 18},
        {"Open (recent) ⌘O", "Open (recent)", {M::command}, 31},
        {"Bold — (⌘B)", "Bold", {M::command}, 11},
        {"(⌘S)", "(⌘S)", {M::command}, 1},
    };
    for (const auto& c : cases) {
        const auto r = ShortcutParser::extractShortcut(c.title);
        ASSERT_TRUE(r) << c.title;
        EXPECT_EQ(r->cleanedTitle, c.cleaned) << c.title;
        EXPECT_EQ(r->shortcut.modifiers, c.modifiers) << c.title;
        EXPECT_EQ(r->shortcut.keyCode, c.keyCode) << c.title;
    }
    // A two-stroke chord in brackets rules out the whole title, even when a single chord follows
    // it, as in "Go (⌘K ⌘G) ⌘G".
    for (const std::string& none : std::vector<std::string>{"Comment ⌘K ⌘C", "Toggle (⌘K ⌘C)", "Go (⌘K ⌘G) ⌘G", "Undo Typing", "Version 1.2",
                                   "Long (" + std::string(49, 'x') + ")"}) {
        EXPECT_FALSE(ShortcutParser::extractShortcut(none)) << none;
    }
    EXPECT_TRUE(ShortcutParser::containsMultiKeyChord("Toggle (⌘K ⌘C)"));
    EXPECT_TRUE(ShortcutParser::containsMultiKeyChord("Comment ⌘K ⌘C"));
    EXPECT_FALSE(ShortcutParser::containsMultiKeyChord("Save (⌘S)"));
}

// Texts an application of this desktop shows name the keys as the desktop does: Ctrl (Control) is
// the stored Command, Super the stored Control. A text that names Command is in the stored names.
TEST(ShortcutParserTest, ReadsTheDesktopsKeyNamesInTextsAndTitles) {
    struct Case {
        std::string text;
        std::vector<KeyModifier> modifiers;
        std::uint16_t keyCode;
    };
    // "Super+Alt+Left" becomes option and control, but "Cmd+Ctrl+F" keeps control as control
    // because it names Command. The expected lists are in canonical order, so the parsed modifiers
    // are sorted before they are compared.
    const std::vector<Case> texts{
        {"Ctrl+S", {M::command}, 1},
        {"Control+Shift+T", {M::command, M::shift}, 17},
        {"Super+Alt+Left", {M::option, M::control}, 123},
        {"Cmd+Ctrl+F", {M::command, M::control}, 3},
        {"⌘⇧S", {M::command, M::shift}, 1},
    };
    for (const auto& c : texts) {
        const auto parsed = ShortcutParser::parseDesktopText(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(canonicalModifierOrder(parsed->modifiers), c.modifiers) << c.text;
        EXPECT_EQ(parsed->keyCode, c.keyCode) << c.text;
    }
    // The first member of each pair is the title expected once the shortcut is removed.
    const std::vector<std::pair<std::string, Case>> titles{
        {"Save", {"Save (Ctrl+S)", {M::command}, 1}},
        {"Copy", {"Copy - Ctrl+C", {M::command}, 8}},
        {"Reopen Tab", {"Reopen Tab  Ctrl+Shift+T", {M::command, M::shift}, 17}},
        {"Select All", {"Select All  Cmd+A", {M::command}, 0}},
    };
    for (const auto& [cleaned, c] : titles) {
        // "Copy - Ctrl+C" gives command here, while extractShortcut gives control for the same
        // title.
        const auto r = ShortcutParser::extractDesktopShortcut(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->cleanedTitle, cleaned) << c.text;
        EXPECT_EQ(canonicalModifierOrder(r->shortcut.modifiers), c.modifiers) << c.text;
        EXPECT_EQ(r->shortcut.keyCode, c.keyCode) << c.text;
    }
    EXPECT_FALSE(ShortcutParser::extractDesktopShortcut("Toggle (Ctrl+K Ctrl+C)"));
}

} // namespace
} // namespace morvane
