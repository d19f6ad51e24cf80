#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Learning/BehaviorEvent.hpp"
#include "Platform/Host/Clock.hpp"

#include <fmt/format.h>

namespace morvane::app {

void AppState::bindClickTeachPanel() {
    auto panel = windows_.clickTeach;
    if (!panel) return;
    std::weak_ptr<AppState> weak = weak_from_this();
    panel->configure(
        [weak] {
            auto state = weak.lock();
            return state ? state->readCurrentConfiguration() : AppConfig::defaultConfig();
        },
        configuration_.notifications ? configuration_.notifications : &platform::NotificationCenter::defaultCenter());
    panel->onSave = [weak](const TeachingRequest& request) {
        auto state = weak.lock();
        return state ? state->commitTeaching(request) : ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
    };
    panel->onDismiss = [weak] {
        auto state = weak.lock();
        if (!state) return;
        if (state->engine_.cancelClickTeachCapture) state->engine_.cancelClickTeachCapture();
        state->callRebuildStatusMenu();
    };
}

void AppState::startClickTeach() {
    if (!isEnabled) {
        windows_.toast->showError(L10n::tr("listening.resume_before_teaching"));
        return;
    }
    // The same command while a click is awaited or the card is up stops the teaching: the capture
    // disarmed, so the next ordinary click is not taken for it, and the panel put away without
    // its dismissal hook.
    const bool armed = engine_.isClickTeachArmed && engine_.isClickTeachArmed();
    if (armed || (windows_.clickTeach && windows_.clickTeach->isPresenting())) {
        if (engine_.cancelClickTeachCapture) engine_.cancelClickTeachCapture();
        if (windows_.clickTeach) windows_.clickTeach->dismiss(false);
        windows_.log->record("clickTeach", "stopped");
        callRebuildStatusMenu();
        return;
    }
    if (!isGestureTapRunning) applyListeningState();
    if (engine_.beginClickTeachCapture) engine_.beginClickTeachCapture();
    if (windows_.clickTeach) windows_.clickTeach->showWaiting();
    callRebuildStatusMenu();
}

void AppState::clickTeachDidCapture(platform::Point point, const std::optional<CapturedClickAction>& captured) {
    // The teaching was stopped before this click's read ended (the click was the one that stopped
    // it, on the card's tile in the tray's pop-up): it is nobody's teaching.
    if (!windows_.clickTeach || !windows_.clickTeach->isPresenting()) {
        windows_.log->record("clickTeach", "dropped", fmt::format("{},{}", point.x, point.y));
        return;
    }
    windows_.log->record("clickTeach", captured ? "captured" : "missed", fmt::format("{},{}", point.x, point.y));
    const auto rearm = [this] {
        if (engine_.beginClickTeachCapture) engine_.beginClickTeachCapture();
    };
    if (MainThreadUISnapshotCache::shared().containsOwnWindow(point)) {
        // A click into our own windows (the banner's neighbourhood, the settings) is no target.
        rearm();
    } else if (captured && !config.general.isBundleIgnoredForShortcutLearning(captured->bundleIdentifier, captured->appName)) {
        if (windows_.clickTeach) windows_.clickTeach->presentBind(*captured, point);
    } else {
        if (windows_.clickTeach) windows_.clickTeach->showWaiting();
        rearm();
    }
    callRebuildStatusMenu();
}

void AppState::clickTeachDidCancel() {
    windows_.log->record("clickTeach", "cancel");
    if (windows_.clickTeach && windows_.clickTeach->isPresenting()) windows_.clickTeach->dismiss(false);
    callRebuildStatusMenu();
}

ConfigurationCommitResult AppState::commitTeaching(const TeachingRequest& request) {
    const auto current = readCurrentConfiguration();
    auto candidate = current;
    if (auto applied = TeachingRequest::apply(request, candidate); !applied) return ConfigurationCommitResult::rejected(applied.error());
    if (auto error = commitSynchronously(current, candidate)) return ConfigurationCommitResult::rejected(*error);
    callRebuildStatusMenu();
    const bool global = request.destination.bundleIdentifier == AppProfile::globalBundleIdentifier;
    // Journalled only under a recording lease (checked again at the write).
    if (const auto lease = privacy_->authorizeRecording(); lease && engine_.journal) {
        engine_.journal(BehaviorEvent::fromTeach(request.rule, global ? std::nullopt : std::optional(request.destination.bundleIdentifier),
                                                 platform::clock().wall()),
                        lease, privacy_);
    }
    FenroLog::info("ClickTeach", "click-teach rule saved pattern=" + request.rule.pattern);
    return ConfigurationCommitResult::saved();
}

} // namespace morvane::app
