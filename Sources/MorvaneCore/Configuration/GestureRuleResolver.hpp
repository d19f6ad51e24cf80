#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// Which rules are in force for the application under the pointer: that application's profile
// first, then the global profile's rules whose trigger is still free. Pure functions, callable
// from any thread.
namespace GestureRuleResolver {

// The patterns offered for new rules, in order.
const std::array<std::string_view, 26>& stockPatterns();

// The rule a stroke runs, or none.
std::optional<GestureRule> findRule(std::string_view pattern, std::optional<std::string_view> activeBundleId,
                                    const std::vector<AppProfile>& profiles, const AIConfig* aiConfig = nullptr);
// The mouse-stroke rules in force, each pattern once.
std::vector<GestureRule> activeRules(std::optional<std::string_view> activeBundleId, const std::vector<AppProfile>& profiles,
                                     const AIConfig* aiConfig = nullptr);
// The trackpad rules in force, each trigger once.
std::vector<GestureRule> activeTrackpadRules(std::optional<std::string_view> activeBundleId, const std::vector<AppProfile>& profiles,
                                             const AIConfig* aiConfig = nullptr);
// Normalised patterns of the valid mouse-stroke rules of the list, disabled ones included.
std::unordered_set<std::string> occupiedPatterns(const std::vector<GestureRule>& rules);
// The first stock pattern not in `occupied` (compared normalised), or none.
std::optional<std::string> suggestedFreePattern(const std::unordered_set<std::string>& occupied);

} // namespace GestureRuleResolver

} // namespace morvane
