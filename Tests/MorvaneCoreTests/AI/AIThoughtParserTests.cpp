#include "MorvaneCore/AI/AIThoughtParser.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AIThoughtParserTest, SplitsTheFirstThinkingSection) {
    struct Case {
        std::string text;
        ParsedThoughtResult result;
    };
    const std::vector<Case> cases{
        {"  plain answer \n", {std::nullopt, false, "  plain answer \n"}},
        {"<think> pondering \n", {"pondering", true, ""}},
        {"intro <think>  \n", {std::nullopt, true, ""}},
        {" before <think> t </think> after ", {"t", false, "before\nafter"}},
        {"<think>t</think>\n\nanswer", {"t", false, "answer"}},
        {"<think></think>answer", {std::nullopt, false, "answer"}},
        {"<think>a</think> x <thought>b</thought> y", {"b", false, "<think>a</think> x\ny"}},
        {"</think> early <think> later", {"later", true, ""}},
        {"<think>a</think>mid<think>b</think>", {"a", false, "mid<think>b</think>"}},
        {"<THINK>a</THINK>", {std::nullopt, false, "<THINK>a</THINK>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(AIThoughtParser::parse(c.text), c.result) << c.text;
}

TEST(AIThoughtParserTest, SanitizesArrowsAndOperators) {
    EXPECT_EQ(AIThoughtParser::sanitizeText("a $\\rightarrow$ b"), "a → b");
    EXPECT_EQ(AIThoughtParser::sanitizeText("x \\Rightarrow y, p \\to q"), "x ⇒ y, p → q");
    EXPECT_EQ(AIThoughtParser::sanitizeText("$\\le$ but \\le stays"), "≤ but \\le stays");
    EXPECT_EQ(AIThoughtParser::sanitizeText("2 \\times 3 \\pm 1 \\cdot 4"), "2 × 3 ± 1 · 4");
    // Bare commands end at a non-letter: longer commands and paths are not rewritten.
    EXPECT_EQ(AIThoughtParser::sanitizeText("\\top and C:\\tools\\timeout \\pmod"), "\\top and C:\\tools\\timeout \\pmod");
}

} // namespace
} // namespace morvane
