#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <string>

namespace morvane::testing {

// A mouse-stroke rule for `pattern` running `action`, with an id of its own.
inline GestureRule strokeRule(const std::string& pattern, ActionModel action) {
    GestureRule rule;
    rule.id = UUID::random();
    rule.pattern = pattern;
    rule.gestureType = GestureType::mouseStroke(pattern);
    rule.action = std::move(action);
    return rule;
}

} // namespace morvane::testing
