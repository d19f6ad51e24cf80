#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"

#include <optional>
#include <string>

namespace morvane::app {

// A commit's answer: saved, or rejected with the reason.
struct ConfigurationCommitResult {
    std::optional<ConfigurationEditError> rejection;
    bool isSaved() const { return !rejection; }
    static ConfigurationCommitResult saved() { return {}; }
    static ConfigurationCommitResult rejected(ConfigurationEditError error) { return {error}; }
    bool operator==(const ConfigurationCommitResult&) const = default;
};

// The text the interface shows for an edit error.
std::string localizedMessage(ConfigurationEditError error);

} // namespace morvane::app
