#pragma once

#include "Platform/Geometry.hpp"

#include <span>

namespace morvane {

// Frame rules of a window-anywhere session. Window-server coordinates. Pure.
namespace AnywhereFrameRules {

// Distance from the press after which a session counts as moved.
inline constexpr double slop = 4;
// Distance from the press after which a move feeds the snap preview.
inline constexpr double snapPreviewDistance = 8;
// Least interval between two resize-indicator updates (system uptime).
inline constexpr double resizeIndicatorInterval = 0.016;
// Two presses this close in time and space on one window are a double click.
inline constexpr double doubleClickInterval = 0.42;
inline constexpr double doubleClickDistance = 8;
// A frame grown by this much still holds a press.
inline constexpr double pressFrameMargin = 4;

// The initial frame shifted by the pointer's travel, rounded to whole points, with its top edge
// kept on the display under the pointer and at least 72 × 34 points of it on that display.
platform::Rect movedFrame(const platform::Rect& initialFrame, platform::Point startCursor, platform::Point pointer,
                          std::span<const platform::Rect> displays);

// The snap gap within 0 to 32 (0 when not finite).
double clampedSnapGap(double gap);

} // namespace AnywhereFrameRules

} // namespace morvane
