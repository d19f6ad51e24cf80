// The stroke allocator's scores over its 32-pattern pool, and the conflict inspection.
#include "LearningTestSupport.hpp"

#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

GestureRule rule(std::string pattern, bool enabled = true) {
    return GestureRule::make(UUID::random(), "Rule " + pattern, pattern, GestureType::mouseStroke(pattern), ActionModel::none(), enabled);
}

AppProfile profile(std::string bundle, std::vector<GestureRule> rules) { return testing::profileOf(std::move(bundle), std::move(rules)); }

using Alternatives = std::vector<std::string>;

TEST(SmartStrokeAllocatorTest, ThePoolIsThirtyTwoValidPatternsInOrderOfPreference) {
    const auto& pool = SmartStrokeAllocator::candidatePool();
    EXPECT_EQ(pool.size(), 32u);
    EXPECT_EQ(pool.front(), "L");
    EXPECT_EQ(pool[12], "LR");
    EXPECT_EQ(pool.back(), "RUL");
    AppConfig empty;
    empty.profiles.clear();
    const auto first = SmartStrokeAllocator::allocate("", empty);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->primaryPattern, "L");
    EXPECT_EQ(first->alternatives, (Alternatives{"R", "U", "D", "LU", "LD"}));
    EXPECT_FALSE(first->globalConflictRule);
    EXPECT_EQ(SmartStrokeAllocator::allocate("*", empty, {"l", "R"})->primaryPattern, "U") << "reserved patterns are normalised";

    AppConfig full;
    std::vector<GestureRule> all;
    for (std::size_t i = 0; i < pool.size(); ++i) all.push_back(rule(pool[i], i % 2 == 0));
    full.profiles = {profile("*", all)};
    EXPECT_FALSE(SmartStrokeAllocator::allocate("*", full)) << "every pattern taken, enabled or not";
}

TEST(SmartStrokeAllocatorTest, ScoresPenaliseOverriddenGlobalRulesPrefixesAndNearMatches) {
    AppConfig config;
    const GestureRule globalR = rule("R");
    config.profiles = {profile("*", {globalR}), profile("com.example.editor", {rule("L")})};
    auto result = SmartStrokeAllocator::allocate("com.example.editor", config);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->primaryPattern, "U");
    EXPECT_EQ(result->alternatives, (Alternatives{"D", "UL", "UR", "DL", "DR"}));
    EXPECT_FALSE(result->globalConflictRule);

    // Disabled, the global rule is no longer in force: "RU" loses its prefix penalty.
    config.profiles[0].rules[0].isEnabled = false;
    result = SmartStrokeAllocator::allocate("com.example.editor", config);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->primaryPattern, "U");
    EXPECT_EQ(result->alternatives, (Alternatives{"D", "RU", "RD", "UL", "UR"}));

    // With the rest of the pool taken, the overridden global rule is what is left, and reported.
    config.profiles[0].rules[0].isEnabled = true;
    std::vector<GestureRule> taken;
    for (const auto& pattern : SmartStrokeAllocator::candidatePool()) {
        if (pattern != "R") taken.push_back(rule(pattern));
    }
    config.profiles[1].rules = taken;
    result = SmartStrokeAllocator::allocate("com.example.editor", config);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->primaryPattern, "R");
    EXPECT_TRUE(result->alternatives.empty());
    ASSERT_TRUE(result->globalConflictRule);
    EXPECT_EQ(result->globalConflictRule->id, globalR.id);
    EXPECT_FALSE(SmartStrokeAllocator::allocate("*", config)->globalConflictRule) << "the global target overrides nothing";
}

TEST(SmartStrokeAllocatorTest, InspectionFindsBlockingTargetRulesAndShadowedGlobalOnes) {
    AppConfig config;
    GestureRule trackpad = rule("U");
    trackpad.gestureType = GestureType::trackpadTap(3);
    config.profiles = {profile("*", {rule("R"), rule("D", false)}), profile("com.example.editor", {rule("L", false), trackpad})};
    auto inspection = SmartStrokeAllocator::inspectConflict("←", "com.example.editor", config);
    EXPECT_TRUE(inspection.hasBlockingTargetConflict()) << "a disabled target rule blocks";
    EXPECT_FALSE(SmartStrokeAllocator::inspectConflict("U", "com.example.editor", config).hasBlockingTargetConflict())
        << "a trackpad rule never conflicts";
    EXPECT_TRUE(SmartStrokeAllocator::inspectConflict("R", "com.example.editor", config).globalShadowedRule);
    EXPECT_FALSE(SmartStrokeAllocator::inspectConflict("D", "com.example.editor", config).globalShadowedRule)
        << "a disabled global rule is not shadowed";
    EXPECT_FALSE(SmartStrokeAllocator::inspectConflict("R", "*", config).globalShadowedRule);
    EXPECT_EQ(SmartStrokeAllocator::inspectConflict("  ", "com.example.editor", config), SmartStrokeAllocator::PatternConflictInspection{});
}

} // namespace
} // namespace morvane
