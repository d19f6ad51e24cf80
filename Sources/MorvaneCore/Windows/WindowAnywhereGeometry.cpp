#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include <algorithm>
#include <array>
#include <cmath>

namespace morvane {

namespace WindowAnywhereGeometry {

namespace {

constexpr double cornerShare = 0.34;
constexpr double edgeShare = 0.22;


double intersectionArea(const platform::Rect& a, const platform::Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return (w > 0 && h > 0) ? w * h : 0;
}

WindowResizeAnchor byU(double u, WindowResizeAnchor lo, WindowResizeAnchor mid, WindowResizeAnchor hi) {
    const double upper = 1 - cornerShare;
    if (u <= cornerShare) return lo;
    if (u >= upper) return hi;
    return mid;
}

} // namespace

WindowResizeAnchor resizeAnchor(platform::Point p, const platform::Rect& frame) {
    using A = WindowResizeAnchor;
    if (!(frame.size.width > 1) || !(frame.size.height > 1)) return A::bottomRight;
    const double u = std::clamp((p.x - frame.minX()) / frame.size.width, 0.0, 1.0);
    const double v = (p.y - frame.minY()) / frame.size.height;
    if (v < 0) return byU(u, A::topLeft, A::top, A::topRight);
    if (v > 1) return byU(u, A::bottomLeft, A::bottom, A::bottomRight);

    const double upper = 1 - cornerShare;
    const bool uLow = u <= cornerShare, uHigh = u >= upper;
    const bool vLow = v <= cornerShare, vHigh = v >= upper;
    if ((uLow || uHigh) && (vLow || vHigh)) {
        if (vLow) return uLow ? A::topLeft : A::topRight;
        return uLow ? A::bottomLeft : A::bottomRight;
    }
    if (v <= edgeShare) return A::top;
    if (v >= 1 - edgeShare) return A::bottom;
    if (u <= edgeShare) return A::left;
    if (u >= 1 - edgeShare) return A::right;
    if (v < 0.5) return u < 0.5 ? A::topLeft : A::topRight;
    return u < 0.5 ? A::bottomLeft : A::bottomRight;
}

std::optional<platform::Rect> displayForMovedFrame(platform::Point pointer, bool preferFrame,
                                                   std::span<const platform::Rect> displays, const platform::Rect& frame) {
    if (!preferFrame) {
        for (const auto& d : displays) {
            if (!isValidWindowFrame(d)) continue;
            const platform::Rect g{{d.origin.x - 2, d.origin.y - 2}, {d.size.width + 4, d.size.height + 4}};
            if (g.contains(pointer)) return d;
        }
    }
    const platform::Point centre{frame.minX() + frame.size.width / 2, frame.minY() + frame.size.height / 2};
    for (const auto& d : displays) {
        if (isValidWindowFrame(d) && d.contains(centre)) return d;
    }
    std::optional<platform::Rect> best;
    double bestArea = -1;
    for (const auto& d : displays) {
        if (!isValidWindowFrame(d)) continue;
        const double area = intersectionArea(d, frame);
        if (area > bestArea) {
            bestArea = area;
            best = d;
        }
    }
    return best;
}

platform::Rect computeResizedFrame(const platform::Rect& initialFrame, WindowResizeAnchor anchor, platform::Point delta,
                                   platform::Size minSize, std::span<const platform::Rect> visibleDisplays) {
    using A = WindowResizeAnchor;
    const bool moveLeft = anchor == A::topLeft || anchor == A::left || anchor == A::bottomLeft;
    const bool moveRight = anchor == A::topRight || anchor == A::right || anchor == A::bottomRight;
    const bool moveTop = anchor == A::topLeft || anchor == A::top || anchor == A::topRight;
    const bool moveBottom = anchor == A::bottomLeft || anchor == A::bottom || anchor == A::bottomRight;

    double minX = initialFrame.minX(), maxX = initialFrame.maxX();
    double minY = initialFrame.minY(), maxY = initialFrame.maxY();
    const auto display = displayForMovedFrame({}, true, visibleDisplays, initialFrame);

    if (moveLeft) {
        minX += delta.x;
        if (display) minX = std::max(minX, display->minX());
        minX = std::min(minX, maxX - minSize.width);
    }
    if (moveRight) {
        maxX += delta.x;
        if (display) maxX = std::min(maxX, display->maxX());
        maxX = std::max(maxX, minX + minSize.width);
    }
    if (moveTop) {
        minY += delta.y;
        if (display) minY = std::max(minY, display->minY());
        minY = std::min(minY, maxY - minSize.height);
    }
    if (moveBottom) {
        maxY += delta.y;
        if (display) maxY = std::min(maxY, display->maxY());
        maxY = std::max(maxY, minY + minSize.height);
    }
    return {{std::round(minX), std::round(minY)}, {std::round(maxX - minX), std::round(maxY - minY)}};
}

bool occupiesMaximizedFrame(const platform::Rect& frame, std::span<const platform::Rect> visibleFrames, double gap, double tolerance) {
    if (!isValidWindowFrame(frame)) return false;
    const platform::Point centre{frame.minX() + frame.size.width / 2, frame.minY() + frame.size.height / 2};
    for (const auto& d : visibleFrames) {
        if (!isValidWindowFrame(d) || !d.contains(centre)) continue;
        const platform::Rect maximized{{d.minX() + gap, d.minY() + gap}, {d.size.width - 2 * gap, d.size.height - 2 * gap}};
        return std::abs(frame.minX() - maximized.minX()) <= tolerance && std::abs(frame.minY() - maximized.minY()) <= tolerance &&
               std::abs(frame.maxX() - maximized.maxX()) <= tolerance && std::abs(frame.maxY() - maximized.maxY()) <= tolerance;
    }
    return false;
}

} // namespace WindowAnywhereGeometry

} // namespace morvane
