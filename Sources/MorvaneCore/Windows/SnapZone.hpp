#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// Where a window can be snapped, stored and compared by its raw name.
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

} // namespace morvane
