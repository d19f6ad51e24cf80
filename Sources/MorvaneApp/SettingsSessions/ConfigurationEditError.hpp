#pragma once

#include <string_view>

namespace morvane::app {

// Why a configuration edit was refused; each case has the localization key of its text.
enum class ConfigurationEditError {
    busy,
    conflict,
    invalidApplication,
    saveFailed,
    targetRemoved,
    actionRequired,
    profileDisabled,
    activationChanged,
    duplicateTrigger,
};

std::string_view localizationKey(ConfigurationEditError error);

} // namespace morvane::app
