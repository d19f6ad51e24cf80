#pragma once

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include <optional>
#include <string_view>

namespace morvane {

// Tells the program's own bundle identifier (current or of its earlier product line, or the name
// its windows carry on the desktop) from other applications', for the callers that must ignore the
// program's own windows, activations and shortcuts. The constants are lower case; the other side
// is lower-cased before comparing.
namespace FenroBundleIdentity {

inline constexpr std::string_view canonicalBundleID = ApplicationIdentity::bundleIdentifier;
inline constexpr std::string_view legacyBundleID = "com.morvane.morvane";
// The identifier the workspace gives the program's own windows (its desktop entry, its WM_CLASS).
inline constexpr std::string_view desktopID = ApplicationIdentity::desktopIdentifier;

// True for any of these constants, or for the running build's own identifier, in any letter case
// and with blanks around it; false for a missing or blank candidate.
bool isSelfBundleIdentifier(std::optional<std::string_view> candidate, std::optional<std::string_view> runtimeMainBundleID);

} // namespace FenroBundleIdentity

} // namespace morvane
