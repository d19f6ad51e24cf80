#include "MorvaneCore/EventTap/AnywhereFrameRules.hpp"

#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::AnywhereFrameRules {

platform::Rect movedFrame(const platform::Rect& initial, platform::Point start, platform::Point p,
                          std::span<const platform::Rect> displays) {
    const platform::Point delta{p.x - start.x, p.y - start.y};
    platform::Rect f{{std::round(initial.origin.x + delta.x), std::round(initial.origin.y + delta.y)},
                     {std::round(initial.size.width), std::round(initial.size.height)}};
    const auto display = WindowAnywhereGeometry::displayForMovedFrame(p, false, displays, f);
    if (!display) return f;
    const auto& d = *display;
    const double hOverlap = std::min({WindowAnywhereGeometry::minimumReachableHorizontalOverlap, f.size.width, d.size.width});
    const double vOverlap = std::min({WindowAnywhereGeometry::minimumReachableVerticalOverlap, f.size.height, d.size.height});
    if (f.origin.y < d.minY()) f.origin.y = d.minY();
    if (f.origin.y > d.maxY() - vOverlap) f.origin.y = d.maxY() - vOverlap;
    if (f.origin.x + f.size.width < d.minX() + hOverlap) f.origin.x = d.minX() + hOverlap - f.size.width;
    if (f.origin.x > d.maxX() - hOverlap) f.origin.x = d.maxX() - hOverlap;
    return f;
}

double clampedSnapGap(double gap) {
    if (!std::isfinite(gap)) return 0;
    return std::clamp(gap, 0.0, 32.0);
}

} // namespace morvane::AnywhereFrameRules
