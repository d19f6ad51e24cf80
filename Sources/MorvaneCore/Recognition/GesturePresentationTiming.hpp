#pragma once

namespace morvane::GesturePresentationTiming {

// Delays of the gesture overlays, in seconds.
inline constexpr double hudRevealDelay = 0.15;
inline constexpr double coachRevealDelay = 0.2;
inline constexpr double cheatSheetRevealDelay = 0.6;
inline constexpr double contextMenuHoldLimit = 1.2;

} // namespace morvane::GesturePresentationTiming
