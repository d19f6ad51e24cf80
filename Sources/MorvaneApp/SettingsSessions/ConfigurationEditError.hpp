#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// Why a configuration edit was not stored.
enum class ConfigurationEditError {
    conflict,
    persistenceFailed,
    targetRemoved,
    profileDisabled,
    activationChanged,
    busy,
    invalidApplication,
    actionRequired,
    duplicateTrigger,
};

// The localization key of its text.
std::string_view localizationKey(ConfigurationEditError error);
// The text the interface shows for it.
std::string localizedMessage(ConfigurationEditError error);

// A commit's answer.
struct ConfigurationCommitResult {
    std::optional<ConfigurationEditError> rejection;
    bool isSaved() const { return !rejection; }
    static ConfigurationCommitResult saved() { return {}; }
    static ConfigurationCommitResult rejected(ConfigurationEditError error) { return {error}; }
    bool operator==(const ConfigurationCommitResult&) const = default;
};

} // namespace morvane::app
