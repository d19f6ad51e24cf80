#pragma once

#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace morvane {

// Geometry of moving and resizing a window from anywhere inside it. Window-server coordinates
// (origin top left, y down). Pure.
namespace WindowAnywhereGeometry {

// How much of a moved window must stay on its display, and the smallest size a resize makes.
inline constexpr double minimumReachableHorizontalOverlap = 72;
inline constexpr double minimumReachableVerticalOverlap = 34;
inline constexpr platform::Size defaultMinimumSize{220, 140};

// The anchor of a press inside (or just outside) a window frame: corners within a third of both
// ends, edges within 0.22 of one, otherwise the corner of the press's quadrant.
WindowResizeAnchor resizeAnchor(platform::Point point, const platform::Rect& frame);

// The display a moved frame belongs to: the display under the pointer (grown by 2 pt) unless
// preferFrame, else the one holding the frame's centre, else the one it overlaps most.
std::optional<platform::Rect> displayForMovedFrame(platform::Point pointer, bool preferFrame,
                                                   std::span<const platform::Rect> displays, const platform::Rect& frame);

// The frame resized from the anchor by the pointer delta, at least minSize, with the moving edges
// kept on the window's display.
platform::Rect computeResizedFrame(const platform::Rect& initialFrame, WindowResizeAnchor anchor, platform::Point delta,
                                   platform::Size minSize, std::span<const platform::Rect> visibleDisplays);

// Whether the window already fills the maximized frame of its display (the display's visible
// frame inset by the gap), each edge within the tolerance. False for an invalid frame or when no
// display holds the window's centre.
bool occupiesMaximizedFrame(const platform::Rect& frame, std::span<const platform::Rect> visibleFrames, double gap, double tolerance);

} // namespace WindowAnywhereGeometry

} // namespace morvane
