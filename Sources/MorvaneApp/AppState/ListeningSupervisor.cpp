/*
 * Turns permission grants, gesture tap health and the sleep or lock state of the session into one
 * presented listening status. Health notifications, permission poll ticks and workspace, session
 * and display events update a shared set of flags; refreshListeningStatus then derives the status
 * from them, records the transition, posts a notification and updates the menu. checkPermissions
 * is the central path: it reads the grants again, has applyListeningState start or stop the input
 * services, and refreshes. Flags have to be brought up to date before a refresh, because the
 * status is computed from them alone. Deferred callbacks reach the supervisor through a weak
 * lifetime token, so one that fires after destruction does nothing.
 */
#include "MorvaneApp/AppState/ListeningSupervisor.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

constexpr std::string_view boolText(bool value) { return value ? "true" : "false"; }

// Negative delays become 0, and so does NaN, because NaN >= 0 is false.
double clampedDelay(double value) { return value >= 0 ? value : 0; }

// The returned function cancels the wait, so a pending debounce is held as a plain callable and an
// empty one means that nothing is waiting. A delay of 0 is still scheduled 5 ms out.
StatusDebounceScheduler defaultStatusDebounceScheduler() {
    return [](double delay, std::function<void()> work) -> std::function<void()> {
        auto timer = platform::MainLoop::shared().after(std::max(delay, 0.005), std::move(work));
        return [timer] { timer.cancel(); };
    };
}

// Hooks are optional, and invoking an empty std::function would throw std::bad_function_call.
void call(const std::function<void()>& operation) {
    if (operation) operation();
}

// In seconds, so five minutes; compared with wall-clock time, because the stored attempt has to be
// readable by the next process.
constexpr double permissionRelaunchWindow = 300.0;

} // namespace

// Stores the options and fills in platform defaults for missing providers; it registers no
// observers, starts no timers and reads no grants. The switch, the grants and the first status are
// set by the separate construction steps below.
ListeningSupervisor::ListeningSupervisor(ListeningSupervisorOptions options)
    : servicesEnabled_(options.servicesEnabled),
      listening_(std::move(options.listening)),
      statusUnhealthyDebounceDelay_(clampedDelay(options.statusUnhealthyDebounceDelay)),
      stalePermissionDebounceDelay_(clampedDelay(options.stalePermissionDebounceDelay)),
      activationSettleDelay_(clampedDelay(options.activationSettleDelay)),
      uptimeProvider_(options.uptimeProvider ? std::move(options.uptimeProvider)
                                             : std::function<double()>([] { return platform::clock().uptime(); })),
      sessionLockStateProvider_(options.sessionLockStateProvider ? std::move(options.sessionLockStateProvider)
                                                                 : std::function<SessionLockState()>(currentSessionLockState)),
      statusDebounceScheduler_(options.statusDebounceScheduler ? std::move(options.statusDebounceScheduler)
                                                               : defaultStatusDebounceScheduler()),
      hooks_(std::move(options.hooks)),
      notifications_(options.notifications ? *options.notifications : platform::NotificationCenter::defaultCenter()),
      notificationObject_(static_cast<const void*>(this)),
      lifetime_(std::make_shared<ListeningSupervisor*>(this)) {}

// The lifetime token goes first, so a callback that still arrives while observers and timers are
// being taken down finds nothing to lock.
ListeningSupervisor::~ListeningSupervisor() {
    lifetime_.reset();
    removeObservers();
    permissionPollTimer_.cancel();
    staleDebounceTimer_.cancel();
    displayWakeDebounceTimer_.cancel();
    activationSettleTimer_.cancel();
    if (cancelPendingUnhealthyDebounce_) cancelPendingUnhealthyDebounce_();
}

// Wraps work so that it runs only while the supervisor exists. The lock keeps alive the small cell
// that holds the pointer, not the supervisor itself, so wrapped work and destruction belong on the
// same thread.
std::function<void()> ListeningSupervisor::guarded(std::function<void(ListeningSupervisor&)> work) const {
    std::weak_ptr<ListeningSupervisor*> weak = lifetime_;
    return [weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(**self);
    };
}

// The listening environment may bring its own store. The switch is read from it and the last
// relaunch attempt is removed from it, so both follow the same choice.
platform::UserDefaults& ListeningSupervisor::listeningDefaults() const {
    if (listening_ && listening_->defaults) return listening_->defaults();
    return platform::UserDefaults::standard();
}

// ---- Construction steps ---------------------------------------------------------------------------

void ListeningSupervisor::restoreListeningSwitch(bool hasStartupReadError) {
    // A stored value that is not a boolean counts as absent. The switch then defaults to on
    // exactly when there is a listening environment.
    const auto stored = listeningDefaults().value(listeningEnabledKey);
    isEnabled = stored && stored->is_boolean() ? stored->get<bool>() : listening_.has_value();
    // A startup read error overrides even a stored true, but only in memory: the stored switch is
    // left as it was.
    if (servicesEnabled_ && hasStartupReadError) isEnabled = false;
}

// Without a listening environment accessibility and input monitoring count as missing, while the
// post-event grant counts as present.
void ListeningSupervisor::readInitialGrants() {
    isAccessibilityGranted = listening_ && listening_->accessibilityGranted();
    isInputMonitoringGranted = listening_ && listening_->inputMonitoringGranted();
    isPostEventGranted = !listening_ || listening_->postEventGranted();
}

// Sets the presented status directly, with no recorded transition and no notification. A waiting
// debounce is dropped because it was started against the previous status.
void ListeningSupervisor::establishInitialStatus() {
    if (cancelPendingUnhealthyDebounce_) cancelPendingUnhealthyDebounce_();
    cancelPendingUnhealthyDebounce_ = nullptr;
    pendingHint_.reset();
    presentedStatus_ = computeListeningStatus();
}

// Answers from two sources: a stored attempt time close to now, or environment variables that mark
// this process as relaunched to repair permissions.
bool ListeningSupervisor::relaunchedForPermissionsRecently(
    const platform::UserDefaults& defaults, double nowWall, bool isTestProcess,
    const std::function<std::optional<std::string>(const char*)>& environment) {
    // The distance counts in both directions, so a wall clock set back a little still matches.
    // With an attempt at 1000, a now of 1250 or 900 returns true, while 1400 is 400 seconds away
    // and falls through to the environment.
    if (const auto attempt = defaults.doubleValue(lastPermissionRelaunchAttemptKey);
        attempt && *attempt > 0 && std::abs(nowWall - *attempt) <= permissionRelaunchWindow) {
        return true;
    }
    // A test process ignores the environment only; a recent stored attempt has already returned
    // true above.
    if (isTestProcess || !environment) return false;
    const auto relaunching = environment("FENRO_RELAUNCHING");
    const auto fromImage = environment("FENRO_RELAUNCHED_FROM_DMG");
    const bool relaunched = (relaunching && *relaunching == "1") || (fromImage && *fromImage == "1");
    // Only a relaunch made to repair permissions feeds the stale-permission rule; a restart the
    // user asked for from the menu says nothing about the grants.
    const auto reason = environment("FENRO_RELAUNCH_REASON");
    return relaunched && reason && *reason == permissionRelaunchReason;
}

// ---- Status model ---------------------------------------------------------------------------------

bool ListeningSupervisor::isEventTapLive() const {
    // The running flag alone would not do: enterSystemSuspension sets the suspended flag and
    // leaves the running flag as it was.
    return isEnabled && !isSystemSuspended && isGestureTapRunning && !isGestureTapRecovering;
}

// Staleness is passed on as confirmed only when a permission relaunch was also made recently. A
// tap that is stale without such a relaunch leaves that field false.
PermissionRecoveryContext ListeningSupervisor::permissionRecoveryContext() const {
    return {
        .isEnabled = isEnabled,
        .isAccessibilityGranted = isAccessibilityGranted,
        .isInputMonitoringGranted = isInputMonitoringGranted,
        .isPostEventGranted = isPostEventGranted,
        .isGestureTapRunning = isGestureTapRunning,
        .isGestureTapRecovering = isGestureTapRecovering,
        .isSystemSuspended = isSystemSuspended,
        .isConfirmedPermissionStale = isPermissionStale() && didRelaunchForPermissionsRecently,
        .hasOpenedAccessibilitySettings = hasOpenedAccessibilitySettings,
        .hasOpenedInputMonitoringSettings = hasOpenedInputMonitoringSettings,
        .hasVisitedSystemSettingsWhileAXMissing = hasVisitedSystemSettingsWhileAXMissing,
        .hasVisitedSystemSettingsWhileUnpermitted = hasVisitedSystemSettingsWhileUnpermitted,
        .hasReturnedFromSystemSettings = hasReturnedFromSystemSettings,
        .didResetTCCPermissions = didResetTCCPermissions,
    };
}

// Evaluated anew from the current flags on each call and never cached, which lets checkPermissions
// compare the state before and after its changes.
PermissionRecoveryState ListeningSupervisor::permissionRecoveryState() const {
    return PermissionRecoveryEvaluator::evaluate(permissionRecoveryContext());
}

// The two halves can differ. The presented status changes only on a refresh, and
// computeListeningStatus ranks a suspension or a recovering tap above a needed relaunch.
bool ListeningSupervisor::uiNeedsRelaunchForPermissions() const {
    return presentedStatus_ == ListeningUIStatus::needsRelaunch || permissionRecoveryState().needsRelaunch();
}

// The order of the checks is the precedence. A switched-off supervisor without accessibility is
// paused, not missingAccessibility, and a suspended one whose tap is down is recovering, not
// unavailable.
ListeningUIStatus ListeningSupervisor::computeListeningStatus() const {
    if (!isEnabled) return ListeningUIStatus::paused;
    if (!isAccessibilityGranted) return ListeningUIStatus::missingAccessibility;
    if (isSystemSuspended) return ListeningUIStatus::recovering;
    if (isGestureTapRecovering) return ListeningUIStatus::recovering;
    if (permissionRecoveryState().needsRelaunch()) return ListeningUIStatus::needsRelaunch;
    if (!isGestureTapRunning) return ListeningUIStatus::unavailable;
    return ListeningUIStatus::healthy;
}

ListeningStatusTransitionReason ListeningSupervisor::transitionReason(
    ListeningUIStatus status, std::optional<ListeningStatusTransitionReason> hint) const {
    using Reason = ListeningStatusTransitionReason;
    // Four statuses settle the reason by themselves, so a hint passed with them is ignored. Only
    // recovering and unavailable go on to the checks below.
    switch (status) {
    case ListeningUIStatus::healthy: return Reason::healthy;
    case ListeningUIStatus::paused: return Reason::paused;
    case ListeningUIStatus::missingAccessibility:
    case ListeningUIStatus::needsRelaunch: return Reason::permission;
    case ListeningUIStatus::recovering:
    case ListeningUIStatus::unavailable: break;
    }
    // A hint of healthy or paused cannot explain an unhealthy status, so it is dropped and the
    // cause is worked out from the flags.
    if (hint == Reason::permission || hint == Reason::tapDisabled || hint == Reason::wakeReconnect) return *hint;
    if (!isInputMonitoringGranted) return Reason::permission;
    // The same injected clock as the reconnect time it is compared with.
    const double now = uptimeProvider_();
    // With a reconnect at 100.0, a change at 104.0 is put down to the wake and one at 106.0 to a
    // disabled tap. A clock reading before the reconnect does not count as recent.
    const bool justReconnected = now >= lastWakeReconnectUptime_ && now - lastWakeReconnectUptime_ <= 5.0;
    return justReconnected ? Reason::wakeReconnect : Reason::tapDisabled;
}

void ListeningSupervisor::recordStatusTransition(ListeningUIStatus from, ListeningUIStatus to,
                                                 ListeningStatusTransitionReason reason) {
    transitions_.push_back({.timestamp = platform::clock().wall(), .from = from, .to = to, .reason = reason});
    // Drops the oldest entries from the front, so the history keeps the newest
    // maxStatusTransitions.
    if (transitions_.size() > maxStatusTransitions) {
        transitions_.erase(transitions_.begin(), transitions_.end() - static_cast<std::ptrdiff_t>(maxStatusTransitions));
    }
    FenroLog::info("ListeningStatus",
                   fmt::format("status pill {} -> {} reason={}", toString(from), toString(to), toString(reason)));
}

// ---- Status refresh -------------------------------------------------------------------------------

std::optional<platform::NotificationUserInfo> ListeningSupervisor::failureUserInfo() const {
    // Returns null rather than an empty map, because refreshListeningStatus treats a present
    // userInfo as a reason to notify even when the status has not changed.
    if (!lastListeningFailure) return std::nullopt;
    return platform::NotificationUserInfo{
        {std::string(listeningFailureReasonKey), std::string(toString(*lastListeningFailure))}};
}

// Takes one of three paths. An unchanged status drops a waiting dip and stays silent unless there
// is something to report; a fall from healthy to recovering or unavailable may wait out the
// debounce; any other change is presented at once.
void ListeningSupervisor::refreshListeningStatus(std::optional<ListeningStatusTransitionReason> hint, bool allowDebounce,
                                                 bool postNotification, bool forceNotification,
                                                 std::optional<platform::NotificationUserInfo> userInfo) {
    const auto status = computeListeningStatus();
    const auto reason = transitionReason(status, hint);
    if (status == presentedStatus_) {
        // The status came back to the presented one before the debounce fired, so the dip is
        // forgotten and never enters the transition history.
        if (cancelPendingUnhealthyDebounce_) {
            cancelPendingUnhealthyDebounce_();
            cancelPendingUnhealthyDebounce_ = nullptr;
            pendingHint_.reset();
            FenroLog::debug("ListeningStatus",
                            fmt::format("transient listening dip resolved within debounce window; keeping {}", toString(status)));
        }
        if (!postNotification) return;
        // An unchanged status is announced only when the caller forces it or supplies a userInfo,
        // such as a listening failure.
        if (!userInfo && !forceNotification) return;
    } else if (presentedStatus_ == ListeningUIStatus::healthy &&
               (status == ListeningUIStatus::recovering || status == ListeningUIStatus::unavailable) && allowDebounce &&
               statusUnhealthyDebounceDelay_ > 0) {
        // The hint is replaced on each dip, but the wait is started only once, so repeated dips
        // cannot push it back. With a delay of 2 seconds and dips at 0 and 1, it fires at 2 with
        // the hint from 1.
        pendingHint_ = reason;
        if (cancelPendingUnhealthyDebounce_) return;
        cancelPendingUnhealthyDebounce_ = statusDebounceScheduler_(statusUnhealthyDebounceDelay_, guarded([](ListeningSupervisor& self) {
            // The fire: the newest hint, no further debounce.
            self.cancelPendingUnhealthyDebounce_ = nullptr;
            // The pending state is cleared before the refresh, which would otherwise mistake this
            // very fire for a debounce still waiting. The status is computed again there, so a tap
            // that has recovered by now is not presented as unhealthy.
            const auto pending = self.pendingHint_;
            self.pendingHint_.reset();
            self.refreshListeningStatus(pending, false, true, false, self.failureUserInfo());
        }));
        return;
    } else {
        // A change that may not wait overtakes a pending dip. Switching listening off during the
        // window presents paused at once, and the old timer must not fire afterwards.
        if (cancelPendingUnhealthyDebounce_) {
            cancelPendingUnhealthyDebounce_();
            cancelPendingUnhealthyDebounce_ = nullptr;
        }
        pendingHint_.reset();
        const auto previous = presentedStatus_;
        presentedStatus_ = status;
        recordStatusTransition(previous, status, reason);
        // The change is already stored and logged here; suppressing the notification also skips
        // the menu update.
        if (!postNotification) return;
    }
    // Posted after presentedStatus_ is set, so an observer that reads the status back gets the new
    // one.
    notifications_.post(std::string(listeningStateDidChangeNotification), notificationObject_, userInfo.value_or(platform::NotificationUserInfo{}));
    call(hooks_.updateStatusMenu);
}

std::string ListeningSupervisor::diagnosticStatusTransitionsSummary(int maxEntries) const {
    if (transitions_.empty()) return "none";
    // Limits below 1 are raised to 1, so 0 or -3 still gives the latest transition. The limit by
    // the history size keeps the iterator below from starting before the first entry.
    const auto count = std::min<std::size_t>(transitions_.size(), static_cast<std::size_t>(std::max(maxEntries, 1)));
    std::string out;
    // Runs from older to newer within the chosen tail, for example
    // healthy->paused(paused);paused->healthy(healthy).
    for (auto it = transitions_.end() - static_cast<std::ptrdiff_t>(count); it != transitions_.end(); ++it) {
        if (!out.empty()) out += ";";
        out += fmt::format("{}->{}({})", toString(it->from), toString(it->to), toString(it->reason));
    }
    return out;
}

// ---- Supervision ----------------------------------------------------------------------------------

ListeningSupervisor::Health ListeningSupervisor::readHealth() const {
    if (!listening_) return {};
    // The snapshot is preferred because it also tells a failed start and a suspension; the
    // fallback at the end leaves those two fields at their defaults.
    if (listening_->healthSnapshot) {
        const auto snapshot = listening_->healthSnapshot();
        // A tap that is live but suspended is reported as not running.
        return {.running = snapshot.isEventTapLive && !snapshot.isSystemSuspended,
                .recovering = snapshot.isRecovering,
                .startFailed = snapshot.lastTapStartFailed,
                .suspended = snapshot.isSystemSuspended};
    }
    return {.running = listening_->gesturesRunning(), .recovering = listening_->gesturesRecovering()};
}

// The poll tick and applyListeningState share one timestamp, so a warning from either silences the
// other until the interval has passed.
void ListeningSupervisor::warnAtMostEvery15s(const std::string& message) {
    const double now = uptimeProvider_();
    // A clock that went backwards warns again at once.
    if (now >= lastPermissionPollWarningUptime_ && now - lastPermissionPollWarningUptime_ < permissionWarningInterval) return;
    lastPermissionPollWarningUptime_ = now;
    FenroLog::warning("Permission", message);
}

// Brings the input services in line with the flags: a full teardown when listening may not run,
// otherwise a start followed by a fresh health reading. It does not touch the presented status;
// checkPermissions and reconnectAfterWake refresh that after calling it.
void ListeningSupervisor::applyListeningState() {
    if (!listening_) return;
    const auto& env = *listening_;
    // Voice is set before the branch, so it does not depend on accessibility. Listening switched
    // off suspends it in any case; otherwise the settings pause decides.
    env.suspendVoice(!isEnabled ? true : isVoiceSettingsPaused);
    env.configureVoice(lastAppliedConfiguration.voice);

    if (!isAccessibilityGranted || !isEnabled || isSystemSuspended) {
        env.cancelWindowSwitcher();
        // A suspension keeps the tap in place: it was suspended, not torn down.
        if (!isSystemSuspended) env.stopGestures();
        call(hooks_.dismissClickTeach);
        // Health is not read on this path, so the flags are cleared by hand. The failure and the
        // stale tracking go too, because a tap stopped on purpose is not a failed start.
        isGestureTapRunning = false;
        isGestureTapRecovering = false;
        lastListeningFailure.reset();
        resetStalePermissionTracking();
        call(hooks_.restoreSystemPointerSpeedAsync);
        env.stopTrackpad();
        env.stopAutoFocus();
        env.stopWindowSwitcherObservation();
        return;
    }

    const auto& config = lastAppliedConfiguration;
    if (!config.windowSwitcher.enabled) env.cancelWindowSwitcher();
    // Requested on every pass, even with the tap already running. The call's outcome is taken from
    // the health reading that follows it.
    env.startGestures();
    const auto health = readHealth();
    isGestureTapRunning = health.running && !isSystemSuspended;
    isGestureTapRecovering = health.recovering;
    isInputMonitoringGranted = env.inputMonitoringGranted();
    isPostEventGranted = env.postEventGranted();
    if (isGestureTapRunning) {
        lastListeningFailure.reset();
        if (hooks_.syncRuntimePointerSpeed) hooks_.syncRuntimePointerSpeed(config.general);
    } else {
        // A recovering tap is not yet a failure. A missing input monitoring grant counts as a
        // failed start even when the health reading does not report one.
        if (!isGestureTapRecovering && (health.startFailed || !isInputMonitoringGranted)) {
            lastListeningFailure = ListeningFailureReason::tapStartFailed;
        }
        call(hooks_.restoreSystemPointerSpeedAsync);
    }
    // Has to come before the readiness check below, since it may reconnect the tap and change both
    // tap flags.
    evaluateStalePermissions();
    if ((!isGestureTapRunning && !isGestureTapRecovering) || !isPostEventGranted) {
        warnAtMostEvery15s(fmt::format("事件 Tap 启动未就绪（tapRunning={}, inputMonitoring={}, postEvent={}），保持权限轮询",
                                       boolText(isGestureTapRunning), boolText(isInputMonitoringGranted),
                                       boolText(isPostEventGranted)));
        // A running poll is left alone, because starting it again would restart its interval; this
        // code can itself run inside a poll tick.
        if (!permissionPollTimer_) startPermissionPolling();
    }
    if (config.general.enableTrackpadGestures) {
        env.startTrackpad();
    } else {
        env.stopTrackpad();
    }
    if (config.general.enableAutoFocusOnWindowClose) {
        // Focus recovery observes recency itself; the separate observation never runs beside it.
        env.startAutoFocus();
        env.stopWindowSwitcherObservation();
    } else {
        env.stopAutoFocus();
        if (config.windowSwitcher.enabled) {
            env.startWindowSwitcherObservation();
        } else {
            env.stopWindowSwitcherObservation();
        }
    }
}

void ListeningSupervisor::handleInputHealthChange() {
    // Health changes during a suspension are ignored; reconnectAfterWake reads the health again
    // once the suspension ends.
    if (isSystemSuspended) return;
    // Accessibility has been withdrawn since the last reading. checkPermissions handles this
    // because it also tears the input services down through applyListeningState, which the rest of
    // this handler does not do.
    if (listening_ && isAccessibilityGranted && !listening_->accessibilityGranted()) {
        checkPermissions();
        return;
    }
    const auto health = readHealth();
    isGestureTapRunning = listening_ && health.running && isEnabled && !isSystemSuspended;
    isGestureTapRecovering = health.recovering && isEnabled;
    if (listening_) {
        isInputMonitoringGranted = listening_->inputMonitoringGranted();
        isPostEventGranted = listening_->postEventGranted();
    }
    // When the tap is neither running nor reported as failed, the earlier failure stays and is
    // sent again with the refresh.
    if (isGestureTapRunning) {
        lastListeningFailure.reset();
    } else if (health.startFailed) {
        lastListeningFailure = ListeningFailureReason::tapStartFailed;
    }
    evaluateStalePermissions();
    // Ready means accessibility, a running tap and the post-event grant. Input monitoring is not
    // part of it, so a tap that runs ends the recovery even if that grant reads as missing.
    if (isReady()) {
        clearPermissionRecoveryMarks();
        stopPermissionPolling();
    }
    // Debouncing is allowed here, unlike in checkPermissions, so a tap that drops briefly and
    // returns does not flicker in the interface.
    refreshListeningStatus(std::nullopt, true, true, false, failureUserInfo());
}

// ---- Permission checks and marks ------------------------------------------------------------------

bool ListeningSupervisor::isReady() const { return isAccessibilityGranted && isGestureTapRunning && isPostEventGranted; }

// Reads the grants and the health, compares them with the previous flags, starts or stops the
// services when something calls for it, settles the poll and then refreshes the status if anything
// moved.
void ListeningSupervisor::checkPermissions() {
    if (!listening_) return;
    const auto& env = *listening_;
    env.refreshVoicePermissions();
    const bool accessibility = env.accessibilityGranted();
    const bool inputMonitoring = env.inputMonitoringGranted();
    const bool postEvent = env.postEventGranted();
    const bool previousAccessibility = isAccessibilityGranted;
    const bool previousInputMonitoring = isInputMonitoringGranted;
    const bool previousPostEvent = isPostEventGranted;
    const bool previousRunning = isGestureTapRunning;
    // Has to be taken before the flags below are overwritten, because it is evaluated from them
    // and serves as the baseline for the comparison at the end.
    const auto previousRecovery = permissionRecoveryState();
    isAccessibilityGranted = accessibility;
    isInputMonitoringGranted = inputMonitoring;
    isPostEventGranted = postEvent;

    const auto health = readHealth();
    const bool accessibilityChanged = accessibility != previousAccessibility;
    const bool suspended = health.suspended || isSystemSuspended;
    const bool effectiveRunning = health.running && isEnabled && !suspended;
    // During a suspension the grants are still updated, but the tap flags and the last failure
    // keep their values.
    if (!isSystemSuspended) {
        isGestureTapRunning = effectiveRunning;
        isGestureTapRecovering = health.recovering && isEnabled;
        if (effectiveRunning) {
            lastListeningFailure.reset();
        } else if (health.startFailed) {
            lastListeningFailure = ListeningFailureReason::tapStartFailed;
        }
    }
    if (!previousAccessibility && accessibility) {
        hasOpenedAccessibilitySettings = false;
        hasVisitedSystemSettingsWhileAXMissing = false;
        // Accessibility has just arrived, so its own marks are finished. The return mark survives
        // only while another repair step is still open and may depend on it.
        if (!hasOpenedInputMonitoringSettings && !hasVisitedSystemSettingsWhileUnpermitted && !didResetTCCPermissions) {
            hasReturnedFromSystemSettings = false;
        }
    }
    // A tap that is down is kicked on each check unless it is recovering. A tap found running that
    // was not running before is kicked once too, so that applyListeningState also starts the
    // trackpad and focus services that depend on it.
    const bool needsKick =
        isEnabled && isAccessibilityGranted && !isGestureTapRecovering && (!isGestureTapRunning || !previousRunning);
    if (accessibilityChanged || needsKick) {
        applyListeningState();
        // The teardown path of applyListeningState returns without reading these two grants, so
        // they are read again here.
        isInputMonitoringGranted = env.inputMonitoringGranted();
        isPostEventGranted = env.postEventGranted();
    }
    // With listening on, the poll runs until everything is ready; with it off, no poll runs at
    // all.
    if (isEnabled) {
        if (isReady()) {
            clearPermissionRecoveryMarks();
            stopPermissionPolling();
        } else if (!permissionPollTimer_) {
            startPermissionPolling();
        }
    } else {
        if (isReady()) clearPermissionRecoveryMarks();
        stopPermissionPolling();
    }
    // effectiveRunning was read before the kick, so needsKick stands in for whatever the kick
    // changed. While a tap stays down without recovering, each poll tick kicks and therefore
    // notifies again.
    const bool moved = accessibility != previousAccessibility || inputMonitoring != previousInputMonitoring ||
                       postEvent != previousPostEvent || effectiveRunning != previousRunning || needsKick ||
                       permissionRecoveryState() != previousRecovery;
    if (moved) {
        refreshListeningStatus(isReady() ? ListeningStatusTransitionReason::healthy : ListeningStatusTransitionReason::permission,
                               false, true, true, failureUserInfo());
    }
}

// Opening the settings starts a new visit, so a return noted for an earlier one no longer counts.
// The poll restarts, with its next tick a full interval away.
void ListeningSupervisor::markOpenedAccessibilitySettings() {
    hasOpenedAccessibilitySettings = true;
    hasReturnedFromSystemSettings = false;
    startPermissionPolling();
}

void ListeningSupervisor::markOpenedInputMonitoringSettings() {
    hasOpenedInputMonitoringSettings = true;
    hasReturnedFromSystemSettings = false;
    startPermissionPolling();
}

// A reset also counts as having opened the accessibility settings. Unlike the two marks above it
// refreshes at once, and the forced notification goes out even if the status stays the same.
void ListeningSupervisor::markResetTCCPermissions() {
    didResetTCCPermissions = true;
    hasOpenedAccessibilitySettings = true;
    hasReturnedFromSystemSettings = false;
    startPermissionPolling();
    refreshListeningStatus(ListeningStatusTransitionReason::permission, false, true, true, std::nullopt);
}

// A return to the application means something only when one of the five marks shows that a repair
// was under way. If everything is ready by then, the marks are cleared instead.
void ListeningSupervisor::markReturnedFromSystemSettingsIfPending() {
    if (!hasOpenedAccessibilitySettings && !hasOpenedInputMonitoringSettings && !hasVisitedSystemSettingsWhileAXMissing &&
        !hasVisitedSystemSettingsWhileUnpermitted && !didResetTCCPermissions) {
        return;
    }
    if (isReady()) {
        clearPermissionRecoveryMarks();
    } else {
        hasReturnedFromSystemSettings = true;
    }
}

void ListeningSupervisor::clearPermissionRecoveryMarks() {
    hasOpenedAccessibilitySettings = false;
    hasOpenedInputMonitoringSettings = false;
    hasVisitedSystemSettingsWhileAXMissing = false;
    hasVisitedSystemSettingsWhileUnpermitted = false;
    hasReturnedFromSystemSettings = false;
    didResetTCCPermissions = false;
    // Also ends the recent-relaunch condition, so permissionRecoveryContext no longer reports
    // staleness as confirmed.
    didRelaunchForPermissionsRecently = false;
    auto& defaults = listeningDefaults();
    // The stored attempt has to go as well, or a start within the next 300 seconds would still
    // count as a permission relaunch. A failed removal is only logged.
    if (defaults.contains(lastPermissionRelaunchAttemptKey)) {
        if (auto removed = defaults.remove(lastPermissionRelaunchAttemptKey); !removed) {
            FenroLog::warning("Permission", "could not forget the last permission relaunch attempt");
        }
    }
}

// The grants and the running states are read live from the environment, while enabled and
// needsRelaunch come from the supervisor's flags, so the two can differ until the next check.
OnboardingReadinessSnapshot ListeningSupervisor::onboardingReadinessSnapshot(const AppConfig& storedConfiguration) const {
    return {
        .config = storedConfiguration,
        .enabled = isEnabled,
        .accessibility = listening_ && listening_->accessibilityGranted(),
        .inputMonitoring = listening_ && listening_->inputMonitoringGranted(),
        .gesturesRunning = listening_ && listening_->gesturesRunning(),
        .trackpadRunning = listening_ && listening_->trackpadRunning(),
        .postEvent = !listening_ || listening_->postEventGranted(),
        .needsRelaunch = permissionRecoveryState().needsRelaunch(),
        .edgeSnappingBlocked = servicesEnabled_ && EdgeDesktopFlipConflict::live(storedConfiguration.general).has_value(),
    };
}

// ---- Permission poll and stale permissions ----------------------------------------------------------

void ListeningSupervisor::startPermissionPolling() {
    if (!servicesEnabled_) return;
    // Starting always replaces a running poll; callers that want to keep its rhythm test the
    // handle first.
    permissionPollTimer_.cancel();
    // The tick runs on the main loop already; a tick that outlives the supervisor does nothing.
    permissionPollTimer_ = platform::MainLoop::shared().every(permissionPollInterval, guarded([](ListeningSupervisor& self) {
        self.pollPermissionsTick();
    }));
}

void ListeningSupervisor::stopPermissionPolling() {
    permissionPollTimer_.cancel();
    // The handle is emptied as well as cancelled, because other methods test it to tell whether a
    // poll is running.
    permissionPollTimer_ = {};
}

void ListeningSupervisor::pollPermissionsTick() {
    checkPermissions();
    // checkPermissions has normally stopped the poll by now, but it returns at once without a
    // listening environment, so a switched-off supervisor relies on the stop here.
    if (!isEnabled || isReady()) {
        stopPermissionPolling();
        FenroLog::info("Permission", isEnabled ? "系统权限已生效，事件监听已启动" : "系统权限检查已暂停（当前已暂停监听）");
        return;
    }
    if (isAccessibilityGranted) {
        warnAtMostEvery15s(fmt::format("辅助功能已授权但引擎未完全就绪（tapRunning={}, inputMonitoring={}, postEvent={}, needsRelaunch={}）",
                                       boolText(isGestureTapRunning), boolText(isInputMonitoringGranted),
                                       boolText(isPostEventGranted), boolText(permissionRecoveryState().needsRelaunch())));
    }
}

// Records that System Settings came to the front while something was still missing, even if the
// user opened it without help from this application. The mark depends on whether accessibility
// itself is missing or only a later step.
void ListeningSupervisor::markVisitedSystemSettingsIfUnpermitted() {
    if (!isEnabled) return;
    if (isAccessibilityGranted) {
        // Nothing is left to repair, so the visit has no bearing on recovery.
        if (isGestureTapRunning && isPostEventGranted) return;
        hasVisitedSystemSettingsWhileUnpermitted = true;
    } else {
        hasVisitedSystemSettingsWhileAXMissing = true;
    }
    hasReturnedFromSystemSettings = false;
    startPermissionPolling();
}

void ListeningSupervisor::handleWorkspaceActivation(const std::optional<std::string>& bundleIdentifier) {
    // Done on every activation, before the bundle identifier is looked at, so it also covers
    // applications that have none.
    call(hooks_.stopScrollInterpolation);
    if (!bundleIdentifier) return;
    if (*bundleIdentifier != systemSettingsBundleIdentifier) return;
    platform::MainLoop::shared().post(guarded([](ListeningSupervisor& self) { self.markVisitedSystemSettingsIfUnpermitted(); }));
}

// Both grants read as present and yet the tap is down, after the debounce and one failed
// reconnect. This only reads the result; evaluateStalePermissions does the work.
bool ListeningSupervisor::isPermissionStale() const {
    return isEnabled && !isSystemSuspended && isAccessibilityGranted && isInputMonitoringGranted && !isGestureTapRecovering &&
           !isEventTapLive() && hasAttemptedStaleReconnect_ && hasConfirmedDebouncedStale_;
}

// Waits out the debounce, tries a single reconnect and confirms staleness only if the tap is still
// down. With a delay of 10 seconds and a tap first found down at 100, a timer leads back here at
// 110 for the reconnect. Later calls find the attempt already made and do not reconnect again.
void ListeningSupervisor::evaluateStalePermissions() {
    // Kept as a lambda because it is asked twice: the reconnect below can change the flags it
    // reads.
    const auto candidate = [this] {
        return isEnabled && !isSystemSuspended && isAccessibilityGranted && isInputMonitoringGranted && !isGestureTapRecovering &&
               !isGestureTapRunning;
    };
    if (!candidate()) {
        resetStalePermissionTracking();
        return;
    }
    const double now = uptimeProvider_();
    if (!staleCandidateSince_) staleCandidateSince_ = now;
    const double elapsed = now - *staleCandidateSince_;
    if (elapsed < stalePermissionDebounceDelay_) {
        // A waiting timer is kept, so further calls do not move the deadline. At 4 seconds into a
        // 10-second delay a new timer gets the remaining 6, and never less than 0.05.
        if (staleDebounceTimer_ || stalePermissionDebounceDelay_ <= 0) return;
        staleDebounceTimer_ = platform::MainLoop::shared().after(
            std::max(stalePermissionDebounceDelay_ - elapsed, 0.05),
            guarded([](ListeningSupervisor& self) { self.handleStaleDebounceTimer(); }));
        return;
    }
    staleDebounceTimer_.cancel();
    staleDebounceTimer_ = {};
    if (!hasAttemptedStaleReconnect_) {
        hasAttemptedStaleReconnect_ = true;
        if (listening_) {
            listening_->reconnectGestures();
            const auto health = readHealth();
            isGestureTapRunning = health.running && isEnabled && !isSystemSuspended;
            isGestureTapRecovering = health.recovering && isEnabled;
        }
    }
    // Still down after the reconnect, so staleness is confirmed. A tap that now runs or is
    // recovering falls through to the reset, and a later failure waits the full delay again.
    if (candidate()) {
        hasConfirmedDebouncedStale_ = true;
        return;
    }
    resetStalePermissionTracking();
}

void ListeningSupervisor::resetStalePermissionTracking() {
    staleDebounceTimer_.cancel();
    staleDebounceTimer_ = {};
    staleCandidateSince_.reset();
    hasAttemptedStaleReconnect_ = false;
    hasConfirmedDebouncedStale_ = false;
}

void ListeningSupervisor::handleStaleDebounceTimer() {
    // The handle is emptied first: evaluateStalePermissions takes a set handle for a waiting
    // timer, and could not arm a new one if the uptime clock were still just short of the delay.
    staleDebounceTimer_ = {};
    evaluateStalePermissions();
    refreshListeningStatus(ListeningStatusTransitionReason::permission, false, true, true, failureUserInfo());
}

// ---- Sleep, wake, lock and screens --------------------------------------------------------------------

SessionLockState ListeningSupervisor::currentSessionLockState() {
    const auto services = platform::services();
    if (!services->session) return {};
    const auto state = services->session->state();
    return {.isScreenLocked = state.isLocked, .isOnConsole = state.isActive};
}

std::string ListeningSupervisor::screenTopologySignature() const {
    return hooks_.screenTopologySignature ? hooks_.screenTopologySignature() : std::string();
}

// Marks the system as suspended and quiets active input without tearing the tap down, so that a
// wake can resume it.
void ListeningSupervisor::enterSystemSuspension(const std::string& reason) {
    // A reconnect still waiting from an earlier wake would lift this new suspension, so it is
    // dropped first. The poll stops as well; the permission check after the wake starts it again
    // if needed.
    displayWakeDebounceTimer_.cancel();
    displayWakeDebounceTimer_ = {};
    resetStalePermissionTracking();
    stopPermissionPolling();
    isSystemSuspended = true;
    call(hooks_.dismissGestureTrail);
    if (listening_) {
        listening_->cancelWindowSwitcher();
        listening_->setSystemSuspended(true);
    }
    if (servicesEnabled_) {
        call(hooks_.stopScrollInterpolation);
        call(hooks_.restoreSystemPointerSpeedSynchronously);
    }
    FenroLog::info("AppState", reason + "，已进入系统挂起态并清理活跃输入/滚轮状态");
}

// Reconnects only for an unlocked session on the console. Waking to a lock screen keeps or enters
// the suspension, and the later unlock event comes through here again.
void ListeningSupervisor::handleWakeOrUnlock(const std::string& reason, double delay) {
    const auto session = sessionLockStateProvider_();
    if (!session.isScreenLocked && session.isOnConsole) {
        scheduleWakeReconnect(reason, delay);
        return;
    }
    if (!isSystemSuspended) enterSystemSuspension(reason + "（仍处锁屏/离台态）");
    FenroLog::info("AppState", fmt::format("{} 时会话仍处于锁屏/离台态（locked={}, onConsole={}），保持挂起等待解锁", reason,
                                           boolText(session.isScreenLocked), boolText(session.isOnConsole)));
}

void ListeningSupervisor::handleScreenParametersChange() {
    auto signature = screenTopologySignature();
    // A notification that leaves the signature unchanged is ignored, so the tap is not reconnected
    // for it.
    if (signature == lastScreenTopologySignature_) return;
    lastScreenTopologySignature_ = std::move(signature);
    handleWakeOrUnlock("屏幕物理拓扑变化", displayWakeDebounceInterval);
}

void ListeningSupervisor::scheduleActivationSettle() {
    // Each activation restarts the wait, so switching back and forth quickly ends in one settle
    // check.
    activationSettleTimer_.cancel();
    activationSettleTimer_ = platform::MainLoop::shared().after(
        std::max(activationSettleDelay_, 0.005), guarded([](ListeningSupervisor& self) { self.handleActivationSettled(); }));
}

void ListeningSupervisor::handleActivationSettled() {
    activationSettleTimer_ = {};
    // The return is marked before the check, so the recovery state evaluated there already takes
    // it into account. The notification goes last, when the flags are current.
    markReturnedFromSystemSettingsIfPending();
    checkPermissions();
    notifications_.post(std::string(appActivationSettledNotification), notificationObject_);
}

void ListeningSupervisor::scheduleWakeReconnect(const std::string& reason, double delay) {
    // The newest request replaces a waiting one: a burst of events ends in one reconnect.
    displayWakeDebounceTimer_.cancel();
    displayWakeDebounceTimer_ = platform::MainLoop::shared().after(
        std::max(delay, 0.01), guarded([reason](ListeningSupervisor& self) { self.reconnectAfterWake(reason); }));
}

// Ends the suspension and rebuilds the input connection. The order matters throughout, because
// each step reads flags set by the ones before it.
void ListeningSupervisor::reconnectAfterWake(const std::string& reason) {
    displayWakeDebounceTimer_ = {};
    // The session is asked again because the screen may have been locked during the delay. In that
    // case the suspension stays, and a later unlock schedules a new reconnect.
    const auto session = sessionLockStateProvider_();
    if (session.isScreenLocked || !session.isOnConsole) {
        FenroLog::info("AppState", reason + " 防抖结束时仍处于锁屏/离台态，取消本次重建并保持挂起");
        return;
    }
    // Lets transitionReason put tap changes in the next 5 seconds down to the wake.
    lastWakeReconnectUptime_ = uptimeProvider_();
    // Must be cleared before checkPermissions, which would otherwise leave the tap flags
    // untouched, and before applyListeningState, which would take its teardown path.
    isSystemSuspended = false;
    if (listening_) listening_->setSystemSuspended(false);
    // Time the tap spent down before the wake must not count towards the stale debounce.
    resetStalePermissionTracking();
    FenroLog::info("AppState", reason + "（防抖稳定且已解锁在台），校准权限并重建事件引擎连接");
    call(hooks_.refreshInterfaceSnapshots);
    call(hooks_.invalidatePointerDeviceIdentity);
    checkPermissions();
    if (isAccessibilityGranted && isEnabled) {
        if (servicesEnabled_) {
            if (lastAppliedConfiguration.general.enableTrackpadGestures) call(hooks_.rebindTrackpadDevicesIfRunning);
            // Reconnected before applyListeningState, so the health read there belongs to the new
            // connection.
            if (listening_) listening_->reconnectGestures();
        }
        applyListeningState();
        // Debounced, so a tap that needs a moment to come back after the wake does not disturb a
        // status still shown as healthy.
        refreshListeningStatus(ListeningStatusTransitionReason::wakeReconnect, true, true, false, failureUserInfo());
    }
}

// ---- Observers ----------------------------------------------------------------------------------------

void ListeningSupervisor::observeInputHealth() {
    // The observer only passes the weak token on. It is locked inside the posted work, so the
    // supervisor is not touched on the posting thread.
    notificationTokens_.push_back(notifications_.addObserver(
        std::string(inputHealthChangedNotification), std::nullopt, [weak = std::weak_ptr(lifetime_)](const platform::Notification&) {
            // Posted from any thread: handled on the main loop.
            platform::MainLoop::shared().post([weak] {
                if (auto self = weak.lock()) (*self)->handleInputHealthChange();
            });
        }));
}

void ListeningSupervisor::observeSystemChanges() {
    // A second call does nothing while observers are registered; the kept services also let
    // removeObservers unregister from the same backend.
    if (observedServices_) return;
    const auto services = platform::services();
    observedServices_ = services;
    if (services->workspace) {
        const auto ownPid = services->workspace->currentProcessID();
        workspaceTokens_.push_back(services->workspace->observe(
            [weak = std::weak_ptr(lifetime_), ownPid](const platform::WorkspaceNotification& notification) {
                auto self = weak.lock();
                if (!self) return;
                using Kind = platform::WorkspaceNotification::Kind;
                auto& supervisor = **self;
                switch (notification.kind) {
                case Kind::didActivateApplication: {
                    std::optional<std::string> bundle;
                    if (notification.application) bundle = notification.application->bundleIdentifier;
                    supervisor.handleWorkspaceActivation(bundle);
                    supervisor.frontmostApplicationDidChange();
                    // The application itself came to the front: the settle check follows.
                    if (notification.application && notification.application->pid == ownPid) {
                        // Restarts the settle wait, which leads to the check for a return from
                        // System Settings.
                        supervisor.scheduleActivationSettle();
                    }
                    break;
                }
                // Sleep suspends at once, while a wake goes through the lock check and the
                // debounce delay.
                case Kind::screensDidSleep: supervisor.enterSystemSuspension("显示器进入睡眠"); break;
                case Kind::screensDidWake: supervisor.handleWakeOrUnlock("显示器唤醒", displayWakeDebounceInterval); break;
                default: break;
                }
            }));
    }
    if (services->session) {
        sessionTokens_.push_back(services->session->observe([weak = std::weak_ptr(lifetime_)](const platform::SessionNotice& notice) {
            auto self = weak.lock();
            if (!self) return;
            auto& supervisor = **self;
            using Kind = platform::SessionNotice::Kind;
            // One wake can bring several of these events. If didWake arrives with the screen still
            // locked, the suspension holds until unlocked; if both find the session usable, the
            // later one replaces the waiting reconnect.
            switch (notice.kind) {
            case Kind::willSleep: supervisor.enterSystemSuspension("系统即将休眠"); break;
            case Kind::resignedActive: supervisor.enterSystemSuspension("用户会话切换离台"); break;
            case Kind::locked: supervisor.enterSystemSuspension("屏幕已锁定"); break;
            case Kind::unlocked: supervisor.handleWakeOrUnlock("屏幕已解锁", displayWakeDebounceInterval); break;
            case Kind::didWake: supervisor.handleWakeOrUnlock("系统从休眠唤醒", displayWakeDebounceInterval); break;
            case Kind::becameActive: supervisor.handleWakeOrUnlock("用户会话重新激活", displayWakeDebounceInterval); break;
            }
        }));
    }
    // The baseline is taken before the observer is registered, so the first change is compared
    // with the screens present now.
    lastScreenTopologySignature_ = screenTopologySignature();
    if (services->displays) {
        displayTokens_.push_back(services->displays->observeScreenParameters([weak = std::weak_ptr(lifetime_)] {
            if (auto self = weak.lock()) (*self)->handleScreenParametersChange();
        }));
    }
}

// Can be called more than once: the tokens are cleared, and without kept services there is nothing
// left to unregister from the platform.
void ListeningSupervisor::removeObservers() {
    for (const auto& token : notificationTokens_) notifications_.removeObserver(token);
    notificationTokens_.clear();
    // The services the observers were registered with, even when another backend is installed now.
    const auto services = std::move(observedServices_);
    // Leaves the handle empty, so observeSystemChanges can register again.
    observedServices_.reset();
    if (!services) return;
    if (services->workspace) {
        for (auto id : workspaceTokens_) services->workspace->removeObserver(id);
    }
    if (services->session) {
        for (auto id : sessionTokens_) services->session->removeObserver(id);
    }
    if (services->displays) {
        for (auto id : displayTokens_) services->displays->removeObserver(id);
    }
    workspaceTokens_.clear();
    sessionTokens_.clear();
    displayTokens_.clear();
}

} // namespace morvane::app
