/*
 * Derives the user's learning stage from the success counts of the rules. stageRules assigns rules
 * to a stage by pattern, summaryOf finds their counts by rule id, and the public functions judge
 * mastery and progress from the two. Nothing is stored: the answers are worked out afresh from the
 * arguments on every call.
 */
#include "MorvaneCore/Recognition/GestureStageManager.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>

namespace morvane::GestureStageManager {
namespace {

constexpr std::int64_t kCompletedSuccesses = 3;

bool isDesignated(const std::string& upperPattern, GestureLearningStage stage) {
    const auto& list = GestureLearningStages::designatedPatterns(stage);
    return std::find(list.begin(), list.end(), upperPattern) != list.end();
}

// The rules of a stage, compared upper-cased only; stage 3 takes every rule of neither other stage.
std::vector<const GestureRule*> stageRules(GestureLearningStage stage, std::span<const GestureRule> rules) {
    std::vector<const GestureRule*> out;
    for (const GestureRule& rule : rules) {
        const std::string upper = PatternText::uppercased(rule.pattern);
        const bool belongs = stage == GestureLearningStage::stage3Advanced
                                 ? !isDesignated(upper, GestureLearningStage::stage1Essentials) &&
                                       !isDesignated(upper, GestureLearningStage::stage2Common)
                                 : isDesignated(upper, stage);
        // The pointers lead into the caller's span and hold only as long as its rules do.
        if (belongs) out.push_back(&rule);
    }
    return out;
}

const GestureUsageSummary* summaryOf(const GestureRule& rule, const GestureUsageSummaries& summaries) {
    auto it = summaries.find(rule.id);
    return it == summaries.end() ? nullptr : &it->second;
}

bool isCompleted(const GestureRule& rule, const GestureUsageSummaries& summaries) {
    const GestureUsageSummary* s = summaryOf(rule, summaries);
    return s && s->successCount >= kCompletedSuccesses;
}

} // namespace

bool isStageMastered(GestureLearningStage stage, const GestureUsageSummaries& summaries, std::span<const GestureRule> rules) {
    if (stage == GestureLearningStage::stage3Advanced) return true;
    const auto members = stageRules(stage, rules);
    if (members.empty()) return true;
    // This test matters for a one-rule stage: with two or more rules, three successes each already
    // reach the sum of 6 asked for below.
    if (std::all_of(members.begin(), members.end(), [&](const GestureRule* r) { return isCompleted(*r, summaries); })) return true;
    std::int64_t sum = 0;
    for (const GestureRule* r : members) {
        const GestureUsageSummary* s = summaryOf(*r, summaries);
        // One unused rule blocks the stage however high the others are: counts of 4, 1, 1 pass
        // with a sum of 6, while 7, 0, 1 fail.
        if (!s || s->successCount < 1) return false;
        sum += s->successCount;
    }
    return sum >= 6;
}

GestureLearningStage determineCurrentStage(const GestureUsageSummaries& summaries, std::span<const GestureRule> rules) {
    // The later stage is asked first, so mastering stage 2 leads to stage 3 without stage 1 being
    // looked at. An empty rule list also ends here, as a stage without rules counts as mastered.
    if (isStageMastered(GestureLearningStage::stage2Common, summaries, rules)) return GestureLearningStage::stage3Advanced;
    if (isStageMastered(GestureLearningStage::stage1Essentials, summaries, rules)) return GestureLearningStage::stage2Common;
    return GestureLearningStage::stage1Essentials;
}

StageProgress stageProgress(GestureLearningStage stage, const GestureUsageSummaries& summaries, std::span<const GestureRule> rules) {
    const auto members = stageRules(stage, rules);
    // Avoids 0 / 0 and agrees with isStageMastered, which also takes an empty stage as done.
    if (members.empty()) return {0, 0, 1.0};
    const int completed = static_cast<int>(
        std::count_if(members.begin(), members.end(), [&](const GestureRule* r) { return isCompleted(*r, summaries); }));
    const int total = static_cast<int>(members.size());
    // The ratio can stay below 1 for a mastered stage: counts of 4, 1, 1 give 1 completed rule of
    // 3.
    return {completed, total, static_cast<double>(completed) / total};
}

std::vector<GestureCoachSuggestion> filterSuggestions(const std::vector<GestureCoachSuggestion>& suggestions,
                                                      GestureLearningStage maxStage) {
    if (maxStage == GestureLearningStage::stage3Advanced) return suggestions;
    std::vector<GestureCoachSuggestion> out;
    for (const GestureCoachSuggestion& s : suggestions) {
        // Compares enumerators, so GestureLearningStage has to keep its stages in ascending order.
        if (GestureLearningStages::stage(s.pattern) <= maxStage) out.push_back(s);
    }
    return out;
}

} // namespace morvane::GestureStageManager
