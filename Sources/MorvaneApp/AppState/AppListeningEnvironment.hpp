#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Voice/VoiceControlState.hpp"
#include "MorvaneCore/EventTap/EventTapHealthSnapshot.hpp"

#include <functional>
#include <memory>

namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// Keeps voice control untouched until it was switched on once in this process: before that the
// voice manager (and its microphone and speech permission checks) is never reached.
class LiveVoiceActivationGate {
public:
    // The voice manager's operations the gate passes on to.
    struct VoiceManager {
        std::function<void(const VoiceControlSettings&)> updateConfig;
        std::function<void()> refreshPermissions;
        std::function<void(bool)> setListeningSuspended;
    };
    // Bound to the shared voice manager.
    LiveVoiceActivationGate();
    explicit LiveVoiceActivationGate(VoiceManager voiceManager) : voiceManager_(std::move(voiceManager)) {}

    bool hasActivated() const { return hasActivated_; }
    // Passes the settings on unless voice was never on and these keep it off.
    void configure(const VoiceControlSettings& settings);
    void refreshPermissions();
    void suspend(bool suspended);

private:
    VoiceManager voiceManager_;
    bool hasActivated_ = false;
};

// The operations through which the application state starts, stops and probes listening. Every
// operation is called on the main loop; none takes the state as an argument.
struct AppListeningEnvironment {
    // Where the state keeps its listening bookkeeping (the switch, the last permission relaunch).
    std::function<platform::UserDefaults&()> defaults;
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
    // Whether the tap is live (installed and receiving), not merely whether delivery was started.
    std::function<bool()> gesturesRunning;
    std::function<bool()> gesturesRecovering;
    // Optional: when present it is read instead of the two above.
    std::function<EventTapHealthSnapshot()> healthSnapshot;
    // Forces a reconnect of the tap; answers whether it is live afterwards.
    std::function<bool()> reconnectGestures;
    std::function<void(bool)> setSystemSuspended;
    std::function<bool()> inputMonitoringGranted;
    std::function<bool()> postEventGranted;
    std::function<bool()> trackpadRunning;
    std::function<void()> startWindowSwitcherObservation;
    std::function<void()> stopWindowSwitcherObservation;
    std::function<void()> cancelWindowSwitcher;
    // Replaces the voice manager's state observer (bound once, when voice is first enabled).
    std::function<void(std::function<void(const VoiceControlState&)>)> observeVoiceState;

    // Bound to the shared engine services, with a new voice gate shared by the three voice
    // operations.
    static AppListeningEnvironment live();
    static AppListeningEnvironment live(std::shared_ptr<LiveVoiceActivationGate> voiceGate);
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

} // namespace morvane::app
