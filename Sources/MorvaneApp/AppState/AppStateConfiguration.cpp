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
        // The coach's toast on screen (a hint, a shortcut discovery, a prompt) goes with the
        // hints, not at its timer.
        if (windows_.clickCoach && windows_.clickCoach->isPresenting()) windows_.clickCoach->hide();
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
    if (oldGeneral.enableGlobalEmergencyShortcuts != newGeneral.enableGlobalEmergencyShortcuts && servicesEnabled()) {
        installEmergencyKeyMonitors();
    }
    // Launch at login is not applied from here: its state is the autostart entry itself, changed
    // only by the switches that set it, so a configuration brought from another machine (an import,
    // a restored backup) or an old copy of the flag never creates or removes the entry.
    if (configuration_.applied) configuration_.applied(stored);
    // Only for the configuration that is still the last applied one (the step may re-enter).
    if (lastAppliedConfiguration == stored) {
        bindVoiceStateCallback();
        applyListeningState();
        refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
        // The front application's menus are read again under the new settings when something
        // learns from them.
        if (newGeneral.enableKeyboardShortcutLearning || newGeneral.enablePassiveClickCoach) frontmostApplicationDidChange();
        if (servicesEnabled() && !stored.voice.showVoiceHUD && windows_.toast) windows_.toast->dismiss();
    }
}

void AppState::toggleEnabled() {
    isEnabled = !isEnabled;
    if (!isEnabled) aiPresentationID = UUID::random();
    if (listening()) listeningDefaults().setBool(listeningEnabledKey, isEnabled);
    FenroLog::info("Lifecycle", isEnabled ? "listening resumed" : "listening paused");
    applyListeningState();
    refreshListeningStatus(isEnabled ? std::nullopt : std::optional(ListeningStatusTransitionReason::paused), false, true,
                           true, std::nullopt);
}

} // namespace morvane::app
