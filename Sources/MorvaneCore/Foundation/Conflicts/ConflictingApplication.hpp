#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace morvane {

// A running tool that competes with the program for input.
struct ConflictingApplication {
    // The tool's identifier (for an unknown tap owner: its bundle identifier, else its name).
    std::string bundleIdentifier;
    std::string displayName;
    // Localization key of the explanation shown to the user.
    std::string conflictDescriptionKey;
    bool operator==(const ConflictingApplication&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::ConflictingApplication> {
    std::size_t operator()(const morvane::ConflictingApplication& app) const noexcept;
};
