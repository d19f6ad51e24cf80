#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"
#include "Platform/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace morvane::testing {

inline GestureRule strokeRule(std::string pattern, bool enabled = true, std::string name = "") {
    GestureRule rule;
    rule.id = UUID::random();
    rule.name = std::move(name);
    rule.pattern = pattern;
    rule.gestureType = GestureType::mouseStroke(std::move(pattern));
    rule.isEnabled = enabled;
    return rule;
}

inline GestureRule trackpadRule(std::string pattern) {
    GestureRule rule = strokeRule(std::move(pattern));
    rule.gestureType = GestureType::trackpadSwipe(3, StrokeDirection::up);
    return rule;
}

// Points every `step` along the straight pieces between the corners.
inline std::vector<platform::Point> polyline(const std::vector<platform::Point>& corners, double step = 5) {
    std::vector<platform::Point> out{corners.front()};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        const platform::Point a = corners[i - 1];
        const platform::Point b = corners[i];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = 1; k <= n; ++k) out.push_back({a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
    }
    return out;
}

} // namespace morvane::testing
