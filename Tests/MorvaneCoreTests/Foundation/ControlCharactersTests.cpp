// Characters of a command a reader would not see are counted and drawn visibly; tab and line
// feed, and every printable character of any script, are left as they are.
#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(ControlCharactersTest, HiddenCharactersAreCountedAndDrawnVisibly) {
    struct Case {
        std::string text;
        std::size_t hidden;
        std::string visible;
    };
    const std::vector<Case> cases{
        {"ls -la\n\tcd ~", 0, "ls -la\n\tcd ~"},
        {"echo 你好 ✓", 0, "echo 你好 ✓"},
        {"echo safe\rrm -rf ~", 1, "echo safe⟨CR⟩rm -rf ~"},
        {"\x1b[2K", 1, "⟨ESC⟩[2K"},
        {std::string("a\0b", 3), 1, "a⟨NUL⟩b"},
        {"x\x7f", 1, "x⟨DEL⟩"},
        {"file\xE2\x80\xAEtxt.sh", 1, "file⟨U+202E⟩txt.sh"},
        {"\xE2\x81\xA6" "a" "\xE2\x81\xA9", 2, "⟨U+2066⟩a⟨U+2069⟩"},
        {"\xC2\x85", 1, "⟨U+0085⟩"},
        {"bad\xFF" "byte", 1, "bad⟨0xFF⟩byte"},
        {"\xC0\xAF", 2, "⟨0xC0⟩⟨0xAF⟩"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlCharacters::count(c.text), c.hidden) << c.visible;
        EXPECT_EQ(ControlCharacters::visible(c.text), c.visible);
        EXPECT_EQ(ControlCharacters::count(ControlCharacters::visible(c.text)), 0u) << c.visible;
    }
}

TEST(ControlCharactersTest, OutsideTextLosesItsDirectionControlsAndIsIsolated) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"\u202Bright\u202C, \u202Aleft\u202D!", "right, left!"},
        {"\u2066a\u2067b\u2068c\u2069", "abc"},
        // A script that runs right to left by itself needs no control and keeps its marks.
        {"שלום \u200F- עולם", "שלום \u200F- עולם"},
        {"你好 · report.pdf", "你好 · report.pdf"},
        {"bad\xFF" "byte", "bad\xFF" "byte"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ControlCharacters::withoutDirectionControls(c.text), c.shown) << ControlCharacters::visible(c.text);
        EXPECT_EQ(ControlCharacters::isolated(c.text), "\u2068" + c.shown + "\u2069") << ControlCharacters::visible(c.text);
    }
}

} // namespace
} // namespace morvane
