#include "MorvaneCore/Windows/SnapZone.hpp"

#include <array>
#include <utility>

namespace morvane {

namespace {

constexpr std::array<std::pair<SnapZone, std::string_view>, 21> names{{
    {SnapZone::maximize, "maximize"},
    {SnapZone::leftHalf, "leftHalf"},
    {SnapZone::rightHalf, "rightHalf"},
    {SnapZone::topHalf, "topHalf"},
    {SnapZone::bottomHalf, "bottomHalf"},
    {SnapZone::topLeftQuarter, "topLeftQuarter"},
    {SnapZone::topRightQuarter, "topRightQuarter"},
    {SnapZone::bottomLeftQuarter, "bottomLeftQuarter"},
    {SnapZone::bottomRightQuarter, "bottomRightQuarter"},
    {SnapZone::center, "center"},
    {SnapZone::leftThird, "leftThird"},
    {SnapZone::centerThird, "centerThird"},
    {SnapZone::rightThird, "rightThird"},
    {SnapZone::leftTwoThirds, "leftTwoThirds"},
    {SnapZone::rightTwoThirds, "rightTwoThirds"},
    {SnapZone::topLeftSixth, "topLeftSixth"},
    {SnapZone::topCenterSixth, "topCenterSixth"},
    {SnapZone::topRightSixth, "topRightSixth"},
    {SnapZone::bottomLeftSixth, "bottomLeftSixth"},
    {SnapZone::bottomCenterSixth, "bottomCenterSixth"},
    {SnapZone::bottomRightSixth, "bottomRightSixth"},
}};

} // namespace

std::string_view toString(SnapZone zone) {
    for (const auto& [value, name] : names) {
        if (value == zone) return name;
    }
    return {};
}

std::optional<SnapZone> snapZoneFromString(std::string_view raw) {
    for (const auto& [value, name] : names) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

} // namespace morvane
