#pragma once

#include "MorvaneCore/Recognition/GesturePracticeEvaluation.hpp"
#include "Platform/Geometry.hpp"

#include <span>

namespace morvane {

// Judges practice strokes against one target rule with the same recognisers, resolver and rule
// matching as real strokes. Pure: every call replays the points through fresh recognisers.
namespace GesturePracticeEvaluator {

GesturePracticeEvaluation evaluate(std::span<const platform::Point> points, const GestureRule& targetRule,
                                   std::span<const GestureRule> activeRules, double minSegmentLength, bool wasCancelled);

GesturePracticeLiveFeedback liveFeedback(std::span<const platform::Point> points, const GestureRule& targetRule,
                                         std::span<const GestureRule> activeRules, double minSegmentLength);

} // namespace GesturePracticeEvaluator

} // namespace morvane
