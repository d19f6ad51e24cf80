/*
 * Declares stateless functions over two inputs, the rule list and the usage summaries keyed by
 * rule id; a rule without an entry in the map counts as never used.
 */
#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"
#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"
#include "MorvaneCore/Recognition/GestureLearningStage.hpp"

#include <span>
#include <unordered_map>
#include <vector>

namespace morvane {

using GestureUsageSummaries = std::unordered_map<UUID, GestureUsageSummary>;

// Judges from the usage statistics how far the user has learned the gestures.
namespace GestureStageManager {

// Counts the rules of one stage. The ratio is completed / total, but 1.0 for a stage without
// rules, where both counts are 0.
struct StageProgress {
    int completed = 0;
    int total = 0;
    double ratio = 0;
    bool operator==(const StageProgress&) const = default;
};

bool isStageMastered(GestureLearningStage stage, const GestureUsageSummaries& summaries, std::span<const GestureRule> rules);
GestureLearningStage determineCurrentStage(const GestureUsageSummaries& summaries, std::span<const GestureRule> rules);
StageProgress stageProgress(GestureLearningStage stage, const GestureUsageSummaries& summaries, std::span<const GestureRule> rules);
// Keeps the order of the suggestions that remain; with stage 3 as maxStage the whole list comes
// back.
std::vector<GestureCoachSuggestion> filterSuggestions(const std::vector<GestureCoachSuggestion>& suggestions,
                                                      GestureLearningStage maxStage);

} // namespace GestureStageManager

} // namespace morvane
