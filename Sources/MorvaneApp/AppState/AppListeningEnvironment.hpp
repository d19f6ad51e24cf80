#pragma once

#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"

#include <functional>
#include <optional>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// The health flags of the event tap, read together.
struct AppTapHealthSnapshot {
    bool isRunning = false;
    bool isRecovering = false;
    bool isEventTapLive = false;
    bool lastTapStartFailed = false;
    bool isSystemSuspended = false;
    bool operator==(const AppTapHealthSnapshot&) const = default;
};

// The listening services the application state starts, stops and probes, as replaceable
// operations. live() binds each to the shared engine service.
struct AppListeningEnvironment {
    platform::UserDefaults* defaults = nullptr;
    std::function<bool()> accessibilityGranted;
    std::function<void()> startGestures;
    std::function<void()> stopGestures;
    std::function<void()> startTrackpad;
    std::function<void()> stopTrackpad;
    std::function<void()> startAutoFocus;
    std::function<void()> stopAutoFocus;
    std::function<void(const VoiceControlSettings&)> configureVoice;
    std::function<void()> refreshVoicePermissions;
    std::function<void(bool)> suspendVoice;
    std::function<bool()> gesturesRunning;
    std::function<bool()> gesturesRecovering;
    std::function<AppTapHealthSnapshot()> healthSnapshot;
    std::function<bool()> reconnectGestures;
    std::function<void(bool)> setSystemSuspended;
    std::function<bool()> inputMonitoringGranted;
    std::function<bool()> postEventGranted;
    std::function<bool()> trackpadRunning;
    std::function<void()> startWindowSwitcherObservation;
    std::function<void()> stopWindowSwitcherObservation;
    std::function<void()> cancelWindowSwitcher;

    static AppListeningEnvironment live(platform::UserDefaults& defaults);
};

} // namespace morvane::app
