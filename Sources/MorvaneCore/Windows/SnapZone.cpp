#include "MorvaneCore/Windows/SnapZone.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 21> names{
    "maximize",        "leftHalf",       "rightHalf",         "topHalf",        "bottomHalf",
    "topLeftQuarter",  "topRightQuarter", "bottomLeftQuarter", "bottomRightQuarter", "center",
    "leftThird",       "centerThird",    "rightThird",        "leftTwoThirds",  "rightTwoThirds",
    "topLeftSixth",    "topCenterSixth", "topRightSixth",     "bottomLeftSixth", "bottomCenterSixth",
    "bottomRightSixth"};

} // namespace

std::string_view toString(SnapZone zone) { return names[static_cast<std::size_t>(zone)]; }

std::optional<SnapZone> snapZoneFromString(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) return static_cast<SnapZone>(i);
    }
    return std::nullopt;
}

const std::array<SnapZone, 21>& allSnapZones() {
    static const auto zones = [] {
        std::array<SnapZone, 21> all{};
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<SnapZone>(i);
        return all;
    }();
    return zones;
}

std::optional<WindowActionType> windowAction(SnapZone zone) { return windowActionTypeFromString(toString(zone)); }

} // namespace morvane
