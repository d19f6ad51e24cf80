/*
 * Finds practice surfaces by walking the view tree of each window that can currently take a
 * stroke. Window and view rectangles have y upward while callers work with y downward, so one
 * query flips its results and the other flips the incoming point. Both share the same window test
 * and the same walk, and differ in what their visitor returns.
 */
#include "MorvaneApp/AppState/PracticeSurfaces.hpp"

namespace morvane::app {

namespace {

constexpr double minimumAlpha = 0.01;

// All four edges count as inside, so a point on the border of two touching rectangles lies in
// both.
bool inside(const platform::Rect& rect, platform::Point p) {
    return p.x >= rect.origin.x && p.x <= rect.origin.x + rect.size.width && p.y >= rect.origin.y &&
           p.y <= rect.origin.y + rect.size.height;
}

// Hidden views hide everything below them.
template <typename Visit>
bool eachSurface(const PracticeView& view, const Visit& visit) {
    if (view.isHidden) return false;
    // A surface that is too transparent is skipped itself, but its children are still searched.
    // True from the visitor ends the whole walk.
    if (view.isPracticeSurface && view.alpha > minimumAlpha && visit(view)) return true;
    for (const auto& child : view.children) {
        if (eachSurface(child, visit)) return true;
    }
    return false;
}

} // namespace

bool PracticeSurfaces::qualifies(const PracticeWindow& w, bool anyScreenAttached) {
    return w.isVisible && !w.isMiniaturized && (w.isOnActiveSpace || !anyScreenAttached) && w.acceptsMouseEvents &&
           w.alpha > minimumAlpha && !w.hasAttachedSheet;
}

std::vector<platform::Rect> PracticeSurfaces::rects(const std::vector<PracticeWindow>& windows, bool anyScreenAttached,
                                                    double mainDisplayTop, std::optional<std::uint32_t> excludingWindow) {
    std::vector<platform::Rect> out;
    for (const auto& window : windows) {
        if (excludingWindow && window.windowNumber == *excludingWindow) continue;
        if (!qualifies(window, anyScreenAttached)) continue;
        eachSurface(window.content, [&](const PracticeView& view) {
            const auto& r = view.surfaceRect;
            // The upper edge becomes the new origin: with a display top of 900, y 100 and height
            // 50 give 900 - 150 = 750.
            out.push_back({{r.origin.x, mainDisplayTop - (r.origin.y + r.size.height)}, r.size});
            // False keeps the walk going, so nested surfaces are collected too.
            return false;
        });
    }
    return out;
}

bool PracticeSurfaces::contains(const std::vector<PracticeWindow>& windows, platform::Point windowServerPoint,
                                bool anyScreenAttached, double mainDisplayTop) {
    const platform::Point point{windowServerPoint.x, mainDisplayTop - windowServerPoint.y};
    for (const auto& window : windows) {
        if (!qualifies(window, anyScreenAttached)) continue;
        if (!inside(window.frame, point) || !inside(window.contentRect, point)) continue;
        if (eachSurface(window.content, [&](const PracticeView& view) { return inside(view.surfaceRect, point); })) return true;
    }
    return false;
}

} // namespace morvane::app
