#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace morvane {

// An area of a display a window can be snapped into. Stored and compared by its raw name, which is
// also the name of the window action that puts a window there.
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
std::optional<SnapZone> snapZoneFromString(std::string_view raw);
const std::array<SnapZone, 21>& allSnapZones();
// The window action of the same raw name, when there is one.
std::optional<WindowActionType> windowAction(SnapZone zone);

} // namespace morvane
