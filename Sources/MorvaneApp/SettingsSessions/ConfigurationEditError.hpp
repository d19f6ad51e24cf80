#pragma once

#include <optional>
#include <string>

namespace morvane::app {

// Why a configuration edit was not stored.
enum class ConfigurationEditError { conflict, persistenceFailed, targetRemoved, profileDisabled, activationChanged, busy };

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
