#pragma once

namespace morvane {

// The engine's health as the status item and the listening supervision read it, all read in one
// hold of the engine's state lock.
struct EventTapHealthSnapshot {
    bool isRunning = false;
    bool isRecovering = false;
    bool isEventTapLive = false;
    bool lastTapStartFailed = false;
    bool isSystemSuspended = false;
    bool operator==(const EventTapHealthSnapshot&) const = default;
};

} // namespace morvane
