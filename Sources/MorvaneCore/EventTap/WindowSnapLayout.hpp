#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"

#include <optional>
#include <vector>

namespace morvane {

// The displays a dragged window can snap on: their whole frames (not the visible areas) in
// window-server coordinates, in the order the system lists the screens.
struct WindowSnapLayout {
    struct Hit {
        platform::Rect frame;
        SnapZone zone = SnapZone::maximize;
        bool operator==(const Hit&) const = default;
    };

    // Width of the band along each display edge that snaps.
    static constexpr double edgeBand = 16;
    // How far apart two display edges may lie and still continue onto each other.
    static constexpr double sharedEdgeTolerance = 6;
    // How far outside a display (or along a neighbour's extent) a point still counts.
    static constexpr double displayMargin = 2;

    std::vector<platform::Rect> frames;
    // The part of each display the panels leave free, in the order of `frames` (may be empty).
    std::vector<platform::Rect> visibleFrames;

    // The zone under a pointer, with the display it lies on. An edge that continues onto another
    // display does not snap (the window goes across), and a pointer in such a side band snaps
    // neither up nor down. The top edge maximizes; Option picks thirds, Option-Shift two thirds.
    std::optional<Hit> zone(platform::Point point, platform::EventFlags flags) const;

    bool operator==(const WindowSnapLayout&) const = default;
};

// The window action that snaps a window into the zone (the action of the same raw name), if any.
std::optional<WindowActionType> snapWindowAction(SnapZone zone);

} // namespace morvane
