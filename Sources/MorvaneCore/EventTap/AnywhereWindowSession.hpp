#pragma once

#include "MorvaneCore/Configuration/WindowDragModifier.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Input/InputDeliveryTarget.hpp"
#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <variant>

namespace morvane {

// What a window-anywhere session is doing. (A move by rewriting the drag into a title-bar drag is
// never entered, so it has no case here.)
struct AnywhereSessionMode {
    // A move press that has not yet travelled the slop.
    struct MovePendingDrag {
        platform::EventFlags originalFlags = 0;
        bool operator==(const MovePendingDrag&) const = default;
    };
    // A resize from the edge or corner nearest the press, applied by the window-drag worker.
    struct ResizeTier2Worker {
        WindowResizeAnchor anchor = WindowResizeAnchor::bottomRight;
        bool usingShiftLeft = false;
        bool operator==(const ResizeTier2Worker&) const = default;
    };
    // A move applied by the window-drag worker.
    struct MoveTier2Worker {
        bool operator==(const MoveTier2Worker&) const = default;
    };

    std::variant<MovePendingDrag, ResizeTier2Worker, MoveTier2Worker> value = MovePendingDrag{};

    static AnywhereSessionMode movePendingDrag(platform::EventFlags flags) { return {MovePendingDrag{flags}}; }
    static AnywhereSessionMode resizeTier2Worker(WindowResizeAnchor anchor, bool usingShiftLeft) {
        return {ResizeTier2Worker{anchor, usingShiftLeft}};
    }
    static AnywhereSessionMode moveTier2Worker() { return {MoveTier2Worker{}}; }

    bool isResize() const { return std::holds_alternative<ResizeTier2Worker>(value); }
    bool operator==(const AnywhereSessionMode&) const = default;
};

// A window moved or resized by a modifier drag anywhere inside it, from its press to its release.
// Window-server coordinates.
struct AnywhereWindowSession {
    UUID sessionID;
    // The button that started it (0 left, 1 right); its drags and release belong to the session.
    std::uint32_t button = 0;
    WindowDragModifier modifier = WindowDragModifier::option;
    platform::EventFlags originalFlags = 0;
    platform::Point startCursor;
    platform::Point previousDragCursor;
    platform::Point lastCursor;
    InputDeliveryTarget target;
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    platform::Rect initialFrame;
    platform::Rect latestTargetFrame;
    AnywhereSessionMode mode;
    double startedAt = 0;
    double startedUptime = 0;
    double lastHUDDispatchUptime = 0;
    bool hasMovedPastSlop = false;
    bool didPresentResizeIndicator = false;
};

} // namespace morvane
