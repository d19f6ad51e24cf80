/*
 * Tests how recorded successes move a user through the learning stages. The rules that belong to a
 * stage and their usage counts decide whether it is mastered, the current stage is the first one
 * not yet mastered, and suggestions are filtered by the stage reached.
 */
#include "MorvaneCore/Recognition/GestureStageManager.hpp"

#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::strokeRule;
using S = GestureLearningStage;

// Builds the usage map keyed by rule id, with only the success count filled in. A rule left out
// has no entry and counts as never used, and a rule listed twice keeps its last count.
GestureUsageSummaries usage(std::initializer_list<std::pair<const GestureRule*, std::int64_t>> list) {
    GestureUsageSummaries out;
    for (auto [rule, successes] : list) out[rule->id] = GestureUsageSummary{rule->id, successes, 0, 0, 0};
    return out;
}

TEST(GestureStageManagerTest, Mastery) {
    const GestureRule l = strokeRule("L");
    const GestureRule r = strokeRule("R");
    const std::vector<GestureRule> rules{l, r};
    // Mastery needs every rule of the stage used at least once and three successes per rule on
    // average. Two rules need 6 in all, so 3 + 2 fails, 5 + 1 passes, and 9 + 0 fails.
    EXPECT_FALSE(GestureStageManager::isStageMastered(S::stage1Essentials, usage({{&l, 3}, {&r, 2}}), rules)); // sum 5
    EXPECT_TRUE(GestureStageManager::isStageMastered(S::stage1Essentials, usage({{&l, 3}, {&r, 3}}), rules));
    EXPECT_TRUE(GestureStageManager::isStageMastered(S::stage1Essentials, usage({{&l, 5}, {&r, 1}}), rules)); // all used, sum 6
    EXPECT_FALSE(GestureStageManager::isStageMastered(S::stage1Essentials, usage({{&l, 9}}), rules));        // R never used
    EXPECT_FALSE(GestureStageManager::isStageMastered(S::stage1Essentials, {}, std::vector<GestureRule>{l}));
    // A stage without rules counts as mastered, so it cannot hold the user back.
    EXPECT_TRUE(GestureStageManager::isStageMastered(S::stage1Essentials, {}, std::vector<GestureRule>{strokeRule("URD")}));
    EXPECT_TRUE(GestureStageManager::isStageMastered(S::stage3Advanced, {}, rules));
}

TEST(GestureStageManagerTest, CurrentStage) {
    const GestureRule u = strokeRule("U");
    const GestureRule ud = strokeRule("ud"); // upper-cased, it is a stage-2 pattern
    const std::vector<GestureRule> rules{u, ud};
    // The stages are tried in order. U alone needs 3 successes to open stage 2, and stage 3 is
    // where the walk ends.
    EXPECT_EQ(GestureStageManager::determineCurrentStage({}, rules), S::stage1Essentials);
    EXPECT_EQ(GestureStageManager::determineCurrentStage(usage({{&u, 3}}), rules), S::stage2Common);
    EXPECT_EQ(GestureStageManager::determineCurrentStage(usage({{&u, 3}, {&ud, 3}}), rules), S::stage3Advanced);
    EXPECT_EQ(GestureStageManager::determineCurrentStage({}, std::vector<GestureRule>{strokeRule("URDL")}), S::stage3Advanced);
    // A leading space keeps a pattern out of every designated stage.
    EXPECT_EQ(GestureStageManager::determineCurrentStage({}, std::vector<GestureRule>{strokeRule(" U")}), S::stage3Advanced);
}

TEST(GestureStageManagerTest, Progress) {
    const GestureRule u = strokeRule("U");
    const GestureRule ud = strokeRule("UD");
    const GestureRule uld = strokeRule("ULD");
    const std::vector<GestureRule> rules{u, ud, uld};
    // The fields are the mastered rules, the rules in the stage and their ratio. Two successes do
    // not yet master a rule, and an empty stage reports 1.0 instead of dividing by zero.
    EXPECT_EQ(GestureStageManager::stageProgress(S::stage3Advanced, usage({{&uld, 4}}), rules), (GestureStageManager::StageProgress{1, 1, 1.0}));
    EXPECT_EQ(GestureStageManager::stageProgress(S::stage1Essentials, usage({{&u, 2}}), rules), (GestureStageManager::StageProgress{0, 1, 0.0}));
    EXPECT_EQ(GestureStageManager::stageProgress(S::stage2Common, {}, std::vector<GestureRule>{}), (GestureStageManager::StageProgress{0, 0, 1.0}));
}

TEST(GestureStageManagerTest, FilterSuggestions) {
    // The second field decides the stage: U is stage 1, UR stage 2 and URD stage 3. Each stage
    // also keeps the suggestions of those below it, giving 1, 2 and 3 entries.
    const std::vector<GestureCoachSuggestion> list{{"U", "U", "", true, std::nullopt}, {"R", "UR", "", true, std::nullopt},
                                                   {"D", "URD", "", false, std::nullopt}};
    EXPECT_EQ(GestureStageManager::filterSuggestions(list, S::stage1Essentials).size(), 1u);
    EXPECT_EQ(GestureStageManager::filterSuggestions(list, S::stage2Common).size(), 2u);
    EXPECT_EQ(GestureStageManager::filterSuggestions(list, S::stage3Advanced), list);
}

} // namespace
} // namespace morvane
