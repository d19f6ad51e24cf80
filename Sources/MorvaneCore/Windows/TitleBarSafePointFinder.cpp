/*
 * Picks the point where a synthetic title-bar drag or resize grab lands, and the offset that turns
 * the real pointer into the synthetic one. Both probes take the same path: refuse unsuitable
 * processes, derive candidates from the window's frame, then test them against the displays and
 * the caller's occlusion callback. The rewrite step later adds a probe's offset to the real
 * pointer and keeps the result below the display's top rim. No state is kept between calls, so the
 * caller has to hold on to the offset.
 */
#include "MorvaneCore/Windows/TitleBarSafePointFinder.hpp"

#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

using platform::Point;
using platform::Rect;

namespace {

// Without a workspace service the own-process check cannot be made, and a positive pid is then
// accepted.
bool probeAllowed(platform::ProcessID pid) {
    if (pid < 1 || RuntimeStorage::isTestProcess()) return false;
    const auto services = platform::services();
    return !services->workspace || pid != services->workspace->currentProcessID();
}

// An empty display list accepts every point instead of rejecting them all.
bool onSomeDisplay(Point p, std::span<const Rect> displays) {
    if (displays.empty()) return true;
    return std::ranges::any_of(displays, [p](const Rect& d) { return insetRect(d, 1, 0).contains(p); });
}

// Rounding the grab first keeps the offset whole: a grab at (300.4, 200.6) becomes (300, 201), so
// the safe point (300, 53) gives (0, -148).
Point offsetFrom(Point p, Point grab) {
    const Point g = WindowAnywhereGeometry::roundedPoint(grab);
    return WindowAnywhereGeometry::roundedPoint({p.x - g.x, p.y - g.y});
}

} // namespace

std::vector<Point> TitleBarSafePointFinder::candidatePoints(const Rect& f, std::optional<double> cursorX) {
    std::vector<Point> points;
    if (f.size.width < 150 || f.size.height < 72) return points;
    const double left = std::round(f.minX() + 78), right = std::round(f.maxX() - 38);
    if (right < left) return points;
    std::vector<double> raw;
    if (cursorX && std::isfinite(*cursorX)) raw.push_back(std::min(right, std::max(left, std::round(*cursorX))));
    // The order is the preference, because probeLive takes the first usable point. A frame at x
    // 100 with width 800 has left 178 and right 862, which gives 180, 852, 500, 242 and 774.
    raw.insert(raw.end(), {left + 2, right - 10, std::round(f.minX() + f.size.width / 2), std::min(left + 64, right),
                           std::max(left, right - 88)});
    std::vector<double> xs;
    for (const double x : raw) {
        const double v = std::round(std::min(right, std::max(left, x)));
        // An x closer than 8 pt to one already taken is dropped, so the earlier entry wins: with
        // the cursor at 185, the 180 above is skipped.
        if (std::ranges::any_of(xs, [v](double taken) { return std::abs(taken - v) < 8; })) continue;
        xs.push_back(v);
    }
    const double y1 = std::round(f.minY() + topRimYOffset), y2 = std::round(f.minY() + 11);
    if (y1 < f.maxY() - 20) {
        for (const double x : xs) points.push_back({x, y1});
    }
    if (y2 < f.maxY() - 24) points.push_back({left + 2, y2});
    return points;
}

std::optional<TitleBarSafePointFinder::ProbeResult> TitleBarSafePointFinder::probeLive(Point grabPoint, platform::WindowID,
                                                                                       platform::ProcessID pid, const Rect& frame,
                                                                                       std::span<const Rect> displays,
                                                                                       const Occlusion& isOccludedAt) {
    if (!probeAllowed(pid)) return std::nullopt;
    const Point g = WindowAnywhereGeometry::roundedPoint(grabPoint);
    for (const auto& p : candidatePoints(frame, g.x)) {
        if (!onSomeDisplay(p, displays)) continue;
        if (isOccludedAt && isOccludedAt(p)) continue;
        return ProbeResult{p, offsetFrom(p, grabPoint)};
    }
    return std::nullopt;
}

Point TitleBarSafePointFinder::clampedTier1RewriteLocation(Point real, Point offset, std::span<const Rect> displays) {
    const double x = std::round(real.x + offset.x);
    double y = real.y + offset.y;
    for (const auto& d : displays) {
        // The first display that holds the pointer, with 4 pt of slack sideways and 48 pt
        // vertically, decides alone. With its top at 0, a pointer at y 100 and an offset of -148
        // give -48, which is raised to 3; a pointer at y 8 is not clamped.
        if (!isValidWindowFrame(d) || !insetRect(d, -4, -48).contains(real)) continue;
        if (real.y > d.minY() + 10) y = std::max(y, d.minY() + topRimYOffset);
        break;
    }
    return {x, std::round(y)};
}

std::optional<Point> WindowResizeBorderPointFinder::candidateBorderPoint(WindowResizeAnchor anchor, Point g, const Rect& f) {
    if (f.size.width < 150 || f.size.height < 84) return std::nullopt;
    // The size check keeps both ranges non-empty: at width 150, cx can still run from 82 to 118 pt
    // past the left edge.
    const double cx = std::min(std::max(g.x, f.minX() + 82), f.maxX() - 32);
    const double cy = std::round(std::min(std::max(g.y, f.minY() + 34), f.maxY() - 28));
    using A = WindowResizeAnchor;
    Point p;
    switch (anchor) {
    case A::topLeft: p = {f.minX() + 5, f.minY() + 5}; break;
    case A::top: p = {cx, f.minY() + 2}; break;
    case A::topRight: p = {f.maxX() - 5, f.minY() + 5}; break;
    case A::left: p = {f.minX() + 2, cy}; break;
    case A::right: p = {f.maxX() - 2, cy}; break;
    case A::bottomLeft: p = {f.minX() + 5, f.maxY() - 5}; break;
    // The bottom edge has its own, wider range, so a grab near a lower corner stays closer to the
    // pointer than cx would allow.
    case A::bottom: p = {std::min(std::max(g.x, f.minX() + 28), f.maxX() - 28), f.maxY() - 2}; break;
    case A::bottomRight: p = {f.maxX() - 5, f.maxY() - 5}; break;
    }
    return WindowAnywhereGeometry::roundedPoint(p);
}

std::optional<TitleBarSafePointFinder::ProbeResult> WindowResizeBorderPointFinder::probeLive(
    WindowResizeAnchor anchor, Point grabPoint, platform::WindowID, platform::ProcessID pid, const Rect& frame,
    std::span<const Rect> displays, const TitleBarSafePointFinder::Occlusion& isOccludedAt) {
    if (!probeAllowed(pid)) return std::nullopt;
    const auto p = candidateBorderPoint(anchor, grabPoint, frame);
    // There is a single candidate here, so a covered or off-display point ends the probe without a
    // fallback.
    if (!p || !onSomeDisplay(*p, displays) || (isOccludedAt && isOccludedAt(*p))) return std::nullopt;
    return TitleBarSafePointFinder::ProbeResult{*p, offsetFrom(*p, grabPoint)};
}

} // namespace morvane
