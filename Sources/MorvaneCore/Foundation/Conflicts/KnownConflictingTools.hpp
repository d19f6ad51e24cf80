#pragma once

#include <array>

#include "MorvaneCore/Foundation/Conflicts/ConflictingApplication.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::KnownConflictingTools {

// The known competing tools, one row per identifier; the order decides which row of a tool is
// reported.
const std::vector<ConflictingApplication>& applications();
// The rows' identifiers normalised (trimmed, lower case), index for index.
const std::vector<std::string>& normalizedIdentifiers();

struct IdentifierPrefix {
    std::string_view prefix; // lower case
    std::string_view displayName;
};
// Identifier beginnings that also mark a known tool as running.
std::span<const IdentifierPrefix> identifierPrefixes();

// Process names (lower case) of the tools above that run without a window, as daemons or from a
// tray, so that only their processes tell they run.
bool isWindowlessToolName(std::string_view lowercaseProcessName);

bool isScrollToolName(std::string_view displayName);
bool isWindowManagerName(std::string_view displayName);
// Lower-case process names whose taps are the system's own.
bool isSystemOwnerName(std::string_view lowercaseName);
// Components of a bundle identifier that say nothing about the product ("com", "helper", …).
bool isGenericIdentifierWord(std::string_view lowercaseWord);

inline constexpr std::string_view externalAltTabBundleIdentifier = "alttab";
// The window switchers this desktop may run beside ours, by identifier or process name (lower
// case): whichever of them runs may hold the same hotkeys.
inline constexpr std::array<std::string_view, 3> externalWindowSwitcherNames{externalAltTabBundleIdentifier, "skippy-xd", "superswitcher"};
inline constexpr std::string_view unknownMouseFilterDescriptionKey = "conflict.app.unknown_mouse_filter";

} // namespace morvane::KnownConflictingTools
