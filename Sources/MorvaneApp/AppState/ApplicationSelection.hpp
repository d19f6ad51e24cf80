#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app {

// A chosen application.
struct ApplicationSelection {
    std::string bundleIdentifier;
    std::string name;

    // The trimmed identifier with the trimmed name (the identifier when the name is empty); none
    // for an absent or empty identifier, "*", or one that still holds white space or control
    // characters.
    static std::optional<ApplicationSelection> validated(std::optional<std::string_view> bundleIdentifier,
                                                         std::optional<std::string_view> displayName);

    bool operator==(const ApplicationSelection&) const = default;
};

// A running application as the frontmost tracker remembers it.
struct RunningApplicationIdentity {
    std::int32_t processID = 0;
    std::optional<ApplicationSelection> selection;
    bool terminated = false;
    bool operator==(const RunningApplicationIdentity&) const = default;
};

} // namespace morvane::app
