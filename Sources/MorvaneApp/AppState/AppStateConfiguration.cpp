#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

void AppState::applyStoredConfiguration() {
    const auto stored = readCurrentConfiguration();
    if (stored == lastAppliedConfiguration) return;
    const auto previous = lastAppliedConfiguration;
    const auto& oldGeneral = previous.general;
    const auto& newGeneral = stored.general;
    if (oldGeneral.enablePassiveClickCoach && oldGeneral.showClickCoachHints &&
        (!newGeneral.enablePassiveClickCoach || !newGeneral.showClickCoachHints)) {
        ++clickCoachHintRevision;
    }
    if (previous.ai != stored.ai) aiPresentationID = UUID::random();
    lastAppliedConfiguration = stored;
    config = stored;
    if (oldGeneral.showGestureTrail != newGeneral.showGestureTrail) {
        windows_.trail->setStrokeVisible(newGeneral.showGestureTrail);
    }
    if (engine_.setKeyboardLearningEnabled) {
        engine_.setKeyboardLearningEnabled(newGeneral.enableKeyboardShortcutLearning &&
                                           !privacy_->isDenied(RuntimePrivacy::Field::shortcutLearning));
    }
    if (configuration_.setLanguage) configuration_.setLanguage(newGeneral.appLanguage);
    if (oldGeneral.launchAtLogin != newGeneral.launchAtLogin && configuration_.setLaunchAtLogin) {
        configuration_.setLaunchAtLogin(newGeneral.launchAtLogin);
    }
    if (configuration_.applied) configuration_.applied(stored);
    // Only for the configuration that is still the last applied one (the step may re-enter).
    if (lastAppliedConfiguration == stored) {
        bindVoiceStateCallback();
        applyListeningState();
        refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
    }
}

void AppState::toggleEnabled() {
    isEnabled = !isEnabled;
    if (!isEnabled) aiPresentationID = UUID::random();
    if (listening()) listeningDefaults().setBool(listeningEnabledKey, isEnabled);
    FenroLog::info("Lifecycle", isEnabled ? "监听已恢复" : "监听已暂停");
    applyListeningState();
    refreshListeningStatus(isEnabled ? std::nullopt : std::optional(ListeningStatusTransitionReason::paused), false, true,
                           true, std::nullopt);
}

} // namespace morvane::app
