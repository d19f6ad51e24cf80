#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Permissions/PermissionManager.hpp"

namespace morvane::app {

AppListeningEnvironment AppListeningEnvironment::live(platform::UserDefaults& defaults) {
    AppListeningEnvironment environment;
    environment.defaults = &defaults;
    environment.accessibilityGranted = [] { return PermissionManager::shared().isAccessibilityGranted(); };
    environment.startGestures = [] {};
    environment.stopGestures = [] { EventTapManager::shared().stop(); };
    environment.startTrackpad = [] {};
    environment.stopTrackpad = [] {};
    environment.startAutoFocus = [] {};
    environment.stopAutoFocus = [] {};
    environment.configureVoice = [](const VoiceControlSettings&) {};
    environment.refreshVoicePermissions = [] {};
    environment.suspendVoice = [](bool) {};
    environment.gesturesRunning = [] { return EventTapManager::shared().isReceivingEvents(); };
    environment.gesturesRecovering = [] { return EventTapManager::shared().recoveryState().isRecovering; };
    environment.healthSnapshot = [] {
        const auto recovery = EventTapManager::shared().recoveryState();
        const bool live = EventTapManager::shared().isReceivingEvents();
        return AppTapHealthSnapshot{live, recovery.isRecovering, live, false, false};
    };
    environment.reconnectGestures = [] { return false; };
    environment.setSystemSuspended = [](bool) {};
    environment.inputMonitoringGranted = [] { return PermissionManager::shared().isInputMonitoringGranted(); };
    environment.postEventGranted = [] { return PermissionManager::shared().isPostEventGranted(); };
    environment.trackpadRunning = [] { return false; };
    environment.startWindowSwitcherObservation = [] {};
    environment.stopWindowSwitcherObservation = [] {};
    environment.cancelWindowSwitcher = [] {};
    return environment;
}

} // namespace morvane::app
