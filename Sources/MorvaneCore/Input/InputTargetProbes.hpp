#pragma once

#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace morvane {

// Appends the point unless a coordinate is not finite or a listed point lies within 0.5 pt.
void appendProbePoint(std::vector<platform::Point>& points, platform::Point point);

// The points inside a window at which a captured target is checked again, most telling first
// (at most five): in the display part that shows most of it, the clamped pointer, a point near
// its top and its centre; then the pointer clamped into the whole frame and the frame's centre.
std::vector<platform::Point> targetProbePoints(const platform::Rect& window, const std::vector<platform::Rect>& visibleDisplays,
                                               std::optional<platform::Point> pointer);

// What the tap side knows about a point, from caches only: the fresh window snapshot, the front
// process, the surfaces there (look-through overlays left out) and whether the point is on the dock.
struct PointSurroundings {
    CachedInputWindowsPtr snapshot;
    std::optional<FocusRecoveryProcess> front;
    std::vector<CachedInputWindows::Surface> surfaces;
    bool onDock = false;
};
// None for a point that is not finite. Without `withSurfaces` the surfaces are read only where
// the dock's test needs them (in the dock's strip), and are otherwise left empty.
std::optional<PointSurroundings> pointSurroundings(platform::Point point, bool withSurfaces = true);

struct InitialWindow {
    platform::WindowID id = 0;
    platform::Rect frame;
    bool operator==(const InitialWindow&) const = default;
};
// The standard window a press at the point lands on, from the input window cache only (never the
// main thread): none on the dock, over shell chrome, on non-standard layers or without a snapshot.
std::optional<InitialWindow> liveInitialWindowAt(platform::Point point);

} // namespace morvane
