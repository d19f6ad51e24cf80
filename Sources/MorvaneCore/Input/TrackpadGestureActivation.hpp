#pragma once

#include <cstdint>

namespace morvane::TrackpadGestureActivation {

// Trackpad gestures are armed only while, of Shift, Control, Option and Command, exactly Control
// and Option are held.
inline constexpr std::uint64_t modifierMask = 0x1E0000;
inline constexpr std::uint64_t armedFlags = 0xC0000;

inline bool isArmed(std::uint64_t eventFlags) { return (eventFlags & modifierMask) == armedFlags; }

} // namespace morvane::TrackpadGestureActivation
