#pragma once

#include "Platform/Host/TimerHandle.hpp"

#include <functional>

namespace morvane {

// A scheduled timer as its owner keeps it: calling `cancel` stops it. Empty when nothing was
// scheduled.
struct WindowFocusTimer {
    std::function<void()> cancel;

    static WindowFocusTimer of(platform::TimerHandle handle) {
        return WindowFocusTimer{[handle] { handle.cancel(); }};
    }
    // Cancels and empties.
    void invalidate() {
        if (cancel) cancel();
        cancel = nullptr;
    }
    explicit operator bool() const { return static_cast<bool>(cancel); }
};

} // namespace morvane
