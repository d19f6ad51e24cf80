#pragma once

#include <string_view>

namespace morvane::ApplicationIdentity {

// The program's own bundle identifier: the name its privacy grants and its own event taps are
// recorded under.
inline constexpr std::string_view bundleIdentifier = "com.morvane.fenro";
// How the program names itself where a process owner is written out.
inline constexpr std::string_view selfOwnerName = "self(Fenro)";

} // namespace morvane::ApplicationIdentity
