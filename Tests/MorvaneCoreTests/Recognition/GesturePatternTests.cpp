/*
 * Pins the text rules for gesture patterns: normalising what a user may type, judging whether the
 * result is a usable pattern, and turning it into arrows for display. Validity and display work on
 * the normalised form, so arrows, lower case and circle words are accepted there too.
 */
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(GesturePatternTest, Normalized) {
    struct Case { std::string input, expected; };
    const Case cases[] = {
        {" ↑→ ", "UR"},
        {"circle", "CIRCLE"},
        {"Circular", "CIRCLE"},
        {"  ⭕\uFE0F ", "CIRCLE"},
        {"〇", "CIRCLE"},
        {"○", "○"},          // the white circle is not a circle form
        {"u d", "U D"},
        {"\n↘r\t", "↘R"},
        {"ur\uFE0E", "UR"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GesturePattern::normalized(c.input), c.expected) << c.input;
}

TEST(GesturePatternTest, Validity) {
    struct Case { std::string input; bool valid; };
    // Only neighbouring repeats are rejected, so UDU is valid and UUD is not. CIRCLE must stand
    // alone, and an inner space is not removed.
    const Case cases[] = {
        {"U", true}, {"UDU", true}, {"U↘U", true}, {"circle", true}, {" ↑→ ", true}, {"ud", true},
        {"", false}, {"   ", false}, {"UUD", false}, {"↘↘", false}, {"UCIRCLE", false}, {"u d", false},
        {"X", false}, {"U↑", false}, // the arrow normalises to U, doubling it
    };
    for (const Case& c : cases) EXPECT_EQ(GesturePattern::isValid(c.input), c.valid) << c.input;
}

TEST(GesturePatternTest, DisplayArrowsAndDiagonals) {
    EXPECT_EQ(GesturePattern::displayArrows("UR↘"), "↑ → ↘");
    EXPECT_EQ(GesturePattern::displayArrows("circle"), "⭕");
    // Text that is blank once trimmed comes back as it was given.
    EXPECT_EQ(GesturePattern::displayArrows(" "), " ");
    // An unknown character is kept, not dropped.
    EXPECT_EQ(GesturePattern::displayArrows("uX"), "↑ X");
    EXPECT_TRUE(GesturePattern::containsDiagonal("u↙"));
    EXPECT_FALSE(GesturePattern::containsDiagonal("↑→"));
}

} // namespace
} // namespace morvane
