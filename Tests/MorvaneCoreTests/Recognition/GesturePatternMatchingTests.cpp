/*
 * Covers the step from a recognised pattern to a rule, and the choice between a four-way and an
 * eight-way reading of one stroke. Matching runs over both the plain rule list and a vocabulary
 * built from it, and the two must agree. The vocabulary also answers which direction sequences and
 * diagonals the rules use, which matters when deciding whether a diagonal reading is worth
 * keeping.
 */
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"

#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::strokeRule;
using testing::trackpadRule;

TEST(GesturePatternMatchingTest, MatchedRule) {
    const GestureRule circle = strokeRule("circle");
    const GestureRule ur = strokeRule(" u→ ");
    // The disabled and trackpad UR rules come first, so a matcher that failed to skip them would
    // return the wrong id.
    const std::vector<GestureRule> rules{strokeRule("UR", false), trackpadRule("UR"), ur, circle};
    struct Case { const char* pattern; bool closed; std::optional<UUID> expected; };
    const Case cases[] = {
        {"CIRCLE", false, std::nullopt}, // a circle reading never matches without a closed loop
        {"circle", true, circle.id},
        {"UR", true, ur.id},             // an exact match beats the circle rule
        {"ur", false, ur.id},
        {"", true, circle.id},           // a loop that matches nothing falls back to the circle
        {"RD", true, circle.id},
        {"RD", false, std::nullopt},
        {"", false, std::nullopt},
    };
    // The same answers from the rules' vocabulary, whose patterns were normalised once.
    const StrokeRuleVocabulary vocabulary(rules);
    for (const Case& c : cases) {
        const auto matched = GesturePattern::matchedRule(c.pattern, c.closed, rules);
        // Comparing ids rather than patterns tells apart the three rules that all spell UR.
        EXPECT_EQ(matched ? std::optional<UUID>(matched->id) : std::nullopt, c.expected) << c.pattern << c.closed;
        const auto fromVocabulary = GesturePattern::matchedRule(c.pattern, c.closed, vocabulary);
        EXPECT_EQ(fromVocabulary ? std::optional<UUID>(fromVocabulary->id) : std::nullopt, c.expected) << c.pattern << c.closed;
    }
    // Disabled and trackpad rules never match.
    const std::vector<GestureRule> inactive{strokeRule("UR", false), trackpadRule("UR"), strokeRule("CIRCLE", false)};
    EXPECT_FALSE(GesturePattern::matchedRule("UR", true, inactive));
    EXPECT_FALSE(GesturePattern::matchedRule("UR", true, StrokeRuleVocabulary(inactive)));
}

TEST(GesturePatternMatchingTest, VocabularyKeysSpellTheValidStrokePatterns) {
    // Rules keep their list positions even when they are disabled, invalid or for the trackpad,
    // which is why the circle is found at index 5 below.
    const StrokeRuleVocabulary vocabulary({strokeRule("↘l"), strokeRule("u↗︎"), strokeRule("↖R", false), trackpadRule("↙U"),
                                           strokeRule("UU"), strokeRule("⭕")});
    // The dereference needs a string made only of directions, since a circle or an empty string
    // gives no key. UU does give one, although it is not a valid pattern.
    const auto key = [](std::string_view pattern) { return *StrokeRuleVocabulary::directionKey(pattern); };
    EXPECT_EQ(vocabulary.normalizedPattern(0), "↘L");
    EXPECT_EQ(vocabulary.normalizedPattern(1), "U↗"); // the variation selector is dropped
    EXPECT_TRUE(vocabulary.containsKey(key("↘L"), false));
    EXPECT_TRUE(vocabulary.containsKey(key("U↗"), false));
    EXPECT_FALSE(vocabulary.containsKey(key("↖R"), false)); // disabled
    EXPECT_TRUE(vocabulary.containsKey(key("↖R"), true));
    EXPECT_FALSE(vocabulary.containsKey(key("↙U"), true)); // not a mouse stroke
    EXPECT_FALSE(vocabulary.containsKey(key("UU"), true)); // not a valid pattern
    // The flag adds disabled rules. U↗ does not count here because its diagonal is not the first
    // token, and ↙U belongs to the trackpad.
    EXPECT_EQ(vocabulary.leadingDiagonals(false), std::set<StrokeDirection>{StrokeDirection::downRight});
    EXPECT_EQ(vocabulary.leadingDiagonals(true), (std::set<StrokeDirection>{StrokeDirection::downRight, StrokeDirection::upLeft}));
    EXPECT_TRUE(vocabulary.enabledPatternsUse(StrokeDirection::upRight));
    EXPECT_FALSE(vocabulary.enabledPatternsUse(StrokeDirection::upLeft));
    EXPECT_EQ(vocabulary.firstCircleRule(), 5u);
    EXPECT_FALSE(StrokeRuleVocabulary::directionKey("CIRCLE"));
    EXPECT_FALSE(StrokeRuleVocabulary::directionKey(""));
}

TEST(GesturePatternMatchingTest, ResolveBetweenFourAndEightWay) {
    const std::vector<GestureRule> none;
    // This rule uses the ↘ direction without being the pattern ↘R. That is enough to keep the
    // eight-way reading when the cardinal one has a single token, but against the two-token RD
    // only a rule for exactly ↘R wins.
    const std::vector<GestureRule> usesDownRight{strokeRule("↘L")};
    const std::vector<GestureRule> isDownRightR{strokeRule("↘R")};
    const std::vector<GestureRule> inactive{strokeRule("↘L", false), trackpadRule("↘L"), trackpadRule("↘R")};
    EXPECT_EQ(GesturePattern::resolve("R", "↘R", none), "R");
    EXPECT_EQ(GesturePattern::resolve("R", "↘R", usesDownRight), "↘R");
    EXPECT_EQ(GesturePattern::resolve("R", "↘R", inactive), "R");
    EXPECT_EQ(GesturePattern::resolve("RD", "↘R", usesDownRight), "RD"); // cardinal has two tokens
    EXPECT_EQ(GesturePattern::resolve("RD", "↘R", isDownRightR), "↘R");
    EXPECT_EQ(GesturePattern::resolve("R", "↘", usesDownRight), "R");    // one-token eight-way reading
    EXPECT_EQ(GesturePattern::resolve("R", "↘↘", usesDownRight), "R");   // invalid eight-way reading
    EXPECT_EQ(GesturePattern::resolve("r", "UR", usesDownRight), "R");   // no diagonal: the cardinal, normalised
}

} // namespace
} // namespace morvane
