#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/Recognition/ClickCoachResults.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Decides what the click coach says about a click on another application's element: which rule
// already does the same, and which free gesture could take over its shortcut. Close commands mean
// different things in editors, browsers and ordinary applications, so they are compared by what
// they close rather than by their keys alone. Pure functions, callable from any thread.
namespace ClickCoachResolver {

// What a close-like click closes: its own scope, else the one its window command implies.
std::optional<CloseTargetScope> effectiveScope(const PassiveClickAction& click);

// Whether `action` does what `click` did.
bool matches(const ActionModel& action, const PassiveClickAction& click);

// The name under which the click's effect is shown, with or without the rule that matched it.
std::string resolvedDisplayActionName(const PassiveClickAction& click, const GestureRule* matchedRule = nullptr);

// The first enabled mouse-stroke rule of `rules` that does what the click did.
std::optional<ClickCoachSuggestion> suggestion(const PassiveClickAction& click, const std::vector<GestureRule>& rules);

// The first rule in force for the active application that does what the click did.
std::optional<ClickActionMatch> existingMatch(const PassiveClickAction& click, std::optional<std::string_view> activeBundleId,
                                              const std::vector<AppProfile>& profiles);

// A free pattern for the click's shortcut, when no rule in force does the same already.
std::optional<ClickDiscoverySuggestion> discoverySuggestion(const PassiveClickAction& click,
                                                            std::optional<std::string_view> activeBundleId,
                                                            const std::vector<AppProfile>& profiles);

} // namespace ClickCoachResolver

} // namespace morvane
