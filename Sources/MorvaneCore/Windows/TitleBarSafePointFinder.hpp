#pragma once

#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace morvane {

// Points on a window's title bar or border that a synthetic drag can grab. Window-server
// coordinates; every point is rounded half away from zero.
struct TitleBarSafePointFinder {
    struct ProbeResult {
        platform::Point safePoint;
        // The safe point minus the drag's start, in whole points.
        platform::Point rewriteOffset;
        bool operator==(const ProbeResult&) const = default;
    };
    using Occlusion = std::function<bool(platform::Point)>;

    // Depth of the title-bar grab line below a window's or display's top.
    static constexpr double topRimYOffset = 3;

    // Up to six points on the grab line (the cursor's x first) and one lower; none for a window
    // narrower than 150 or lower than 72.
    static std::vector<platform::Point> candidatePoints(const platform::Rect& windowFrame, std::optional<double> cursorX);
    // The first candidate on a display and not covered by another window; none for pid 0, the own
    // process or a test process.
    static std::optional<ProbeResult> probeLive(platform::Point grabPoint, platform::WindowID windowID, platform::ProcessID pid,
                                                const platform::Rect& windowFrame, std::span<const platform::Rect> visibleDisplays,
                                                const Occlusion& isOccludedAt);
    // The synthetic pointer of a title-bar drag: the real one shifted by the offset, never above
    // the display's grab line once the real pointer is more than 10 pt below the display's top.
    static platform::Point clampedTier1RewriteLocation(platform::Point realCursor, platform::Point offset,
                                                       std::span<const platform::Rect> visibleDisplays);
};

// The point at a window's edge or corner where a synthetic resize grab is made.
struct WindowResizeBorderPointFinder {
    static std::optional<platform::Point> candidateBorderPoint(WindowResizeAnchor anchor, platform::Point grabPoint,
                                                               const platform::Rect& windowFrame);
    static std::optional<TitleBarSafePointFinder::ProbeResult> probeLive(WindowResizeAnchor anchor, platform::Point grabPoint,
                                                                         platform::WindowID windowID, platform::ProcessID pid,
                                                                         const platform::Rect& windowFrame,
                                                                         std::span<const platform::Rect> visibleDisplays,
                                                                         const TitleBarSafePointFinder::Occlusion& isOccludedAt);
};

} // namespace morvane
