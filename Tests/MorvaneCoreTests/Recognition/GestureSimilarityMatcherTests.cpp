/*
 * Covers the suggestions offered for a pattern that matched no rule exactly. Candidates are
 * filtered by edit distance, scored and ranked, with a separate path for the circle rule, whose
 * name cannot be compared with directions letter by letter. The tests fix the filters, the scores
 * and the order of ties.
 */
#include "MorvaneCore/Recognition/GestureSimilarityMatcher.hpp"

#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::strokeRule;

// Keeps the order of the matches, so comparing the result also checks the ranking.
std::vector<std::string> patternsOf(const std::vector<GestureSimilarityMatch>& matches) {
    std::vector<std::string> out;
    for (const auto& m : matches) out.push_back(m.rule.pattern);
    return out;
}

TEST(GestureSimilarityMatcherTest, LevenshteinDistance) {
    struct Case { const char* a; const char* b; int expected; };
    // Distance counts characters, not bytes, so a multi-byte arrow costs 1. A swap costs 2 because
    // it is two substitutions, and letter case is not folded here.
    const Case cases[] = {{"", "UDL", 3}, {"UDL", "", 3}, {"UDL", "UDR", 1}, {"UD", "DU", 2}, {"U↘", "U↘R", 1}, {"↖↗", "↗↖", 2}, {"ud", "UD", 2}};
    for (const Case& c : cases) EXPECT_EQ(GestureSimilarityMatcher::levenshteinDistance(c.a, c.b), c.expected) << c.a << "/" << c.b;
}

TEST(GestureSimilarityMatcherTest, ScoresAndOrder) {
    const std::vector<GestureRule> rules{strokeRule("U↙"), strokeRule("U↘R")};
    const auto matches = GestureSimilarityMatcher::findTopMatches("U↘", rules, 5, 2);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].rule.pattern, "U↘R");
    // Both rules are at distance 1, so the score alone decides the order. It can exceed 1 and must
    // not be read as a fraction.
    EXPECT_NEAR(matches[0].similarityScore, 1.05, 1e-9);
    EXPECT_EQ(matches[0].distance, 1);
    EXPECT_NEAR(matches[1].similarityScore, 1 - 1.0 / 3 + 0.15, 1e-9);
}

TEST(GestureSimilarityMatcherTest, CandidatesAndDistanceLimits) {
    const std::vector<GestureRule> rules{strokeRule("UD"), strokeRule("R"), strokeRule("LR"), strokeRule("DL", false),
                                         strokeRule(""), strokeRule("CIRCLE")};
    // A one-character query is limited to distance 1 even with maxDistance 2 (UD is at 2).
    EXPECT_EQ(patternsOf(GestureSimilarityMatcher::findTopMatches("L", rules, 10, 2)), (std::vector<std::string>{"LR", "R"}));
    // Exact matches (after upper-casing), disabled and empty rules never appear.
    for (const auto& m : GestureSimilarityMatcher::findTopMatches("ud", rules, 10, 2)) {
        EXPECT_NE(m.rule.pattern, "UD");
        EXPECT_NE(m.rule.pattern, "DL");
        EXPECT_NE(m.rule.pattern, "");
    }
    // With maxDistance 0 only the circle rule can be returned, and only for a query covering all four directions.
    EXPECT_EQ(patternsOf(GestureSimilarityMatcher::findTopMatches("RDLU", rules, 10, 0)), (std::vector<std::string>{"CIRCLE"}));
    const auto circle = GestureSimilarityMatcher::findBestMatch("rdlu", rules, 2);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->rule.pattern, "CIRCLE");
    // The edit distance from RDLU to CIRCLE is 4, beyond the limit of 2. A query covering all four
    // directions therefore gets distance 1 and score 0.85 for the circle instead.
    EXPECT_EQ(circle->distance, 1);
    EXPECT_DOUBLE_EQ(circle->similarityScore, 0.85);
    EXPECT_TRUE(GestureSimilarityMatcher::findTopMatches("RDL", rules, 10, 0).empty());
    // A circle query gets no suggestions, even though CIRCLR is one edit away.
    EXPECT_TRUE(GestureSimilarityMatcher::findTopMatches("circle", std::vector<GestureRule>{strokeRule("CIRCLR")}, 10, 2).empty());
    EXPECT_TRUE(GestureSimilarityMatcher::findTopMatches("  ", rules, 10, 2).empty());
    EXPECT_EQ(GestureSimilarityMatcher::findTopMatches("UL", rules, 0, 2).size(), 1u); // a limit below 2 yields one
}

TEST(GestureSimilarityMatcherTest, TiesOrderByLengthThenNumericName) {
    // All three are one edit from UD and equally long, so the name decides. Digits compare as
    // numbers and case is ignored, which puts 2 before 10.
    const std::vector<GestureRule> rules{strokeRule("UL", true, "Rule 10"), strokeRule("UR", true, "rule 2"), strokeRule("UL", true, "Rule 1")};
    const auto matches = GestureSimilarityMatcher::findTopMatches("UD", rules, 5, 1);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].rule.name, "Rule 1");
    EXPECT_EQ(matches[1].rule.name, "rule 2");
    EXPECT_EQ(matches[2].rule.name, "Rule 10");
}

} // namespace
} // namespace morvane
