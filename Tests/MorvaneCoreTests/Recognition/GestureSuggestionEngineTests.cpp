#include "MorvaneCore/Recognition/GestureSuggestionEngine.hpp"

#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using testing::strokeRule;
using testing::trackpadRule;
using S = GestureLearningStage;

std::vector<std::string> summary(const std::vector<GestureCoachSuggestion>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.direction + ":" + s.pattern + (s.executesOnRelease ? "!" : ""));
    return out;
}

TEST(GestureSuggestionEngineTest, ContinuationsOfTheDrawnPattern) {
    const std::vector<GestureRule> rules{strokeRule("U"), strokeRule("UR"), strokeRule("URD"), strokeRule("UL", false),
                                         trackpadRule("UD"), strokeRule("UDD")};
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("u", rules, std::nullopt)), (std::vector<std::string>{"R:UR!"}));
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("↑", rules, std::nullopt)), (std::vector<std::string>{"R:UR!"}));
    const auto first = GestureSuggestionEngine::suggestions("U", rules, std::nullopt).front();
    EXPECT_EQ(first.actionName, rules[1].localizedName());
    EXPECT_EQ(first.action, std::optional<ActionModel>(rules[1].action));
}

TEST(GestureSuggestionEngineTest, TiesOrderByNameAndNothingDrawnCoversEveryDirection) {
    const std::vector<GestureRule> rules{strokeRule("URL", true, "Zoom"), strokeRule("URD", true, "Archive"), strokeRule("↘R"),
                                         strokeRule("D")};
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("U", rules, std::nullopt)), (std::vector<std::string>{"R:URD"}));
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("", rules, std::nullopt)),
              (std::vector<std::string>{"U:URD", "D:D!", "↘:↘R"}));
}

TEST(GestureSuggestionEngineTest, StagesPreferReachedRulesButNeverHideEverything) {
    const std::vector<GestureRule> rules{strokeRule("URD"), strokeRule("UR")};
    // Neither is a stage-1 pattern, so both stay eligible and the shorter wins.
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("U", rules, S::stage1Essentials)), (std::vector<std::string>{"R:UR!"}));
    const std::vector<GestureRule> staged{strokeRule("RDL"), strokeRule("RD", true, "z")};
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("R", staged, S::stage2Common)), (std::vector<std::string>{"D:RD!"}));
    // Nothing drawn: a direction without a stage rule still falls back to all active rules.
    const std::vector<GestureRule> early{strokeRule("L"), strokeRule("URDL")};
    EXPECT_EQ(summary(GestureSuggestionEngine::suggestions("", early, S::stage1Essentials)), (std::vector<std::string>{"U:URDL", "L:L!"}));
}

} // namespace
} // namespace morvane
