#pragma once

#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// One scroll-wheel event as the switcher reads it.
struct WindowSwitcherScrollEvent {
    // Points for continuous input, units (about -1 to 1 per click) for discrete input.
    double deltaY = 0;
    double deltaX = 0;
    bool isContinuous = false;
    // began 1, changed 2, ended 4, cancelled 8, may-begin 128; 0 for discrete input.
    std::int64_t scrollPhase = 0;
    // Seconds on the caller's monotonic clock; negative when no time is known.
    double timestamp = 0;

    // None when the event moves nothing (inertial scrolling never does). Any thread.
    static std::optional<WindowSwitcherScrollEvent> extract(const platform::InputEvent& from, bool invertDiscreteMouse,
                                                            bool isDiscreteHardwareWheel, double timestamp);

    bool operator==(const WindowSwitcherScrollEvent&) const = default;
};

// Turns wheel and trackpad input into single selection steps: +1, -1 or 0. A value used on the
// main thread only.
struct WindowSwitcherScrollStepper {
    static constexpr double continuousStepThreshold = 44.0;
    static constexpr double discreteStepThreshold = 0.95;
    static constexpr double minDiscreteStepInterval = 0.032;
    static constexpr double minContinuousStepInterval = 0.042;
    static constexpr double idleResetInterval = 0.26;

    double continuousAccumulator = 0;
    double discreteAccumulator = 0;
    std::optional<double> lastEventTimestamp;
    std::optional<double> lastStepTimestamp;
    int lastStepDirection = 0;

    int consume(const WindowSwitcherScrollEvent& event);
    void reset() { *this = WindowSwitcherScrollStepper{}; }

    bool operator==(const WindowSwitcherScrollStepper&) const = default;
};

} // namespace morvane
