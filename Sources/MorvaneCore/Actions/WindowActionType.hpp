#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class WindowActionType {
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
    nextDisplay,
    prevDisplay,
    minimize,
    toggleFullScreen,
    closeWindow,
    closeAll,
    enterFullScreen,
    exitFullScreen,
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
    restore,
    almostMaximize
};

std::string_view toString(WindowActionType value);
// Exact raw string only (case-sensitive).
std::optional<WindowActionType> windowActionTypeFromString(std::string_view raw);
// Every case in declaration order.
const std::array<WindowActionType, 31>& allWindowActionTypes();
// The localized name shown in pickers and rule lists.
std::string displayName(WindowActionType value);

void to_json(nlohmann::json& json, WindowActionType value);
// Throws ActionDecodingError for anything but one of the raw strings.
void from_json(const nlohmann::json& json, WindowActionType& value);

} // namespace morvane

template <>
struct std::hash<morvane::WindowActionType> {
    std::size_t operator()(morvane::WindowActionType value) const noexcept {
        return std::hash<std::string_view>{}(morvane::toString(value));
    }
};
