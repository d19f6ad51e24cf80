#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Input/MultitouchBridge.hpp"
#include "MorvaneCore/Voice/VoiceControlManager.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

// The shared voice manager is reached (and so created) only once voice was switched on.
LiveVoiceActivationGate::LiveVoiceActivationGate()
    : voiceManager_{
          .updateConfig = [](const VoiceControlSettings& settings) { VoiceControlManager::shared().updateConfig(settings); },
          .refreshPermissions = [] { VoiceControlManager::shared().refreshPermissions(); },
          .setListeningSuspended = [](bool suspended) { VoiceControlManager::shared().setListeningSuspended(suspended); },
      } {}

void LiveVoiceActivationGate::configure(const VoiceControlSettings& settings) {
    if (!hasActivated_ && !settings.isEnabled) return;
    hasActivated_ = true;
    if (voiceManager_.updateConfig) voiceManager_.updateConfig(settings);
}

void LiveVoiceActivationGate::refreshPermissions() {
    if (hasActivated_ && voiceManager_.refreshPermissions) voiceManager_.refreshPermissions();
}

void LiveVoiceActivationGate::suspend(bool suspended) {
    if (hasActivated_ && voiceManager_.setListeningSuspended) voiceManager_.setListeningSuspended(suspended);
}

AppListeningEnvironment AppListeningEnvironment::live() { return live(std::make_shared<LiveVoiceActivationGate>()); }

AppListeningEnvironment AppListeningEnvironment::live(std::shared_ptr<LiveVoiceActivationGate> voiceGate) {
    // The delegate starts following window recency at launch and never stops it.
    static constexpr const char* followedForTheWholeRun = "window recency is followed for the whole run from the launch, switcher on or off";
    const auto health = [] { return EventTapManager::shared().atomicHealthSnapshot(); };
    return {
        .defaults = []() -> platform::UserDefaults& { return platform::UserDefaults::standard(); },
        .accessibilityGranted = [] { return PermissionManager::shared().isAccessibilityGranted(); },
        .startGestures = [] { EventTapManager::shared().start(); },
        .stopGestures = [] { EventTapManager::shared().stop(); },
        .startTrackpad = [] { (void)MultitouchBridge::shared().start(); },
        .stopTrackpad = [] { MultitouchBridge::shared().stop(); },
        .startAutoFocus = [] { AutoWindowFocusManager::shared().startAutoFocusRecovery(); },
        .stopAutoFocus = [] { AutoWindowFocusManager::shared().stop(); },
        .configureVoice = [voiceGate](const VoiceControlSettings& settings) { voiceGate->configure(settings); },
        .refreshVoicePermissions = [voiceGate] { voiceGate->refreshPermissions(); },
        .suspendVoice = [voiceGate](bool suspended) { voiceGate->suspend(suspended); },
        .gesturesRunning = [health] { return health().isEventTapLive; },
        .gesturesRecovering = [health] { return health().isRecovering; },
        .healthSnapshot = health,
        .reconnectGestures = [] { return EventTapManager::shared().verifyOrReconnect(true); },
        .setSystemSuspended = [](bool suspended) { EventTapManager::shared().setSystemSuspended(suspended); },
        .inputMonitoringGranted = [] { return PermissionManager::shared().isInputMonitoringGranted(); },
        .postEventGranted = [] { return PermissionManager::shared().isPostEventGranted(); },
        .trackpadRunning = [] { return MultitouchBridge::shared().isRunning(); },
        .startWindowSwitcherObservation = inertHook<void()>(followedForTheWholeRun),
        .stopWindowSwitcherObservation = inertHook<void()>(followedForTheWholeRun),
        // The program's own panel is closed by the state, which wraps this.
        .cancelWindowSwitcher = inertHook<void()>("the switcher's panel is the program's own and the state closes it"),
        .observeVoiceState = [](std::function<void(const VoiceControlState&)> observer) {
            VoiceControlManager::shared().onStateChanged = std::move(observer);
        },
    };
}

} // namespace morvane::app
