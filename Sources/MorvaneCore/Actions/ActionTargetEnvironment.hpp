#pragma once

#include "MorvaneCore/Actions/ActionTargetState.hpp"

#include <functional>
#include <optional>

namespace morvane {

// How a target snapshot reads the frontmost application. `read` must run on the main thread.
struct ActionTargetEnvironment {
    std::function<std::optional<ActionTargetState>(ActionTargetScope scope)> read;
    std::function<bool()> isMain;
    std::function<void(std::function<void()> work)> enqueue;
    // Seconds a read from another thread waits for the main thread.
    double timeout = 1.0;

    // Reads through the workspace and the accessibility interface; a time-out of 1 second.
    static ActionTargetEnvironment live();
    // The live read: the frontmost application, its focused window and element. Main thread only.
    static std::optional<ActionTargetState> liveRead(ActionTargetScope scope);
};

} // namespace morvane
