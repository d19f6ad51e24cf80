/*
 * Turns action failures and display brightness changes into toasts, and switches off options that
 * clash with other running tools at first launch. Notifications are read where they arrive, then
 * the values are posted to the main loop, where the toast is shown if the state still exists. The
 * first launch check compares a changed copy of the settings with the one it read and saves only a
 * real difference.
 */
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ActionResultTexts.hpp"

#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {
namespace {

template <typename T>
std::optional<T> userInfoValue(const platform::Notification& notification, const std::string& key) {
    // A missing value becomes nullopt, which lets callers choose a default or drop the
    // notification.
    if (const auto* value = notification.value<T>(key)) return *value;
    return std::nullopt;
}

} // namespace

void AppState::showActionResultToast(const std::string& action, const std::string& error, bool indeterminate) {
    // Only an unconfirmed result is held back, and only while this application is active and the
    // error equals the localized timeout text. The comparison is on translated text, so it depends
    // on the error being worded from the same key and language.
    if (indeterminate && isApplicationActive && isApplicationActive() && error == L10n::tr("action.window.check_timeout")) {
        FenroLog::debug("Diagnostic", "Suppressed self-activation indeterminate timeout HUD");
        return;
    }
    auto message = L10n::tr(indeterminate ? "hud.action_execution_unconfirmed" : "hud.action_execution_failed", action);
    // An empty error leaves the message without a separator or a dangling ending.
    if (!error.empty()) message += L10n::tr("hud.action_result_separator") + presentedActionError(error);
    windows_.toast->showError(message);
}

void AppState::observeActionDiagnostics() {
    // This observer is registered last, so once it is set both registrations have been made and a
    // second call adds nothing.
    if (actionDiagnosticObserver_) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<AppState> weak = weak_from_this();
    brightnessObserver_ = center.addObserver(std::string(displayBrightnessChangedNotification), std::nullopt,
                                             [weak](const platform::Notification& notification) {
        auto display = userInfoValue<std::string>(notification, "display");
        // The controller posts the level as a 64-bit integer: any integer width is read.
        auto level = notification.integer("brightness");
        // The handler gets the notification by reference, so the values are copied out before the
        // posted task runs. State and enabled flag are checked in the task, since both may change
        // in between.
        platform::MainLoop::shared().post([weak, display, level] {
            auto state = weak.lock();
            if (!state || !state->isEnabled || !display || !level) return;
            state->showCompletedToast(L10n::tr("brightness.result", *display, static_cast<int>(*level)));
        });
    });
    actionDiagnosticObserver_ = center.addObserver(std::string(ActionDispatcher::failureNotification), std::nullopt,
                                                   [weak](const platform::Notification& notification) {
        // Missing fields still give a toast: action and error become empty and the result counts
        // as a definite failure.
        const auto action = userInfoValue<std::string>(notification, "action").value_or("");
        const auto error = userInfoValue<std::string>(notification, "error").value_or("");
        const bool indeterminate = userInfoValue<bool>(notification, "indeterminate").value_or(false);
        platform::MainLoop::shared().post([weak, action, error, indeterminate] {
            if (auto state = weak.lock()) state->showActionResultToast(action, error, indeterminate);
        });
    });
}

void AppState::runFirstLaunchConflictCheck(platform::UserDefaults& defaults) {
    // Either flag ends the check: a finished quick start guide or an earlier run of this method.
    if (defaults.boolValue(completedQuickStartGuideKey).value_or(false)) return;
    if (defaults.boolValue(firstLaunchConflictCheckKey).value_or(false)) return;
    // Marked first: the check runs once even if the program ends before it is saved.
    defaults.setBool(firstLaunchConflictCheckKey, true);
    // An unset probe counts as its tool not running.
    const bool scroll = scrollConflictRunning_ && scrollConflictRunning_();
    const bool windowManager = windowManagerConflictRunning_ && windowManagerConflictRunning_();
    const bool switcher = externalSwitcherRunning_ && externalSwitcherRunning_();
    const auto current = configuration_.read ? configuration_.read() : config;
    auto candidate = current;
    if (scroll) candidate.general.invertMouseScrollDirection = false;
    if (switcher) candidate.windowSwitcher.enabled = false;
    if (windowManager) candidate.general.enableWindowShortcuts = false;
    // Equal when no tool was found, or when the options concerned were off already. Nothing is
    // written then, but the stored settings are still applied.
    if (candidate == current) return applyStoredConfiguration();
    FenroLog::info("Conflict", "conflicting tools found at first launch; their options were switched off");
    if (configuration_.compareAndSave) {
        // The compare form is preferred and is given the settings read above along with the
        // changed ones. The plain save is used only when that form is unset. If neither reports
        // success, nothing is applied.
        if (configuration_.compareAndSave(current, candidate) == ConfigurationUpdateResult::saved) applyStoredConfiguration();
    } else if (configuration_.save && configuration_.save(candidate)) {
        applyStoredConfiguration();
    }
}

} // namespace morvane::app
