#pragma once

#include <string_view>

namespace morvane::ApplicationIdentity {

// The program's own bundle identifier: the name its privacy grants and its own event taps are
// recorded under.
inline constexpr std::string_view bundleIdentifier = "com.morvane.fenro";
// What the program's own windows are known by on the desktop: its desktop entry id ("fenro"),
// and in any letter case its WM_CLASS ("fenro", "Fenro"), which the workspace names a window's
// application by when no configured identifier claims it.
inline constexpr std::string_view desktopIdentifier = "fenro";
// How the program names itself where a process owner is written out.
inline constexpr std::string_view selfOwnerName = "self(Fenro)";
// The program's own 128-bit id, from which its identifier of the machine is derived (see
// SystemInfo::machineIdentifier). Fixed for good: a new value would give every machine a new
// identifier in log file names and exported bundles.
inline constexpr std::string_view machineApplicationId = "93f07cbb50a34772b08866d508bb3904";

} // namespace morvane::ApplicationIdentity
