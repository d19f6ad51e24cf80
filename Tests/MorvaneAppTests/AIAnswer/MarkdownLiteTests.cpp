#include "MorvaneApp/AppState/AIAnswer/MarkdownLite.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane::app {
namespace {

using namespace MarkdownLite;
using Role = TextColorRole;

// A run in short: its text, font size, weight, monospaced, colour role and fill role.
struct Expected {
    std::string text;
    double size;
    TextWeight weight;
    bool monospaced;
    Role color;
    std::optional<Role> fill = std::nullopt;
};

void expectRuns(const StyledText& actual, const std::vector<Expected>& expected, const std::string& input) {
    ASSERT_EQ(actual.runs.size(), expected.size()) << input << " → " << actual.string();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& run = actual.runs[i];
        const auto& e = expected[i];
        EXPECT_EQ(run.text, e.text) << input << " run " << i;
        EXPECT_EQ(run.font.size, e.size) << input << " run " << i;
        EXPECT_EQ(run.font.weight, e.weight) << input << " run " << i;
        EXPECT_EQ(run.font.monospaced, e.monospaced) << input << " run " << i;
        EXPECT_EQ(run.color.role, e.color) << input << " run " << i;
        EXPECT_EQ(run.fill ? std::optional<Role>(run.fill->role) : std::nullopt, e.fill) << input << " run " << i;
    }
}

const auto R = TextWeight::regular;
const auto B = TextWeight::bold;
const auto SB = TextWeight::semibold;
const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 40; ++i) r += "─";
    return r + "\n";
}();

TEST(MarkdownLiteTests, EveryLineKindAndInlineTokenBecomesItsRuns) {
    struct Case {
        std::string input;
        std::vector<Expected> runs;
    };
    const std::vector<Case> cases = {
        {"# Title", {{"Title\n", 16.5, B, false, Role::headingAccent}}},
        {"## Title", {{"Title\n", 15, B, false, Role::label}}},
        {"  ### Title", {{"Title\n", 13.5, B, false, Role::label}}},
        {"#### Title", {{"#### Title\n", 13.5, R, false, Role::label}}},
        {"#Title", {{"#Title\n", 13.5, R, false, Role::label}}},
        {"#", {{"#\n", 13.5, R, false, Role::label}}},
        {"---", {{rule, 9, R, false, Role::subtleDivider}}},
        {"***", {{rule, 9, R, false, Role::subtleDivider}}},
        {"----", {{"----\n", 13.5, R, false, Role::label}}},
        {"> quoted", {{"▎ quoted\n", 13.5, R, false, Role::secondaryLabel}}},
        {">> x", {{"▎ > x\n", 13.5, R, false, Role::secondaryLabel}}},
        {"- a", {{"• a\n", 13.5, R, false, Role::label}}},
        {"* item", {{"• item\n", 13.5, R, false, Role::label}}},
        {"+ a", {{"• a\n", 13.5, R, false, Role::label}}},
        {"  - a", {{"◦ a\n", 13.5, R, false, Role::label}}},
        {"12. Twelfth", {{"12. Twelfth\n", 13.5, R, false, Role::label}}},
        {"12.Twelfth", {{"12.Twelfth\n", 13.5, R, false, Role::label}}},
        {"*item*", {{"item", 13.5, R, false, Role::label}, {"\n", 13.5, R, false, Role::label}}},
        {"**item**", {{"item", 13.5, B, false, Role::label}, {"\n", 13.5, R, false, Role::label}}},
        {"Press [ESC] now",
         {{"Press ", 13.5, R, false, Role::label}, {" [ESC] ", 12, B, true, Role::keycapText, Role::keycapFill}, {" now\n", 13.5, R, false, Role::label}}},
        {"[Escape key]", {{"[Escape key]\n", 13.5, R, false, Role::label}}},
        {"[ABCDEFGHI]", {{"[ABCDEFGHI]\n", 13.5, R, false, Role::label}}},
        // Modifier glyphs read as this desktop names the keys, in the interface's order.
        {"⌘⇧4", {{" Ctrl+Shift+4 ", 12, B, true, Role::modifierText, Role::modifierFill}, {"\n", 13.5, R, false, Role::label}}},
        {"⌘ C", {{" Ctrl ", 12, B, true, Role::modifierText, Role::modifierFill}, {" C\n", 13.5, R, false, Role::label}}},
        {"⇧⌥⌃⌘k", {{" Ctrl+Alt+Super+Shift+K ", 12, B, true, Role::modifierText, Role::modifierFill}, {"\n", 13.5, R, false, Role::label}}},
        {"⌘+", {{" Ctrl++ ", 12, B, true, Role::modifierText, Role::modifierFill}, {"\n", 13.5, R, false, Role::label}}},
        {"⌘+C", {{" Ctrl+C ", 12, B, true, Role::modifierText, Role::modifierFill}, {"\n", 13.5, R, false, Role::label}}},
        {"⌘K⌘C", {{" Ctrl+K Ctrl+C ", 12, B, true, Role::modifierText, Role::modifierFill}, {"\n", 13.5, R, false, Role::label}}},
        {"run `ls -la` here",
         {{"run ", 13.5, R, false, Role::label}, {" ls -la ", 12.5, R, true, Role::inlineCodeText, Role::inlineCodeFill},
          {" here\n", 13.5, R, false, Role::label}}},
        {"### `x`", {{" x ", 12.5, R, true, Role::inlineCodeText, Role::inlineCodeFill}, {"\n", 13.5, B, false, Role::label}}},
        {"see [docs](https://example.com/a) ok",
         {{"see ", 13.5, R, false, Role::label}, {"docs", 13.5, SB, false, Role::accentPurple}, {" ok\n", 13.5, R, false, Role::label}}},
        // A target that is no address keeps the label, unstyled.
        {"[docs](not an address)", {{"docs", 13.5, R, false, Role::label}, {"\n", 13.5, R, false, Role::label}}},
        // A bold token holding a modifier glyph stays bold rather than becoming a chip with its stars.
        {"**⌘C**", {{"⌘C", 13.5, B, false, Role::label}, {"\n", 13.5, R, false, Role::label}}},
        {"", {{"\n", 13.5, R, false, Role::label}}},
        {"   ", {{"\n", 13.5, R, false, Role::label}}},
        {"```swift\nlet a = 1\n  let b = 2\n```", {{"let a = 1\n  let b = 2\n", 12, R, true, Role::label, Role::codeBlockFill}}},
        {"```\n```", {}},
        {"```\nunterminated\n# not a heading", {{"unterminated\n# not a heading\n", 12, R, true, Role::label, Role::codeBlockFill}}},
        {"a\r\nb", {{"a\n", 13.5, R, false, Role::label}, {"\n", 13.5, R, false, Role::label}, {"b\n", 13.5, R, false, Role::label}}},
        {"  spaced  ", {{"  spaced  \n", 13.5, R, false, Role::label}}},
    };
    for (const auto& c : cases) expectRuns(renderMarkdown(c.input), c.runs, c.input);
}

TEST(MarkdownLiteTests, ParagraphStylesFollowTheLineKindAndNesting) {
    EXPECT_EQ(renderMarkdown("  - a").runs.at(0).paragraph, (ParagraphStyle{3.5, 0, 4, 34, 14}));
    EXPECT_EQ(renderMarkdown("- a").runs.at(0).paragraph, (ParagraphStyle{3.5, 0, 4, 20, 0}));
    const auto deep = parseListItem("          - deep");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->level, 3) << "eight or more leading spaces stay at level 3";
    EXPECT_EQ(deep->marker, "◦ ");
    EXPECT_EQ(parseListItem("\t- tab")->level, 0) << "a tab counts as one";
    EXPECT_EQ(renderMarkdown("# T").runs.at(0).paragraph, (ParagraphStyle{3.5, 12, 6, 0, 0}));
    EXPECT_EQ(renderMarkdown("> q").runs.at(0).paragraph, (ParagraphStyle{3.5, 0, 6, 14, 0}));
    EXPECT_EQ(renderMarkdown("```\nx\n```").runs.at(0).paragraph, (ParagraphStyle{3.5, 6, 10, 12, 12}));
    EXPECT_FALSE(renderMarkdown("").runs.at(0).paragraph) << "a blank line carries no paragraph style";
    // Every run of a line carries the line's paragraph style.
    for (const auto& run : renderMarkdown("1. **a** and `b`").runs) EXPECT_EQ(run.paragraph, listParagraph(0));
}

TEST(MarkdownLiteTests, LinksCarryTheirTargetAndInlineCodeNeverShrinksBelowItsFloor) {
    const auto link = renderMarkdown("[docs](morvane://ask?q=a)").runs.at(0);
    EXPECT_EQ(link.link, std::optional<std::string>("morvane://ask?q=a"));
    EXPECT_TRUE(link.underline);
    const auto small = renderInlineMarkup("`c`", TextFont{12, TextWeight::regular, false, false}, std::nullopt, std::nullopt);
    EXPECT_EQ(small.runs.at(0).font.size, 11.5);
    const auto italic = renderMarkdown("an *emphasis*").runs.at(1);
    EXPECT_TRUE(italic.font.italic);
    // An invalid base font falls back to the body font.
    const auto fallback = renderInlineMarkup("x", TextFont{-1, TextWeight::bold, false, false}, std::nullopt, std::nullopt);
    EXPECT_EQ(fallback.runs.at(0).font, (TextFont{13.5, TextWeight::regular, false, false}));
}

TEST(MarkdownLiteTests, LongAndDenseTextsRenderWholly) {
    std::string longLine(20000, 'a');
    longLine += " **bold** end";
    const auto out = renderMarkdown(longLine);
    EXPECT_EQ(out.string(), std::string(20000, 'a') + " bold end\n");
    std::string many;
    for (int i = 0; i < 500; ++i) many += "- item `" + std::to_string(i) + "` [K" + std::to_string(i % 10) + "]\n";
    const auto lines = renderMarkdown(many);
    EXPECT_EQ(lines.runs.size(), 500u * 5 + 1) << "marker and text, code, space, keycap, line end; then the final blank line";
    // LaTeX arrows are sanitised before rendering.
    EXPECT_EQ(renderMarkdown("a \\rightarrow b").string(), "a → b\n");
}

} // namespace
} // namespace morvane::app
