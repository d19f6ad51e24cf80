#pragma once

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneApp/AppState/AppListeningEnvironment.hpp"
#include "MorvaneApp/AppState/ListeningStatus.hpp"
#include "MorvaneApp/AppState/OnboardingReadinessSnapshot.hpp"
#include "MorvaneApp/AppState/PermissionRecovery.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/TimerHandle.hpp"
#include "Platform/ObserverID.hpp"

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {
struct Screen;
struct Services;
class UserDefaults;
} // namespace morvane::platform

namespace morvane::app {

// The login session as the listening supervisor needs it.
struct SessionLockState {
    bool isScreenLocked = false;
    bool isOnConsole = true;
    bool operator==(const SessionLockState&) const = default;
};

// Runs `work` once on the main loop after `delay` seconds; answers an operation that cancels it.
using StatusDebounceScheduler = std::function<std::function<void()>(double delay, std::function<void()> work)>;

// What the supervisor reaches beyond the listening environment. An empty member does nothing
// (an empty `screenTopologySignature` answers the empty signature).
struct ListeningSupervisorHooks {
    std::function<void()> restoreSystemPointerSpeedAsync;
    // Before suspension returns: the user's pointer speed is back when the machine sleeps.
    std::function<void()> restoreSystemPointerSpeedSynchronously;
    std::function<void(const GeneralSettings&)> syncRuntimePointerSpeed;
    std::function<void()> invalidatePointerDeviceIdentity;
    std::function<void()> stopScrollInterpolation;
    std::function<void()> rebindTrackpadDevicesIfRunning;
    // The snapshot cache's process table, then its geometry and frontmost application.
    std::function<void()> refreshInterfaceSnapshots;
    // Takes the stroke trail down as for a dismissed gesture.
    std::function<void()> dismissGestureTrail;
    // Takes the click-teach panel down without notifying (listening stopped).
    std::function<void()> dismissClickTeach;
    // The status menu rebuilds itself from the presented status.
    std::function<void()> updateStatusMenu;
    std::function<std::string()> screenTopologySignature;
    // The open practice windows, and whether a point (window-server coordinates) lies on a practice
    // surface of the application's own windows; main loop only.
    std::function<int()> activePracticeCount;
    std::function<bool(platform::Point)> practiceSurfaceContains;
    // Presents an AI action near a rectangle.
    std::function<void(AIActionType, const std::optional<std::string>&, const platform::Rect&)> presentAIAction;
    // Presents the window switcher for a gesture.
    std::function<ActionExecutionResult(WindowSwitcherScope, const WindowSwitcherConfig&, std::optional<platform::ProcessID>)>
        presentWindowSwitcherFromGesture;
    // The frontmost application's menus: noted as activated, its catalog prefetched.
    std::function<void(platform::ProcessID, const std::string& bundleIdentifier, const std::string& name)> prepareMenuCatalog;

    // Bound to the shared engine services and the installed displays.
    static ListeningSupervisorHooks live();
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

// How a supervisor is built. Empty operations take the defaults named beside them.
struct ListeningSupervisorOptions {
    // False builds a passive supervisor: no poll, no system observer, no hardware call.
    bool servicesEnabled = false;
    // Absent: nothing is started or probed.
    std::optional<AppListeningEnvironment> listening;
    // Negative or not-a-number delays are stored as 0.
    double statusUnhealthyDebounceDelay = 1.5;
    double stalePermissionDebounceDelay = 2.0;
    double activationSettleDelay = 0.15;
    // The one clock of every debounce, throttle and reconnect time. Default: the installed clock's
    // uptime.
    std::function<double()> uptimeProvider;
    // Default: currentSessionLockState().
    std::function<SessionLockState()> sessionLockStateProvider;
    // Default: a one-shot main-loop timer of max(delay, 0.005) s.
    StatusDebounceScheduler statusDebounceScheduler;
    ListeningSupervisorHooks hooks;
    // Where the listening notifications are posted. Default: the default centre.
    platform::NotificationCenter* notifications = nullptr;
};

// Decides whether the engine listens, from the user's switch, the grants, the tap's health and the
// session; presents one listening status with a log of its changes; polls and debounces permission
// changes; suspends on sleep and lock and reconnects after wake. The listening share of the
// application state. Main loop only; deferred work holds the supervisor weakly.
class ListeningSupervisor {
public:
    static constexpr double statusUnhealthyDebounceInterval = 1.5;
    static constexpr double stalePermissionDebounceInterval = 2.0;
    static constexpr double appActivationSettleDelay = 0.15;
    static constexpr double displayWakeDebounceInterval = 0.35;
    static constexpr double permissionPollInterval = 1.5;
    static constexpr double permissionWarningInterval = 15.0;
    static constexpr std::size_t maxStatusTransitions = 24;

    static constexpr std::string_view listeningStateDidChangeNotification = "FenroListeningStateDidChange";
    static constexpr std::string_view listeningFailureReasonKey = "reason";
    static constexpr std::string_view appActivationSettledNotification = "FenroAppActivationSettled";
    static constexpr std::string_view inputHealthChangedNotification = "FenroInputHealthChanged";
    static constexpr std::string_view listeningEnabledKey = "fenro.listening.enabled";
    static constexpr std::string_view lastPermissionRelaunchAttemptKey = "fenro.permission.last_relaunch_attempt_ts";
    // The settings application whose activation counts as a visit to the permission settings.
    static constexpr std::string_view systemSettingsBundleIdentifier = "com.apple.systempreferences";

    explicit ListeningSupervisor(ListeningSupervisorOptions options);
    virtual ~ListeningSupervisor();
    ListeningSupervisor(const ListeningSupervisor&) = delete;
    ListeningSupervisor& operator=(const ListeningSupervisor&) = delete;

    // ---- Fields (plain reads and writes) --------------------------------------------------------
    bool isAccessibilityGranted = false;
    bool isInputMonitoringGranted = false;
    bool isPostEventGranted = true;
    bool isGestureTapRunning = false;
    bool isGestureTapRecovering = false;
    // The user's listening switch.
    bool isEnabled = true;
    bool hasOpenedAccessibilitySettings = false;
    bool hasOpenedInputMonitoringSettings = false;
    bool hasVisitedSystemSettingsWhileAXMissing = false;
    bool hasVisitedSystemSettingsWhileUnpermitted = false;
    bool hasReturnedFromSystemSettings = false;
    bool didResetTCCPermissions = false;
    bool isSystemSuspended = false;
    std::optional<ListeningFailureReason> lastListeningFailure;
    // Started by a permission relaunch, or one was attempted within 300 s (see below).
    bool didRelaunchForPermissionsRecently = false;
    // The voice settings page holds voice control suspended.
    bool isVoiceSettingsPaused = false;
    // The configuration the running application last applied.
    AppConfig lastAppliedConfiguration;

    bool servicesEnabled() const { return servicesEnabled_; }
    const std::optional<AppListeningEnvironment>& listening() const { return listening_; }
    const ListeningSupervisorHooks& supervisorHooks() const { return hooks_; }
    // The listening environment's defaults, or the standard defaults without one.
    platform::UserDefaults& listeningDefaults() const;
    double uptime() const { return uptimeProvider_(); }

    // ---- Construction steps the application state runs -----------------------------------------
    // The stored switch when it is a Boolean, else whether there is an environment; then off for
    // this run (not written back) when the configuration could not be read at start-up.
    void restoreListeningSwitch(bool hasStartupReadError);
    // The three grants from the environment (none: not granted, posting allowed).
    void readInitialGrants();
    // The initial status: computed, not recorded, not posted.
    void establishInitialStatus();
    // Observes the input-health notification on the default centre (handled on the main loop).
    void observeInputHealth();
    // Observes application activation, sleep, wake, lock, the session and the screens of the
    // installed backend (the session manager's notices only: a notice another process can send
    // never suspends listening). The application's own activation schedules the settle check.
    void observeSystemChanges();
    // Whether this process was started by a permission relaunch or one was attempted lately: a
    // stored attempt within 300 s of `nowWall` (either side); else, outside tests, a relaunch whose
    // reason is a permission repair. A restart from the menu does not count.
    static bool relaunchedForPermissionsRecently(const platform::UserDefaults& defaults, double nowWall,
                                                 bool isTestProcess,
                                                 const std::function<std::optional<std::string>(const char*)>& environment);
    // The relaunch reason a permission relaunch sets in FENRO_RELAUNCH_REASON.
    static constexpr std::string_view permissionRelaunchReason = "permission";

    // ---- Status model ------------------------------------------------------------------------
    ListeningUIStatus presentedListeningStatus() const { return presentedStatus_; }
    const std::vector<ListeningStatusTransition>& recentStatusTransitions() const { return transitions_; }
    ListeningUIStatus computeListeningStatus() const;
    ListeningStatusTransitionReason transitionReason(ListeningUIStatus status,
                                                     std::optional<ListeningStatusTransitionReason> hint) const;
    void recordStatusTransition(ListeningUIStatus from, ListeningUIStatus to, ListeningStatusTransitionReason reason);
    bool isEventTapLive() const;
    bool uiIsGestureTapRunning() const { return presentedStatus_ == ListeningUIStatus::healthy; }
    bool uiIsGestureTapRecovering() const { return presentedStatus_ == ListeningUIStatus::recovering; }
    bool uiNeedsRelaunchForPermissions() const;
    PermissionRecoveryContext permissionRecoveryContext() const;
    PermissionRecoveryState permissionRecoveryState() const;

    // ---- Status refresh --------------------------------------------------------------------------
    // The one way to publish a change of the presented status. A drop from healthy to recovering or
    // unavailable waits for the unhealthy debounce when `allowDebounce`.
    void refreshListeningStatus(std::optional<ListeningStatusTransitionReason> hint, bool allowDebounce,
                                bool postNotification, bool forceNotification,
                                std::optional<platform::NotificationUserInfo> userInfo);
    // {"reason": "tap_start_failed"} while the last start failed, else none.
    std::optional<platform::NotificationUserInfo> failureUserInfo() const;
    bool hasPendingUnhealthyDebounce() const { return static_cast<bool>(cancelPendingUnhealthyDebounce_); }
    std::optional<ListeningStatusTransitionReason> pendingUnhealthyReasonHint() const { return pendingHint_; }
    // "none", or the newest transitions (1 to maxEntries) on one line.
    std::string diagnosticStatusTransitionsSummary(int maxEntries) const;

    // ---- Supervision -----------------------------------------------------------------------------
    void applyListeningState();
    void handleInputHealthChange();

    // ---- Answers to the engine ------------------------------------------------------------------
    // On the main loop from the open practice windows; on other threads from the snapshot cache's
    // mirror, never waiting for the main loop.
    bool isPracticePanelActive() const;
    bool shouldBypassGestureAtPoint(platform::Point point) const;
    // The action dispatcher's hooks, holding the supervisor weakly.
    ActionDispatcher::AIHook makeAIActionHook() const;
    ActionDispatcher::WindowSwitcherHook makeWindowSwitcherHook() const;
    // One presentation at a time (a second request while one runs is cancelled), with the applied
    // configuration's switcher settings.
    ActionExecutionResult presentWindowSwitcherFromAction(WindowSwitcherScope scope, std::optional<platform::ProcessID> targetPID);
    bool isPresentingWindowSwitcherFromAction() const { return isPresentingWindowSwitcherFromAction_; }
    // Prepares the menus of the frontmost application when the passive click coach or shortcut
    // learning is on. `current` is the configuration read afresh; `learningDenied` is the consent
    // gate's answer for shortcut learning.
    void handleFrontmostApplicationChange(const AppConfig& current, bool learningDenied);
    // Another application came to the front (and once at start): the applied configuration
    // without a consent gate here; the application state reads both afresh.
    virtual void frontmostApplicationDidChange();

    // ---- Permission checks and marks ---------------------------------------------------------------
    // Accessibility, the running tap and event posting.
    bool isReady() const;
    void checkPermissions();
    void markOpenedAccessibilitySettings();
    void markOpenedInputMonitoringSettings();
    void markResetTCCPermissions();
    void markReturnedFromSystemSettingsIfPending();
    void clearPermissionRecoveryMarks();
    OnboardingReadinessSnapshot onboardingReadinessSnapshot(const AppConfig& storedConfiguration) const;

    // ---- Permission poll and stale permissions -------------------------------------------------
    void startPermissionPolling();
    void stopPermissionPolling();
    bool isPermissionPolling() const { return static_cast<bool>(permissionPollTimer_); }
    void pollPermissionsTick();
    void markVisitedSystemSettingsIfUnpermitted();
    // The scroll interpolation stops at once; a visit to the settings is marked on the next turn.
    void handleWorkspaceActivation(const std::optional<std::string>& bundleIdentifier);
    bool isPermissionStale() const;
    void evaluateStalePermissions();
    void resetStalePermissionTracking();
    void handleStaleDebounceTimer();
    std::optional<double> staleCandidateSinceUptime() const { return staleCandidateSince_; }
    bool hasAttemptedStaleReconnect() const { return hasAttemptedStaleReconnect_; }
    bool hasConfirmedDebouncedStale() const { return hasConfirmedDebouncedStale_; }
    bool hasPendingStaleDebounce() const { return static_cast<bool>(staleDebounceTimer_); }

    // ---- Sleep, wake, lock and screens ----------------------------------------------------------
    // From the installed session service; unlocked and on the console without one.
    static SessionLockState currentSessionLockState();
    std::string screenTopologySignature() const;
    static std::string screenDescriptor(const platform::Screen& screen);
    void enterSystemSuspension(const std::string& reason);
    void handleWakeOrUnlock(const std::string& reason, double delay);
    void handleScreenParametersChange();
    void scheduleActivationSettle();
    void handleActivationSettled();
    void scheduleWakeReconnect(const std::string& reason, double delay);
    void reconnectAfterWake(const std::string& reason);
    bool hasPendingWakeReconnect() const { return static_cast<bool>(displayWakeDebounceTimer_); }
    double lastWakeReconnectUptime() const { return lastWakeReconnectUptime_; }
    const std::string& lastScreenTopologySignature() const { return lastScreenTopologySignature_; }
    // Where the listening and activation notices are posted (the default centre in the program).
    platform::NotificationCenter& notificationCenter() const { return notifications_; }

protected:
    // What the listening notifications name as their object (the application state).
    void setNotificationObject(platform::NotificationObject object) { notificationObject_ = std::move(object); }

private:
    struct Health {
        bool running = false;
        bool recovering = false;
        bool startFailed = false;
        bool suspended = false;
    };
    Health readHealth() const;
    void warnAtMostEvery15s(const std::string& message);
    // Work for the main loop that runs only while this supervisor exists.
    std::function<void()> guarded(std::function<void(ListeningSupervisor&)> work) const;
    void removeObservers();

    const bool servicesEnabled_;
    const std::optional<AppListeningEnvironment> listening_;
    const double statusUnhealthyDebounceDelay_;
    const double stalePermissionDebounceDelay_;
    const double activationSettleDelay_;
    const std::function<double()> uptimeProvider_;
    const std::function<SessionLockState()> sessionLockStateProvider_;
    const StatusDebounceScheduler statusDebounceScheduler_;
    const ListeningSupervisorHooks hooks_;
    platform::NotificationCenter& notifications_;
    platform::NotificationObject notificationObject_;
    // Expires with the supervisor; deferred work checks it.
    std::shared_ptr<ListeningSupervisor*> lifetime_;

    ListeningUIStatus presentedStatus_ = ListeningUIStatus::unavailable;
    std::vector<ListeningStatusTransition> transitions_;
    std::function<void()> cancelPendingUnhealthyDebounce_;
    std::optional<ListeningStatusTransitionReason> pendingHint_;

    platform::TimerHandle permissionPollTimer_;
    double lastPermissionPollWarningUptime_ = -std::numeric_limits<double>::infinity();
    std::optional<double> staleCandidateSince_;
    bool hasAttemptedStaleReconnect_ = false;
    bool hasConfirmedDebouncedStale_ = false;
    platform::TimerHandle staleDebounceTimer_;

    bool isPresentingWindowSwitcherFromAction_ = false;
    platform::TimerHandle displayWakeDebounceTimer_;
    platform::TimerHandle activationSettleTimer_;
    double lastWakeReconnectUptime_ = -std::numeric_limits<double>::infinity();
    std::string lastScreenTopologySignature_;

    std::vector<platform::NotificationCenter::Token> notificationTokens_;
    std::shared_ptr<const platform::Services> observedServices_;
    std::vector<platform::ObserverID> workspaceTokens_;
    std::vector<platform::ObserverID> sessionTokens_;
    std::vector<platform::ObserverID> displayTokens_;
};

} // namespace morvane::app
