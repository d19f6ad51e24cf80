#pragma once

#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace morvane {

// Where a window can be snapped, stored and compared by its raw name. Rectangles are in
// window-server coordinates (origin at the main display's top left, y down), unrounded.
enum class SnapZone {
    maximize,
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    topLeftQuarter,
    topRightQuarter,
    bottomLeftQuarter,
    bottomRightQuarter,
    center,
    leftThird,
    centerThird,
    rightThird,
    leftTwoThirds,
    rightTwoThirds,
    topLeftSixth,
    topCenterSixth,
    topRightSixth,
    bottomLeftSixth,
    bottomCenterSixth,
    bottomRightSixth,
};

std::string_view toString(SnapZone zone);
// Exact, case-sensitive; nothing for any other string.
std::optional<SnapZone> snapZoneFromString(std::string_view raw);
const std::array<SnapZone, 21>& allSnapZones();

// The zone's rectangle inside the usable area `area`; a padding above 0 insets it on every side
// (the empty rectangle when a side would go negative), any other padding leaves it as is.
platform::Rect targetRect(SnapZone zone, const platform::Rect& area, double padding);
// The same on a screen: its usable area (visible frame without the safe-area insets) flipped into
// window-server coordinates around the given main display top.
platform::Rect targetRect(SnapZone zone, const platform::Screen& screen, double padding, double mainDisplayTop);
// The same around the live main display top.
platform::Rect targetRect(SnapZone zone, const platform::Screen& screen, double padding);

// The platform's rectangle inset: the empty rectangle at the centre when a side would go negative.
platform::Rect insetRect(const platform::Rect& rect, double dx, double dy);

} // namespace morvane
