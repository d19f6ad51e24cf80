#pragma once

#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::app {

// A view of one of the application's windows, as far as practice surfaces go. Rectangles are in
// interface coordinates (origin at the bottom left of the main display, y upward).
struct PracticeView {
    bool isPracticeSurface = false;
    bool isHidden = false;
    double alpha = 1.0;
    // The surface's rectangle (meaningful for a practice surface).
    platform::Rect surfaceRect;
    std::vector<PracticeView> children;
    bool operator==(const PracticeView&) const = default;
};

struct PracticeWindow {
    std::uint32_t windowNumber = 0;
    bool isVisible = true;
    bool isMiniaturized = false;
    bool isOnActiveSpace = true;
    bool acceptsMouseEvents = true;
    bool hasAttachedSheet = false;
    double alpha = 1.0;
    platform::Rect frame;
    // The content view's rectangle on screen.
    platform::Rect contentRect;
    PracticeView content;
    bool operator==(const PracticeWindow&) const = default;
};

// Where the application's own practice surfaces are, so that a stroke drawn on one is left to the
// practice window instead of running a rule. Pure; the interface supplies the windows.
struct PracticeSurfaces {
    PracticeSurfaces() = delete;

    // Visible, not minimized, on the active space (any space when no screen is attached), taking
    // mouse events, not transparent and showing no sheet.
    static bool qualifies(const PracticeWindow& window, bool anyScreenAttached);
    // Every practice surface of the qualifying windows, in window-server coordinates
    // (`mainDisplayTop` is the main display's top edge in interface coordinates).
    static std::vector<platform::Rect> rects(const std::vector<PracticeWindow>& windows, bool anyScreenAttached,
                                             double mainDisplayTop, std::optional<std::uint32_t> excludingWindow = std::nullopt);
    // Whether a window-server point lies on a practice surface: inside a qualifying window's frame
    // and content, on the first surface found depth first.
    static bool contains(const std::vector<PracticeWindow>& windows, platform::Point windowServerPoint, bool anyScreenAttached,
                         double mainDisplayTop);
};

} // namespace morvane::app
