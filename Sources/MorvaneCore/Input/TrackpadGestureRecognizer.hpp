#pragma once

#include "MorvaneCore/Input/MTPoint.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace morvane {

// Turns trackpad contact frames into at most one swipe or pinch per touch set, and only while
// exactly Control and Option are held. Confined to the multitouch queue; no locks.
struct TrackpadGestureRecognizer {
    struct InitialTouch {
        float x = 0;
        float y = 0;
        double time = 0;
        bool operator==(const InitialTouch&) const = default;
    };

    std::map<std::int32_t, InitialTouch> initialTouchPositions;
    int currentFingerCount = 0;
    bool gestureTriggered = false;

    std::optional<GestureType> process(std::span<const MTPoint> touches, std::uint64_t modifierFlags, double frameTime);

    bool operator==(const TrackpadGestureRecognizer&) const = default;
};

} // namespace morvane
