/*
 * Pins how a pattern string is sorted into one of three ordered learning stages, and the lookups
 * that go from a stage to its number, pattern list and text keys. Spaces, tabs and letter case do
 * not affect the sorting.
 */
#include "MorvaneCore/Recognition/GestureLearningStage.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using S = GestureLearningStage;

TEST(GestureLearningStageTest, StageOfAPattern) {
    struct Case { const char* pattern; S expected; };
    const Case cases[] = {
        {"U", S::stage1Essentials}, {" r\t", S::stage1Essentials}, {" ud ", S::stage2Common}, {"RL", S::stage2Common},
        {"↘↙", S::stage2Common},   {"↘", S::stage3Advanced},      {"", S::stage3Advanced},   {"circle", S::stage3Advanced},
        {"URD", S::stage3Advanced},
        {"\nU", S::stage2Common}, // line breaks are not trimmed, so this is two characters
    };
    // Length matters as well as content: one cardinal letter is stage 1, two directions are stage
    // 2, and a lone diagonal, a circle or an empty string falls through to stage 3.
    for (const Case& c : cases) {
        EXPECT_EQ(GestureLearningStages::stage(c.pattern), c.expected) << c.pattern;
    }
}

TEST(GestureLearningStageTest, RawValuesAndOrder) {
    EXPECT_EQ(GestureLearningStages::fromRawValue(2), S::stage2Common);
    EXPECT_FALSE(GestureLearningStages::fromRawValue(0));
    EXPECT_FALSE(GestureLearningStages::fromRawValue(4));
    EXPECT_LT(S::stage1Essentials, S::stage3Advanced);
    EXPECT_EQ(GestureLearningStages::designatedPatterns(S::stage2Common).size(), 6u);
    // Stage 3 is the catch-all, so it has no list of its own.
    EXPECT_TRUE(GestureLearningStages::designatedPatterns(S::stage3Advanced).empty());
    EXPECT_EQ(GestureLearningStages::titleKey(S::stage2Common), "stages.stage2.title");
    EXPECT_EQ(GestureLearningStages::descKey(S::stage3Advanced), "stages.stage3.desc");
}

} // namespace
} // namespace morvane
