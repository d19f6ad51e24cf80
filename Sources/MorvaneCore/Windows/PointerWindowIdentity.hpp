#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/WindowServer.hpp"

#include <optional>
#include <set>
#include <vector>

namespace morvane {

// Which real window lies under the pointer. The window list alone names the front surface; this
// service orders the rows to hit-test at a point so that confirmed look-through overlays do not
// hide the window beneath.
//
// This is the plain form: no accessibility look-through. A read reports nothing looked through,
// and the candidate rows are the rows under the point in window-list order, minus the confirmed
// look-through windows.
struct PointerFrontSurface;

struct PointerWindowIdentity {
    platform::WindowID windowID = 0;
    platform::ProcessID pid = 0;
    bool operator==(const PointerWindowIdentity&) const = default;

    // The on-screen rows of the window list, front to back; none without a window server or when
    // the list is larger than 10,000 rows.
    static std::optional<std::vector<platform::WindowRow>> onScreenRows();

    static PointerFrontSurface resolveFrontSurface(const std::vector<platform::WindowRow>& rows,
                                            const std::vector<platform::Rect>& displays,
                                            const std::set<platform::ProcessID>& passThroughPIDs,
                                            const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point);

    // The candidate rows under the point (bounds grown by 2 pt) in order of preference, the own
    // process's rows left out; none when the point is not finite.
    static std::optional<std::vector<platform::WindowRow>> resolveHit(const std::vector<platform::WindowRow>& rows,
                                                                      const std::vector<platform::Rect>& displays,
                                                                      const std::set<platform::ProcessID>& passThroughPIDs,
                                                                      const std::set<platform::WindowID>& confirmedPassThrough,
                                                                      bool near, platform::Point point);

    // The rows to hit-test at a point, own rows included (the own-window test needs them), front
    // to back; none when the point is not finite.
    static std::optional<std::vector<platform::WindowRow>> interactiveRows(
        const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>& displays,
        const std::set<platform::ProcessID>& passThroughPIDs, const std::set<platform::WindowID>& confirmedPassThrough,
        std::optional<PointerWindowIdentity> pointerHit, bool near, platform::Point point);
};

// What a read found at the pointer.
struct PointerFrontSurface {
    // The front surface at the point had to be looked through.
    bool lookedThrough = false;
    // The real window under the pointer when it was looked through and resolved.
    std::optional<PointerWindowIdentity> hit;
    bool operator==(const PointerFrontSurface&) const = default;
};

} // namespace morvane
