/*
 * Computes frames for moving or resizing a window by a grab anywhere inside it, and tells whether
 * a frame counts as maximized. For a resize, the grab point is first turned into an anchor, which
 * together with the drag's delta gives the new frame; a move needs the delta alone. These frame
 * calculations share referenceDisplay, which picks the one display whose edges they measure
 * against. Nothing is remembered between calls: a delta applies to the frame passed with it, so
 * the two must belong to the same starting moment.
 */
#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace morvane {

using platform::Point;
using platform::Rect;

namespace {

// One table serves both directions, so a name written by toString reads back as the same anchor.
constexpr std::array<std::pair<WindowResizeAnchor, std::string_view>, 8> anchorNames{{
    {WindowResizeAnchor::topLeft, "topLeft"},
    {WindowResizeAnchor::top, "top"},
    {WindowResizeAnchor::topRight, "topRight"},
    {WindowResizeAnchor::left, "left"},
    {WindowResizeAnchor::right, "right"},
    {WindowResizeAnchor::bottomLeft, "bottomLeft"},
    {WindowResizeAnchor::bottom, "bottom"},
    {WindowResizeAnchor::bottomRight, "bottomRight"},
}};


double intersectionArea(const Rect& a, const Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both extents are tested because two negative ones would multiply to a positive area.
    return (w > 0 && h > 0) ? w * h : 0;
}

// The bottom, left and right clamps of a moved frame (the top one is the caller's).
void clampReachable(double& x, double& y, double width, double v, double h, const Rect& d) {
    // With h = 40, a width of 300 and a display from x 0 to 1440, x is held between -260 and 1400,
    // so 40 pt stay reachable on either side. Callers cap h and v at the window's and display's
    // size, which keeps the limits from contradicting each other.
    if (y > d.maxY() - v) y = d.maxY() - v;
    if (x + width < d.minX() + h) x = d.minX() + h - width;
    if (x > d.maxX() - h) x = d.maxX() - h;
}

} // namespace

std::string_view toString(WindowResizeAnchor anchor) {
    for (const auto& [value, name] : anchorNames) {
        if (value == anchor) return name;
    }
    return {};
}

std::optional<WindowResizeAnchor> windowResizeAnchorFromString(std::string_view raw) {
    for (const auto& [value, name] : anchorNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

namespace WindowAnywhereGeometry {

Point roundedPoint(Point p) { return {std::round(p.x), std::round(p.y)}; }

// Tries the cursor, then the frame's centre, then the largest overlap. The result is empty only
// when no display has a valid frame.
std::optional<Rect> referenceDisplay(std::optional<Point> cursor, std::span<const Rect> displays, const Rect& frame) {
    std::vector<Rect> valid;
    for (const auto& d : displays) {
        if (isValidWindowFrame(d)) valid.push_back(d);
    }
    if (valid.empty()) return std::nullopt;
    if (cursor) {
        for (const auto& d : valid) {
            if (insetRect(d, -2, -2).contains(*cursor)) return d;
        }
    }
    const Point centre{frame.minX() + frame.size.width / 2, frame.minY() + frame.size.height / 2};
    for (const auto& d : valid) {
        if (d.contains(centre)) return d;
    }
    if (valid.size() == 1) return valid.front();
    std::optional<Rect> best;
    // Starting below zero lets the first display win even when the frame overlaps none; on equal
    // areas the earlier display stays.
    double bestArea = -1;
    for (const auto& d : valid) {
        const double area = intersectionArea(d, frame);
        if (area > bestArea) {
            bestArea = area;
            best = d;
        }
    }
    return best;
}

WindowResizeAnchor resolveAnchor(Point g, const Rect& f) {
    using A = WindowResizeAnchor;
    // Avoids dividing by a zero or tiny extent below.
    if (f.size.width <= 1 || f.size.height <= 1) return A::bottomRight;
    const double nx = std::clamp((g.x - f.minX()) / f.size.width, 0.0, 1.0);
    // Unlike nx, ny is not clamped, so a grab above or below the frame can be recognised and sent
    // to the top or bottom row.
    const double ny = (g.y - f.minY()) / f.size.height;
    constexpr double share = 0.34;
    constexpr double upper = 1 - share; // 0.6599999999999999 in double precision
    const bool left = nx <= share, right = nx >= upper, top = ny <= share, bottom = ny >= upper;
    if (ny <= 0) return left ? A::topLeft : right ? A::topRight : A::top;
    if (ny > 1) return right ? A::bottomRight : left ? A::bottomLeft : A::bottom;
    if (left && top) return A::topLeft;
    if (left && bottom) return A::bottomLeft;
    if (right && top) return A::topRight;
    if (right && bottom) return A::bottomRight;
    // Outside the corner zones, a band of 22% along each side selects that edge, and what remains
    // goes to the nearest corner. In a 1000 by 500 window at the origin, (100, 250) gives left,
    // (500, 100) gives top and (300, 200) gives topLeft.
    if (ny <= 0.22) return A::top;
    if (ny >= 0.78) return A::bottom;
    if (nx <= 0.22) return A::left;
    if (nx >= 0.78) return A::right;
    if (nx < 0.5) return ny >= 0.5 ? A::bottomLeft : A::topLeft;
    return ny >= 0.5 ? A::bottomRight : A::topRight;
}

Rect computeMovedFrame(const Rect& initial, Point delta, std::optional<Point> cursor, std::span<const Rect> displays) {
    double x = std::round(initial.minX() + delta.x), y = std::round(initial.minY() + delta.y);
    const double width = std::round(initial.size.width), height = std::round(initial.size.height);
    const Rect moved{{x, y}, {width, height}};
    // The display is chosen for the moved frame, and the cursor has priority, so a window dragged
    // to another display is clamped to the one under the pointer.
    const auto display = referenceDisplay(cursor, displays, moved);
    if (!display) return moved;
    const Rect& d = *display;
    const double h = std::min({minimumReachableHorizontalOverlap, width, d.size.width});
    const double v = std::min({minimumReachableVerticalOverlap, height, d.size.height});
    if (y < d.minY()) y = d.minY();
    clampReachable(x, y, width, v, h, d);
    return {{x, y}, {width, height}};
}

Rect computeResizedFrame(const Rect& f, WindowResizeAnchor anchor, Point d, platform::Size m, std::span<const Rect> displays) {
    // A requested minimum above the current size does not force growth: width 400 with a minimum
    // of 600 gives 400, and with 200 gives 200. A window narrower than 120 is widened to 120.
    const double minW = f.size.width >= 120 ? std::min(f.size.width, std::max(m.width, 120.0)) : 120;
    const double minH = f.size.height >= 90 ? std::min(f.size.height, std::max(m.height, 90.0)) : 90;
    double minX = f.minX(), maxX = f.maxX(), minY = f.minY(), maxY = f.maxY();
    if (movesLeft(anchor)) {
        // The opposite edge stays fixed. For x from 100 to 500, minW 200 and a delta of 350, minX
        // stops at 300 and the right edge remains at 500.
        minX = std::min(f.maxX() - minW, f.minX() + d.x);
    } else if (movesRight(anchor)) {
        maxX = std::max(f.maxX() + d.x, f.minX() + minW);
    }
    if (movesBottom(anchor)) {
        maxY = std::max(f.maxY() + d.y, f.minY() + minH);
    } else if (movesTop(anchor)) {
        const double limit = f.maxY() - minH;
        minY = std::min(limit, f.minY() + d.y);
        // A top edge dragged upward stops at the top of the display the window started on, unless
        // that would break the minimum height.
        if (const auto d0 = referenceDisplay(std::nullopt, displays, f); d0 && d0->minY() > minY) minY = std::min(limit, d0->minY());
    }
    double width = std::round(std::max(minW, maxX - minX));
    double height = std::round(std::max(minH, maxY - minY));
    double x = std::round(minX), y = std::round(minY);
    const auto display = referenceDisplay(std::nullopt, displays, {{x, y}, {width, height}});
    if (!display) return {{x, y}, {width, height}};
    const Rect& D = *display;
    const double h = std::min({minimumReachableHorizontalOverlap, width, D.size.width});
    const double v = std::min({minimumReachableVerticalOverlap, height, D.size.height});
    // A frame still above the display loses the overhang from its height, so its bottom stays put:
    // y -20 with height 400 becomes y 0 with height 380. At the 90 pt floor the bottom moves down
    // instead.
    if (y < D.minY()) {
        height = std::max(height - (D.minY() - y), 90.0);
        y = D.minY();
    }
    clampReachable(x, y, width, v, h, D);
    return {{x, y}, {width, height}};
}

bool isMaximizedFrame(const Rect& f, std::span<const Rect> displays, double p, double t) {
    if (!isValidWindowFrame(f)) return false;
    const auto display = referenceDisplay(std::nullopt, displays, f);
    if (!display) return false;
    const Rect target = p > 0 ? insetRect(*display, p, p) : *display;
    const double a = p > 0 ? std::max(2 * p, 16.0) : 24.0;
    const Rect inner = insetRect(*display, a, a);
    // A frame that matches or fits inside a further inset area, or lies no closer to the target
    // than to that area, is not maximized. The inset is 24 without padding and 20 for a padding of
    // 10.
    if (isValidWindowFrame(inner) && inner != target) {
        const auto distance = [&f](const Rect& r) {
            return std::abs(f.minX() - r.minX()) + std::abs(f.minY() - r.minY()) + std::abs(f.maxX() - r.maxX()) +
                   std::abs(f.maxY() - r.maxY());
        };
        if (framesMatch(f, inner, 6) || frameFitsWithin(f, inner, 2) || distance(target) >= distance(inner)) return false;
    }
    // The position tolerance is capped at 16 while the size tolerance is not: t = 20 allows 16 and
    // 20, and t = 3 raises both to 6.
    const double o = t >= 6 ? std::min(t, 16.0) : 6;
    const double s = std::max(t, 6.0);
    if (!isValidWindowFrame(target)) return false;
    return std::abs(f.minX() - target.minX()) <= o && std::abs(f.minY() - target.minY()) <= o &&
           std::abs(f.size.width - target.size.width) <= s && std::abs(f.size.height - target.size.height) <= s;
}

} // namespace WindowAnywhereGeometry

} // namespace morvane
