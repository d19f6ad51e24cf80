/*
 * Turns a pointer position and the held modifiers into a snap zone on one display. It first picks
 * the display, then finds which of its edges continue onto a neighbour, and last combines the
 * remaining edges near the pointer into a half, quarter, third or maximize. A separate function
 * turns the zone into a window action through their common name.
 */
#include "MorvaneCore/EventTap/WindowSnapLayout.hpp"

#include <cmath>

namespace morvane {

namespace {

// Frames with an infinite or NaN edge, or without area, are skipped throughout, since comparisons
// with them would give meaningless edges.
bool usable(const platform::Rect& r) {
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.maxX()) && std::isfinite(r.maxY()) &&
           r.size.width > 0 && r.size.height > 0;
}

} // namespace

std::optional<WindowActionType> snapWindowAction(SnapZone zone) { return windowActionTypeFromString(toString(zone)); }

std::optional<WindowSnapLayout::Hit> WindowSnapLayout::zone(platform::Point p, platform::EventFlags flags) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;

    const platform::Rect* display = nullptr;
    std::size_t usableCount = 0;
    for (const auto& f : frames) {
        if (!usable(f)) continue;
        ++usableCount;
        // The first display that contains the point wins, but the loop runs on because the count
        // of usable frames is needed below.
        if (!display && f.contains(p)) display = &f;
    }
    // A second pass with grown frames, so a pointer up to 2 outside still finds a display. It
    // comes after the exact pass so that a neighbour's margin cannot win over the display really
    // under the pointer.
    if (!display) {
        for (const auto& f : frames) {
            if (usable(f) && f.grown(displayMargin).contains(p)) {
                display = &f;
                break;
            }
        }
    }
    if (!display) return std::nullopt;
    const auto& d = *display;

    bool leftShared = false, rightShared = false, topShared = false, bottomShared = false;
    if (usableCount >= 2) {
        for (const auto& f : frames) {
            // Comparing by value also skips a second display with the same frame, as with mirrored
            // screens.
            if (!usable(f) || f == d) continue;
            const bool spansY = f.minY() - displayMargin <= p.y && p.y <= f.maxY() + displayMargin;
            const bool spansX = f.minX() - displayMargin <= p.x && p.x <= f.maxX() + displayMargin;
            // With this display starting at x 1920 and a neighbour ending there, the left edge is
            // shared, but only at heights the neighbour spans.
            if (std::abs(f.maxX() - d.minX()) <= sharedEdgeTolerance && spansY) leftShared = true;
            if (std::abs(f.minX() - d.maxX()) <= sharedEdgeTolerance && spansY) rightShared = true;
            if (std::abs(f.maxY() - d.minY()) <= sharedEdgeTolerance && spansX) topShared = true;
            if (std::abs(f.minY() - d.maxY()) <= sharedEdgeTolerance && spansX) bottomShared = true;
        }
        if (leftShared && rightShared && topShared && bottomShared) return std::nullopt;
    }

    const bool nearLeft = p.x <= d.minX() + edgeBand;
    const bool nearRight = p.x >= d.maxX() - edgeBand;
    const bool nearTop = p.y <= d.minY() + edgeBand;
    const bool nearBottom = p.y >= d.maxY() - edgeBand;

    const bool left = nearLeft && !leftShared;
    const bool right = nearRight && !rightShared;
    // On a display 1920 wide, x 1910 is in the right band (from 1904). If that edge is shared, the
    // top corner there neither maximizes nor gives a quarter.
    const bool blocked = (nearLeft && leftShared) || (nearRight && rightShared);
    const bool top = nearTop && !topShared && !blocked;
    const bool bottom = nearBottom && !bottomShared && !blocked;

    const bool option = (flags & platform::EventFlag::alternate) != 0;
    const bool shift = (flags & platform::EventFlag::shift) != 0;

    std::optional<SnapZone> zone;
    if (top) {
        zone = left ? SnapZone::topLeftQuarter : right ? SnapZone::topRightQuarter : SnapZone::maximize;
    } else if (bottom) {
        zone = left ? SnapZone::bottomLeftQuarter : right ? SnapZone::bottomRightQuarter : SnapZone::bottomHalf;
    } else if (left) {
        zone = option ? (shift ? SnapZone::leftTwoThirds : SnapZone::leftThird) : SnapZone::leftHalf;
    } else if (right) {
        zone = option ? (shift ? SnapZone::rightTwoThirds : SnapZone::rightThird) : SnapZone::rightHalf;
    }
    if (!zone) return std::nullopt;
    return Hit{d, *zone};
}

} // namespace morvane
