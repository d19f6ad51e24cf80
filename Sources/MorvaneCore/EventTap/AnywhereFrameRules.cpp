/*
 * Turns pointer travel into a window frame through the shared window geometry, and bounds the snap
 * gap.
 */
#include "MorvaneCore/EventTap/AnywhereFrameRules.hpp"

#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::AnywhereFrameRules {

platform::Rect movedFrame(const platform::Rect& initial, platform::Point start, platform::Point p,
                          std::span<const platform::Rect> displays) {
    return WindowAnywhereGeometry::computeMovedFrame(initial, {p.x - start.x, p.y - start.y}, p, displays);
}

double clampedSnapGap(double gap) {
    // NaN would pass through clamp unchanged, and positive infinity would become 32.
    if (!std::isfinite(gap)) return 0;
    return std::clamp(gap, 0.0, 32.0);
}

} // namespace morvane::AnywhereFrameRules
