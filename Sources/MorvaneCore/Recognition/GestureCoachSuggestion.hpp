#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <optional>
#include <string>

namespace morvane {

// Where the stroke drawn so far leads when it continues in one direction.
struct GestureCoachSuggestion {
    std::string direction;      // the token the stroke would continue with
    std::string pattern;        // normalised pattern of the suggested rule
    std::string actionName;     // display name of the suggested rule
    bool executesOnRelease = false; // releasing after this one segment runs the rule
    std::optional<ActionModel> action;
    bool operator==(const GestureCoachSuggestion&) const = default;
};

} // namespace morvane
