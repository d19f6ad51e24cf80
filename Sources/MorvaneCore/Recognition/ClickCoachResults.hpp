#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include <optional>
#include <string>

namespace morvane {

// A rule in force for the active application already does what a click did.
struct ClickActionMatch {
    std::string pattern;    // normalised pattern of the rule
    std::string actionName; // display name of the click's effect
    bool isGlobal = false;  // the rule belongs to the enabled global profile
    bool operator==(const ClickActionMatch&) const = default;
};

// A hint naming the gesture that would have done what a click did.
struct ClickCoachSuggestion {
    std::string pattern;
    std::string actionName;
    std::string cooldownKey;
    bool operator==(const ClickCoachSuggestion&) const = default;
};

// A free gesture proposed for the shortcut of a click no rule covers yet.
struct ClickDiscoverySuggestion {
    std::string title;
    ShortcutAction shortcut;
    std::string bundleId;
    std::string appName;
    std::string recommendedPattern;
    std::string cooldownKey;
    std::optional<CloseTargetScope> actionScope;
    std::optional<WindowActionType> windowAction;
    bool operator==(const ClickDiscoverySuggestion&) const = default;
};

} // namespace morvane
