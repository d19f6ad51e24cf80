#include "MorvaneApp/AppState/AppLaunchSequence.hpp"

#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/Update/WhatsNewTracker.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <nlohmann/json.hpp>

namespace morvane::app {

void AppLaunchSequence::runDeferredStartup(AppState& state, const DeferredStartupEnvironment& environment,
                                           std::vector<std::string>& pendingOpenURLs) {
    auto& defaults = *environment.defaults;
    if (environment.lastSaveError && environment.lastSaveError()) {
        auto urls = std::move(pendingOpenURLs);
        pendingOpenURLs.clear();
        presentConfigurationRecovery(state, environment, std::move(urls));
        return;
    }
    // Said once, at start: the program runs from what it could read, and nothing it changes stays.
    if (const auto why = environment.readOnlyStore ? environment.readOnlyStore() : std::nullopt) {
        state.windows().alerts->present({AlertPresenter::Style::warning, L10n::tr("config.startup.read_only_title"),
                                         L10n::tr("config.startup.read_only_detail", *why), {L10n::tr("action.ok")}},
                                        false, nullptr);
    }
    // An empty settings file with no backup: the standard gestures replaced it, and the person
    // learns so and where the empty file is, rather than finding their gestures silently gone.
    if (const auto keptAs = environment.emptyStoreKeptAs ? environment.emptyStoreKeptAs() : std::nullopt) {
        state.windows().alerts->present({AlertPresenter::Style::warning, L10n::tr("config.startup.empty_title"),
                                         L10n::tr("config.startup.empty_detail", *keptAs), {L10n::tr("action.ok")}},
                                        false, nullptr);
    }
    // Asked at every start, not only when the home page is built: the very first start records its
    // version, so the start after an update (which nobody may have opened the settings before)
    // knows it is newer.
    const auto whatsNew = WhatsNewTracker::pendingHighlights(environment.currentVersion, defaults);
    const auto destination = AppRelauncher::consumePendingDestination(defaults, environment.now());
    const bool healthy = state.isAccessibilityGranted && state.isGestureTapRunning && state.isPostEventGranted;
    bool toast = false;
    if (!destination) {
        if (defaults.boolValue(AppState::completedQuickStartGuideKey).value_or(false)) {
            if (!state.isAccessibilityGranted && environment.requestAccessibility) environment.requestAccessibility();
            if (environment.scheduleCrashReportPrompt) environment.scheduleCrashReportPrompt();
            // The first start of a newer version shows its card on the home page, once.
            if (whatsNew && WhatsNewTracker::takeStartAnnouncement(whatsNew->version, defaults)) {
                FenroLog::info("Update", "what's new in " + whatsNew->version + " opened at start");
                state.openHomeSettings();
            }
        } else {
            state.showOnboarding(false, defaults);
        }
    } else if (std::holds_alternative<RelaunchDestination::Onboarding>(destination->value)) {
        state.showOnboarding(true, defaults);
        toast = healthy;
    } else if (std::holds_alternative<RelaunchDestination::Home>(destination->value)) {
        state.openHomeSettings();
        toast = healthy;
    } else if (std::holds_alternative<RelaunchDestination::About>(destination->value)) {
        state.openAboutSettings();
        toast = healthy;
    } else {
        if (!healthy) state.openHomeSettings();
        toast = healthy;
    }
    if (toast && !environment.isTestProcess) {
        // The short notice of a command carried out: "Executed: Restarted — …".
        state.windows().toast->showResult(L10n::tr("permission.relaunch.success_toast"), true);
    }
    if (!pendingOpenURLs.empty()) {
        auto urls = std::move(pendingOpenURLs);
        pendingOpenURLs.clear();
        state.handleIncomingURLs(urls);
    }
}

void AppLaunchSequence::presentConfigurationRecovery(AppState& state, const DeferredStartupEnvironment& environment,
                                                     std::vector<std::string> pendingOpenURLs) {
    state.openSettings();
    // A damaged store replaced by the backup is said as such: what came back, and where the
    // damaged file is.
    const auto keptAs = environment.recoveredDamagedStore ? environment.recoveredDamagedStore() : std::nullopt;
    AlertPresenter::Alert alert{AlertPresenter::Style::warning, L10n::tr("config.startup.recovery_title"),
                                keptAs ? L10n::tr("config.startup.restored_detail", *keptAs) : L10n::tr("config.startup.recovery_detail"),
                                {L10n::tr("config.startup.retry"), L10n::tr("config.startup.stay_paused")}};
    std::weak_ptr<AppState> weak = state.weak_from_this();
    auto lastSaveError = environment.lastSaveError;
    auto reload = environment.reloadConfiguration;
    // A sheet needs a key window, which often does not exist yet right after opening settings:
    // the presenter then shows the alert as a window of its own, so listening never stays
    // paused with nothing on screen.
    state.windows().alerts->present(alert, true, [weak, lastSaveError, reload, urls = std::move(pendingOpenURLs)](int response) {
        auto state = weak.lock();
        if (!state) return;
        if (response == AlertPresenter::firstButton) {
            if (reload) reload();
            if (lastSaveError && lastSaveError()) {
                state->windows().toast->showError(L10n::tr("config.startup.recovery_detail"));
            } else {
                // The configuration is readable again: listening resumes as the user left it.
                FenroLog::info("Config", "configuration read at start succeeded on retry; listening again");
                const auto stored = state->listeningDefaults().value(AppState::listeningEnabledKey);
                state->isEnabled = stored && stored->is_boolean() ? stored->get<bool>() : state->listening().has_value();
                state->applyStoredConfiguration();
                state->applyListeningState();
                state->refreshListeningStatus(std::nullopt, false, true, true, std::nullopt);
            }
        }
        // Addresses opened during launch are handed on once the question is answered, not lost.
        if (!urls.empty()) state->handleIncomingURLs(urls);
    });
}

} // namespace morvane::app
