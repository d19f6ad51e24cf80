#pragma once

namespace morvane {

// The tap manager's health, read together under its state lock.
struct EventTapHealthSnapshot {
    // Input delivery was started.
    bool isRunning = false;
    // The manager is re-creating a tap it lost.
    bool isRecovering = false;
    // A tap is installed and receiving events.
    bool isEventTapLive = false;
    // The last attempt to create the tap failed.
    bool lastTapStartFailed = false;
    // Sleep or lock holds the tap suspended.
    bool isSystemSuspended = false;
    bool operator==(const EventTapHealthSnapshot&) const = default;
};

} // namespace morvane
