#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class SystemActionType {
    volumeUp,
    volumeDown,
    volumeMute,
    brightnessUp,
    brightnessDown,
    mediaPlayPause,
    mediaNext,
    mediaPrev,
    lockScreen,
    sleepDisplay,
    sleepSystem,
    missionControl,
    showDesktop,
    launchpad,
    screenshot,
    switchToPreviousApp,
    switchToPreviousWindow,
    hideActiveApp,
    quitActiveApp,
    switchSpaceLeft,
    switchSpaceRight,
    volumeMuteOn,
    volumeMuteOff,
    showWindowSwitcher,
    showSameAppWindowSwitcher
};

std::string_view toString(SystemActionType value);
// Exact raw string only (case-sensitive).
std::optional<SystemActionType> systemActionTypeFromString(std::string_view raw);
// Every case in declaration order.
const std::array<SystemActionType, 25>& allSystemActionTypes();
// The localized name shown in pickers and rule lists.
std::string displayName(SystemActionType value);

void to_json(nlohmann::json& json, SystemActionType value);
// Throws ActionDecodingError for anything but one of the raw strings.
void from_json(const nlohmann::json& json, SystemActionType& value);

} // namespace morvane

template <>
struct std::hash<morvane::SystemActionType> {
    std::size_t operator()(morvane::SystemActionType value) const noexcept {
        return std::hash<std::string_view>{}(morvane::toString(value));
    }
};
