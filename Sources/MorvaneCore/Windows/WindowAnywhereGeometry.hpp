#pragma once

#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <span>

namespace morvane {

// Geometry of moving and resizing a window from anywhere inside it. Window-server coordinates
// (origin top left, y down); rounding is half away from zero, coordinate by coordinate. Pure.
namespace WindowAnywhereGeometry {

// How much of a moved window must stay on its display, and the smallest size a resize makes.
inline constexpr double minimumReachableHorizontalOverlap = 72;
inline constexpr double minimumReachableVerticalOverlap = 34;
inline constexpr platform::Size defaultMinimumSize{220, 140};

platform::Point roundedPoint(platform::Point point);

// The display that governs a frame: with a cursor, the first display (grown by 2 pt) holding it;
// else the one holding the frame's centre; else the only one, or the one it overlaps most.
std::optional<platform::Rect> referenceDisplay(std::optional<platform::Point> cursor, std::span<const platform::Rect> visibleDisplays,
                                               const platform::Rect& frame);

// The anchor of a grab inside (or just outside) a window frame: corners within a third of both
// ends, edges within 0.22 of one, otherwise the corner of the grab's quadrant.
WindowResizeAnchor resolveAnchor(platform::Point grabPoint, const platform::Rect& frame);

// The frame moved by the pointer's travel, keeping its top on the display and a reachable part
// of it (72 × 34 pt, less for smaller windows or displays) on the display.
platform::Rect computeMovedFrame(const platform::Rect& initialFrame, platform::Point delta, std::optional<platform::Point> cursor,
                                 std::span<const platform::Rect> visibleDisplays);

// The frame resized from the anchor by the pointer's travel, at least minSize (never below
// 120 × 90, never forced beyond the window's own size), kept reachable on its display.
platform::Rect computeResizedFrame(const platform::Rect& initialFrame, WindowResizeAnchor anchor, platform::Point delta,
                                   platform::Size minSize, std::span<const platform::Rect> visibleDisplays);

// Whether the frame fills its display's padded area, within the tolerance; a frame hugging the
// almost-maximized (inset) area is not maximized.
bool isMaximizedFrame(const platform::Rect& frame, std::span<const platform::Rect> visibleDisplays, double padding, double tolerance);

// The names the event tap calls.
inline WindowResizeAnchor resizeAnchor(platform::Point point, const platform::Rect& frame) { return resolveAnchor(point, frame); }
inline std::optional<platform::Rect> displayForMovedFrame(platform::Point pointer, bool preferFrame,
                                                          std::span<const platform::Rect> displays, const platform::Rect& frame) {
    return referenceDisplay(preferFrame ? std::nullopt : std::optional(pointer), displays, frame);
}
inline bool occupiesMaximizedFrame(const platform::Rect& frame, std::span<const platform::Rect> visibleFrames, double gap,
                                   double tolerance) {
    return isMaximizedFrame(frame, visibleFrames, gap, tolerance);
}

} // namespace WindowAnywhereGeometry

} // namespace morvane
