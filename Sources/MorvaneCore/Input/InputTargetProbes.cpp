#include "MorvaneCore/Input/InputTargetProbes.hpp"

#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

Point clampInto(Point p, const Rect& r, double maxInset) {
    const double dx = std::min(0.25 * r.size.width, maxInset), dy = std::min(0.25 * r.size.height, maxInset);
    return {std::clamp(p.x, r.minX() + dx, r.maxX() - dx), std::clamp(p.y, r.minY() + dy, r.maxY() - dy)};
}

Point centre(const Rect& r) { return {r.minX() + r.size.width / 2, r.minY() + r.size.height / 2}; }

} // namespace

void appendProbePoint(std::vector<Point>& points, Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    for (const auto& p : points) {
        if (std::hypot(p.x - point.x, p.y - point.y) < 0.5) return;
    }
    points.push_back(point);
}

std::vector<Point> targetProbePoints(const Rect& window, const std::vector<Rect>& visibleDisplays, std::optional<Point> pointer) {
    std::vector<Point> points;
    if (window.size.width <= 0 || window.size.height <= 0) return points;
    const bool hint = pointer && std::isfinite(pointer->x) && std::isfinite(pointer->y);
    std::optional<Rect> best;
    for (const auto& display : visibleDisplays) {
        auto part = intersection(window, display);
        if (!part || part->size.width <= 8 || part->size.height <= 8) continue;
        if (!best || part->size.width * part->size.height > best->size.width * best->size.height) best = part;
    }
    if (best) {
        if (hint) appendProbePoint(points, clampInto(*pointer, *best, 6));
        appendProbePoint(points, {best->minX() + best->size.width / 2, best->minY() + std::min(0.5 * best->size.height, 24.0)});
        appendProbePoint(points, centre(*best));
    }
    if (hint) appendProbePoint(points, clampInto(*pointer, window, 4));
    appendProbePoint(points, centre(window));
    return points;
}

std::optional<PointSurroundings> pointSurroundings(Point point, bool withSurfaces) {
    const auto held = heldQuartzDisplayFrames();
    const auto& displays = *held;
    PointSurroundings s{InputWindowCache::shared().cachedSnapshot(true, 0.5), FocusRecoveryProcess::frontmost(), {}, false};
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    // The surfaces (each window's copy) matter to the dock's test only inside the dock's strip.
    const bool inDockStrip = SystemShellChrome::isPointInVisibleDockStrip(point, displays);
    if (s.snapshot && (withSurfaces || inDockStrip)) s.surfaces = s.snapshot->surfacesExcludingPassThrough(point);
    s.onDock = inDockStrip && isPointOnVisibleDock(point, displays, s.surfaces);
    return s;
}

std::optional<InitialWindow> liveInitialWindowAt(Point point) {
    const auto around = pointSurroundings(point);
    if (!around || around->onDock || !around->front || !around->snapshot) return std::nullopt;
    const auto& snapshot = around->snapshot;
    const auto& front = around->front;
    const auto& surfaces = around->surfaces;
    const auto hit = snapshot->rankedHit(point, *front);
    const auto* window = hit ? hit->window() : nullptr;
    if (window == nullptr) return std::nullopt;
    for (const auto& s : surfaces) {
        if (s.window.id == window->id && s.layer && *s.layer != 0) return std::nullopt;
    }
    if (SystemShellChrome::isSystemShellChrome(bundleIdentifierOfProcess(window->pid))) return std::nullopt;
    return InitialWindow{window->id, window->frame};
}

} // namespace morvane
