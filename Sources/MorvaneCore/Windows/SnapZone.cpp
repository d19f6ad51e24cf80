/*
 * Converts snap zones to and from their stored names and works out the window rectangle for each.
 * One table supplies both name conversions and the zone list, so its order is also the order
 * callers iterate in. The targetRect overloads form a chain: the one without a display top reads
 * the live value, the next flips the screen's usable area to y-down coordinates, and the one
 * taking an area does the arithmetic and applies the padding.
 */
#include "MorvaneCore/Windows/SnapZone.hpp"

#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"

#include <cmath>
#include <utility>

namespace morvane {

namespace {

// The count here and the one in allSnapZones must both grow with a new zone. A zone without a row
// has no name and cannot be read back. Names are stored, so changing one makes values saved under
// the old text unreadable.
constexpr std::array<std::pair<SnapZone, std::string_view>, 21> names{{
    {SnapZone::maximize, "maximize"},
    {SnapZone::leftHalf, "leftHalf"},
    {SnapZone::rightHalf, "rightHalf"},
    {SnapZone::topHalf, "topHalf"},
    {SnapZone::bottomHalf, "bottomHalf"},
    {SnapZone::topLeftQuarter, "topLeftQuarter"},
    {SnapZone::topRightQuarter, "topRightQuarter"},
    {SnapZone::bottomLeftQuarter, "bottomLeftQuarter"},
    {SnapZone::bottomRightQuarter, "bottomRightQuarter"},
    {SnapZone::center, "center"},
    {SnapZone::leftThird, "leftThird"},
    {SnapZone::centerThird, "centerThird"},
    {SnapZone::rightThird, "rightThird"},
    {SnapZone::leftTwoThirds, "leftTwoThirds"},
    {SnapZone::rightTwoThirds, "rightTwoThirds"},
    {SnapZone::topLeftSixth, "topLeftSixth"},
    {SnapZone::topCenterSixth, "topCenterSixth"},
    {SnapZone::topRightSixth, "topRightSixth"},
    {SnapZone::bottomLeftSixth, "bottomLeftSixth"},
    {SnapZone::bottomCenterSixth, "bottomCenterSixth"},
    {SnapZone::bottomRightSixth, "bottomRightSixth"},
}};

} // namespace

std::string_view toString(SnapZone zone) {
    for (const auto& [value, name] : names) {
        if (value == zone) return name;
    }
    // Reached only by a value that has no row in the table.
    return {};
}

std::optional<SnapZone> snapZoneFromString(std::string_view raw) {
    for (const auto& [value, name] : names) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

const std::array<SnapZone, 21>& allSnapZones() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::array<SnapZone, 21> zones = [] {
        std::array<SnapZone, 21> out{};
        for (std::size_t i = 0; i < names.size(); ++i) out[i] = names[i].first;
        return out;
    }();
    return zones;
}

platform::Rect insetRect(const platform::Rect& rect, double dx, double dy) {
    const double w = rect.size.width - 2 * dx;
    const double h = rect.size.height - 2 * dy;
    // The comparisons are negated so that a NaN side also ends in the zero-sized rectangle. A
    // width of 100 with dx 60 gives w = -20 and so the centre; dx 50 gives exactly 0 and passes,
    // keeping the inset height.
    if (!(w >= 0) || !(h >= 0)) {
        return {{rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2}, {0, 0}};
    }
    return {{rect.origin.x + dx, rect.origin.y + dy}, {w, h}};
}

platform::Rect targetRect(SnapZone zone, const platform::Rect& area, double padding) {
    const double x = area.origin.x, y = area.origin.y, w = area.size.width, h = area.size.height;
    const double halfW = w * 0.5, halfH = h * 0.5;
    const double t = w / 3;
    const double twoThirds = w * 0.6666666666666666;
    using Z = SnapZone;
    platform::Rect r;
    switch (zone) {
    case Z::maximize: r = {{x, y}, {w, h}}; break;
    case Z::leftHalf: r = {{x, y}, {halfW, h}}; break;
    case Z::rightHalf: r = {{x + halfW, y}, {halfW, h}}; break;
    case Z::topHalf: r = {{x, y}, {w, halfH}}; break;
    // y grows downwards, so the lower half starts at y + halfH.
    case Z::bottomHalf: r = {{x, y + halfH}, {w, halfH}}; break;
    case Z::topLeftQuarter: r = {{x, y}, {halfW, halfH}}; break;
    case Z::topRightQuarter: r = {{x + halfW, y}, {halfW, halfH}}; break;
    case Z::bottomLeftQuarter: r = {{x, y + halfH}, {halfW, halfH}}; break;
    case Z::bottomRightQuarter: r = {{x + halfW, y + halfH}, {halfW, halfH}}; break;
    // 70% of the width and 80% of the height, with the remainder split evenly: an area of 1000 x
    // 800 at (0, 0) gives 700 x 640 at (150, 80).
    case Z::center: r = {{x + (w - 0.7 * w) * 0.5, y + (h - 0.8 * h) * 0.5}, {0.7 * w, 0.8 * h}}; break;
    case Z::leftThird: r = {{x, y}, {t, h}}; break;
    case Z::centerThird: r = {{x + t, y}, {t, h}}; break;
    case Z::rightThird: r = {{x + (t + t), y}, {t, h}}; break;
    case Z::leftTwoThirds: r = {{x, y}, {twoThirds, h}}; break;
    // Starts where leftThird ends, so those two zones tile the area.
    case Z::rightTwoThirds: r = {{x + t, y}, {twoThirds, h}}; break;
    case Z::topLeftSixth: r = {{x, y}, {t, halfH}}; break;
    case Z::topCenterSixth: r = {{x + t, y}, {t, halfH}}; break;
    case Z::topRightSixth: r = {{x + (t + t), y}, {t, halfH}}; break;
    case Z::bottomLeftSixth: r = {{x, y + halfH}, {t, halfH}}; break;
    case Z::bottomCenterSixth: r = {{x + t, y + halfH}, {t, halfH}}; break;
    case Z::bottomRightSixth: r = {{x + (t + t), y + halfH}, {t, halfH}}; break;
    }
    // Each zone is inset on its own, so neighbouring zones with a padding of 8 end up 16 apart.
    if (padding > 0) r = insetRect(r, padding, padding);
    return r;
}

platform::Rect targetRect(SnapZone zone, const platform::Screen& screen, double padding, double mainDisplayTop) {
    const auto usable = ScreenCoordinateSpace::effectiveVisibleFrame(screen);
    // The screen's y axis points up, so the top edge is maxY: with a main display top of 1080 and
    // a usable maxY of 1050, the area starts at y = 30.
    const platform::Rect area{{usable.minX(), mainDisplayTop - usable.maxY()}, usable.size};
    return targetRect(zone, area, padding);
}

platform::Rect targetRect(SnapZone zone, const platform::Screen& screen, double padding) {
    return targetRect(zone, screen, padding, ScreenCoordinateSpace::mainDisplayTopInAppKit());
}

} // namespace morvane
