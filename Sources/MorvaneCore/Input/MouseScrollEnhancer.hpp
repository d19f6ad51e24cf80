#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/InputEvent.hpp"

#include <atomic>

namespace morvane {

// Smooth scrolling and wheel inversion for plain mouse wheels. Until the interpolation arrives it
// never takes a step over: every wheel event passes as it came.
class MouseScrollEnhancer {
public:
    static MouseScrollEnhancer& shared();

    bool isInterpolating() const { return interpolating_.load(std::memory_order_acquire); }
    void stopInterpolation() { interpolating_.store(false, std::memory_order_release); }
    // Rewrites `event` in place when it inverts it; false when the interpolation took the step
    // over (the event is then swallowed, the interpolation posts its own).
    bool handleScrollWheel(platform::InputEvent& event, const GeneralSettings& general, bool ignoreInvert, bool ignoreSmooth);

private:
    std::atomic<bool> interpolating_{false};
};

} // namespace morvane
