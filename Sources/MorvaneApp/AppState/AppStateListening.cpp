#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

void AppState::setListeningEnabled(bool enabled) {
    if (isEnabled == enabled) return;
    const bool wasEnabled = isEnabled;
    isEnabled = enabled;
    if (wasEnabled) aiPresentationID = UUID::random();
    if (listening_) defaults_->setBool(listeningEnabledKey, enabled);
    FenroLog::info("Lifecycle", enabled ? "监听已恢复" : "监听已暂停");
    applyListeningState();
    presentedListeningStatus = computeListeningStatus();
    platform::NotificationCenter::defaultCenter().post(std::string(listeningStateDidChangeNotification), this);
}

void AppState::applyListeningState() {
    if (!listening_) return;
    if (listening_->accessibilityGranted) isAccessibilityGranted = listening_->accessibilityGranted();
    if (listening_->postEventGranted) isPostEventGranted = listening_->postEventGranted();
    const bool shouldListen = isEnabled && !isSystemSuspended && isAccessibilityGranted;
    if (shouldListen) {
        if (listening_->startGestures) listening_->startGestures();
    } else if (listening_->stopGestures) {
        listening_->stopGestures();
    }
    isGestureTapRunning = listening_->gesturesRunning ? listening_->gesturesRunning() : false;
    isGestureTapRecovering = listening_->gesturesRecovering ? listening_->gesturesRecovering() : false;
}

void AppState::handleInputHealthChange() {
    if (!listening_) return;
    isGestureTapRunning = listening_->gesturesRunning ? listening_->gesturesRunning() : false;
    isGestureTapRecovering = listening_->gesturesRecovering ? listening_->gesturesRecovering() : false;
    presentedListeningStatus = computeListeningStatus();
}

ListeningUIStatus AppState::computeListeningStatus() const {
    if (!isEnabled) return ListeningUIStatus::paused;
    if (!isAccessibilityGranted) return ListeningUIStatus::missingAccessibility;
    if (isGestureTapRecovering) return ListeningUIStatus::recovering;
    if (isGestureTapRunning && isPostEventGranted) return ListeningUIStatus::healthy;
    return ListeningUIStatus::unavailable;
}

} // namespace morvane::app
