#pragma once

#include "MorvaneCore/Recognition/GestureCoachSuggestion.hpp"
#include "MorvaneCore/Recognition/GestureLearningStage.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morvane::GestureSuggestionEngine {

// For each direction the stroke may continue in ("U", "R", "D", "L", then the diagonals), the
// rule the user reaches that way; at an early stage the rules of the reached stages come first.
std::vector<GestureCoachSuggestion> suggestions(std::string_view after, std::span<const GestureRule> rules,
                                                std::optional<GestureLearningStage> stage);

} // namespace morvane::GestureSuggestionEngine
