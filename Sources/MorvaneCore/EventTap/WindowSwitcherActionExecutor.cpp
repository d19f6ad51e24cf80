/*
 * Brings the window or application picked in the switcher to the front, and carries out the row's
 * hide, quit, close and minimize actions. An activation is registered under its operation
 * identifier, requested on a serial queue (or directly for our own settings window), then watched
 * from the main loop until the front application and focused window confirm it. A newer request
 * replaces the identifier, and the earlier one notices this at its next check and ends as
 * cancelled. Platform calls go through an environment of replaceable functions, copied when an
 * operation starts. The identifiers and the cooldown are guarded by a mutex, the watcher by
 * staying on the main thread.
 */
#include "MorvaneCore/EventTap/WindowSwitcherActionExecutor.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Windows/WindowServerSpaces.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/WindowMutationScope.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/MainThreadQuery.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/SystemControl.hpp"
#include "Platform/WindowSwitching.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace morvane {

namespace {

using Result = ActionExecutionResult;

std::string text(std::string_view key) { return LocalizationManager::shared().tr(key); }

// Activation requests, focus probes, recoveries and inline actions take turns here, so slow work
// of one holds back the next. The queue is allocated once and not destroyed, so static destruction
// at exit cannot take it from under running work.
platform::SerialQueue& activationQueue() {
    static auto* queue = new platform::SerialQueue("fenro.switcher.actions");
    return *queue;
}

// Kept apart from the activation queue so that waiting on a slow application to warm it does not
// delay a real switch.
platform::SerialQueue& prewarmQueue() {
    static auto* queue = new platform::SerialQueue("fenro.switcher.prewarm");
    return *queue;
}

struct ExecutorState {
    std::mutex lock;
    // The request whose result still counts. It stays set after the activation has finished and is
    // emptied by a cancel, so it cannot tell whether something is running.
    std::optional<UUID> latestID;
    // The request still in flight; emptied by the first finish for it.
    std::optional<UUID> activeID;
    // On the clock of the environment, in seconds: until then isActivationInFlight still says yes
    // although no request is active.
    double cooldownUntil = 0;
    WindowSwitcherActionEnvironment environment = WindowSwitcherActionEnvironment::live();
    // Main thread only.
    std::shared_ptr<TwoStageActivationWatcher> activeWatcher;
};

ExecutorState& state() {
    static auto* s = new ExecutorState();
    return *s;
}

// Returns a copy taken under the lock, so an operation keeps the functions it began with even if
// setEnvironment swaps them while it runs.
WindowSwitcherActionEnvironment environment() {
    std::lock_guard guard(state().lock);
    return state().environment;
}

void begin(const UUID& id) {
    std::lock_guard guard(state().lock);
    state().latestID = id;
    state().activeID = id;
}

// After cancelActivations the stored identifier is empty and equals no request, so work still
// queued sees itself as outdated.
bool isLatest(const UUID& id) {
    std::lock_guard guard(state().lock);
    return state().latestID == id;
}

void finish(const UUID& id, double cooldown, double now) {
    std::lock_guard guard(state().lock);
    // A superseded request must not clear the flag of the one that replaced it. This also makes a
    // second finish for the same request do nothing: once the grace stage has called it with 0.2
    // seconds, the 0.4 seconds of finishActivation are not added.
    if (state().activeID != id) return;
    state().activeID.reset();
    // The later end wins: with a cooldown until 10.4, a finish at 10.1 with 0.2 seconds leaves
    // 10.4 in place.
    state().cooldownUntil = std::max(state().cooldownUntil, now + cooldown);
}

// On the main thread the work runs before this returns; from elsewhere it runs later. Callers must
// not hold the state lock here, as the work may take it itself.
void onMain(std::function<void()> work) {
    if (platform::MainLoop::isMainThread()) return work();
    platform::MainLoop::shared().post(std::move(work));
}

// The activation is still wanted: the latest request, and the front application did not move to
// an unrelated one since it began.
bool isActivationCurrent(const WindowSwitcherActionEnvironment& env, const UUID& id, std::optional<platform::ProcessID> startingFront,
                         platform::ProcessID target) {
    // Tested first, as it costs just a lock and settles the answer for a superseded request.
    if (!isLatest(id)) return false;
    const auto front = env.frontmostPID();
    // A front that is unknown or has not changed is no evidence of a switch elsewhere, so the
    // activation goes on. With process 100 in front at the start and still there, the answer is
    // yes.
    if (!startingFront || *startingFront <= 0 || !front || *front <= 0 || *front == *startingFront) return true;
    // The panel's search holds the keyboard and so puts us in front; handing the focus back as
    // it closes moves the front to or from us. That is no switch of the user's.
    const auto own = env.ownPID ? env.ownPID() : 0;
    if (own > 0 && target != own && (*front == own || *startingFront == own)) return true;
    // The front did move: that is fine if it went to the target or to a process related to it.
    // With target 200, a move from 100 to 200 is the wanted success, a move to an unrelated 300
    // means the user went elsewhere.
    return target >= 1 && (*front == target || env.isRelated(target, *front));
}

} // namespace

// Hooks that need a platform service fetch it when they are called, not here, and give a neutral
// answer (nothing, false or 0) when it is absent. Several of them wait on another application, so
// their callers have to mind the thread they use them on.
WindowSwitcherActionEnvironment WindowSwitcherActionEnvironment::live() {
    WindowSwitcherActionEnvironment e;
    e.isSelfCheckHost = [] { return RuntimeStorage::isTestProcess(); };
    e.isAccessibilityTrusted = [] { return PermissionManager::shared().isAccessibilityGranted(); };
    e.application = [](platform::ProcessID pid) -> std::optional<platform::RunningApplication> {
        const auto services = platform::services();
        return services->workspace ? services->workspace->application(pid) : std::nullopt;
    };
    e.frontmostPID = []() -> std::optional<platform::ProcessID> {
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        return front ? std::optional(front->pid) : std::nullopt;
    };
    e.syncFrontmostPID = []() -> std::optional<platform::ProcessID> {
        const auto pid = MainThreadUISnapshotCache::shared().syncFrontmostAppOnMainThread();
        return pid ? std::optional<platform::ProcessID>(*pid) : std::nullopt;
    };
    e.isRelated = [](platform::ProcessID a, platform::ProcessID b) { return ProcessRelationship::isRelated(a, b); };
    e.activateWindow = [](platform::ProcessID pid, platform::WindowID window, const std::function<bool()>& stillWanted) {
        return SystemCommands::activateApplicationWindow(pid, window, true, stillWanted);
    };
    e.activateApplication = [](platform::ProcessID pid) {
        const auto services = platform::services();
        return services->workspace && services->workspace->activate(pid);
    };
    e.focusedWindowID = [](platform::ProcessID pid) { return SystemCommands::focusedWindowID(pid, true); };
    e.hide = [](platform::ProcessID pid) {
        const auto services = platform::services();
        return services->workspace && services->workspace->hide(pid);
    };
    e.unhide = [](platform::ProcessID pid) {
        const auto services = platform::services();
        return services->workspace && services->workspace->unhide(pid);
    };
    e.terminate = [](platform::ProcessID pid) {
        const auto services = platform::services();
        return services->systemControl && services->systemControl->terminate(pid);
    };
    e.findWindow = [](platform::ProcessID pid, platform::WindowID window) {
        const auto app = platform::Accessibility::applicationElement(pid);
        // Bounds the wait for an application that does not answer, since the lookup runs on the
        // serial activation queue.
        AXLive::setTimeout(app, 0.25);
        // A minimized row is there to be restored: its window is found while minimized.
        return AccessibilityWindowHelper::findWindowIncludingMinimized(app, window);
    };
    e.readMinimized = [](const platform::AccessibilityElement& w) { return AccessibilityWindowHelper::readMinimized(w); };
    e.minimizeWindow = [](const platform::AccessibilityElement& w) { return AccessibilityWindowHelper::minimizeWindow(w); };
    e.restoreWindow = [](const platform::AccessibilityElement& w) {
        return axMutationFailureText(AXLive::set(w, "AXMinimized", platform::AccessibilityValue::boolean(false), 0.25));
    };
    e.closeWindow = [](const platform::AccessibilityElement& w) { return AccessibilityWindowHelper::closeWindow(w); };
    // Three answers: listed, surely gone, or not to be told. The close check accepts only a
    // definite false, so a failed read must not be turned into one.
    e.windowStillListed = [](platform::ProcessID pid, platform::WindowID window) -> std::optional<bool> {
        const auto app = platform::Accessibility::applicationElement(pid);
        const auto read = AXLive::copy(app, "AXWindows", 0.2);
        // An application element that is no longer valid lists no windows (on X11 an application
        // is known by its windows, so the last one closing ends it).
        if (!read) return read.error() == platform::AccessibilityError::invalidUIElement ? std::optional(false) : std::nullopt;
        const auto list = read->asElements();
        if (!list) return std::nullopt;
        if (list->empty()) return false;
        // Remembers whether some window's identifier could be resolved. Looking for 5 among 7 and
        // 9, the answer is gone; if no identifier can be resolved, the window may be among them
        // and the answer stays open.
        bool anyID = false;
        for (const auto& element : *list) {
            const auto id = AccessibilityWindowHelper::resolveWindowId(element, 32, 0.12);
            if (id == window) return true;
            anyID = anyID || id.has_value();
        }
        return anyID ? std::optional(false) : std::nullopt;
    };
    e.isInactiveSpaceWindow = [](platform::WindowID window, platform::ProcessID pid) {
        return WindowServerSpaceInspector::isInactiveSpaceWindow(window, pid);
    };
    e.bringAcrossSpaces = [](platform::ProcessID pid, platform::WindowID window) { return activateCrossSpaceWindow(pid, window); };
    // Without a window-switching service these two hooks stay empty, so callers must test them
    // before the call. An empty one means the question is left out: the probe skips the
    // active-window test, and requests count as taken.
    if (const auto services = platform::services(); services->windowSwitching) {
        e.activeWindow = []() -> std::optional<platform::WindowID> {
            const auto s = platform::services();
            return s->windowSwitching ? s->windowSwitching->activeWindow() : std::nullopt;
        };
        e.windowManagerTakesActivation = [] {
            const auto s = platform::services();
            return !s->windowSwitching || s->windowSwitching->takesActivationRequests();
        };
    }
    e.findRecoveryWindow = [](platform::ProcessID pid,
                              platform::WindowID window) -> std::optional<WindowSwitcherActionEnvironment::RecoveryWindow> {
        const auto windows = SystemCommands::switchableWindows(pid, 0.25);
        // Unminimized windows are searched first. The flag handed back with the element tells the
        // recovery whether it has to restore the window before raising it.
        for (const bool minimized : {false, true}) {
            for (const auto& element : minimized ? windows.minimized : windows.unminimized) {
                if (AccessibilityWindowHelper::resolveWindowId(element, 32, 0.12) != window) continue;
                AXLive::setTimeout(element, 0.2);
                return WindowSwitcherActionEnvironment::RecoveryWindow{element, minimized};
            }
        }
        return std::nullopt;
    };
    e.unminimize = [](const platform::AccessibilityElement& w) {
        return AXLive::set(w, "AXMinimized", platform::AccessibilityValue::boolean(false), 0.2);
    };
    e.activationHost = [](platform::ProcessID pid) -> std::optional<platform::ProcessID> {
        const auto services = platform::services();
        // The workspace is asked on the main thread while the calling queue waits at most 0.5
        // seconds. A timeout and a terminated application both come out as nothing, which is why
        // the recovery looks at the application again to choose its message.
        return platform::queryMainThread(0.5, [services, pid]() -> std::optional<platform::ProcessID> {
                   const auto app = services->workspace ? services->workspace->application(pid) : std::nullopt;
                   if (!app || app->isTerminated) return std::nullopt;
                   const auto owner = resolveActivationOwner(*app);
                   // Where another process owns the activation, that one has to be brought
                   // forward; without an owner the application stands for itself.
                   return owner ? owner->pid : app->pid;
               })
            .value_or(std::nullopt);
    };
    e.isFrontmost = [](platform::ProcessID pid) { return SystemCommands::isExpectedProcessFrontmost(pid); };
    e.setFrontmost = [](platform::ProcessID pid) {
        const auto app = platform::Accessibility::applicationElement(pid);
        return AXLive::set(app, "AXFrontmost", platform::AccessibilityValue::boolean(true), 0.2);
    };
    e.raiseWindow = [](const platform::AccessibilityElement& window, platform::ProcessID pid, const std::function<bool()>& stillWanted) {
        const auto app = platform::Accessibility::applicationElement(pid);
        AXLive::setTimeout(app, 0.2);
        (void)SystemCommands::raiseWindowGuarded(window, app, [&](const auto&, const auto&) { return !stillWanted || stillWanted(); });
    };
    e.isOnScreenFixedMainWindow = [](platform::ProcessID pid, platform::WindowID window) {
        // The on-screen test comes before the accessibility lookup, so a window that is not
        // showing costs no wait on its application.
        if (pid <= 0 || window == 0 || !isWindowOnScreen(window, pid)) return false;
        const auto app = platform::Accessibility::applicationElement(pid);
        AXLive::setTimeout(app, 0.25);
        const auto element = AccessibilityWindowHelper::findWindow(app, window);
        if (!element) return false;
        const auto settable = AXLive::isSettable(*element, "AXMain", 0.12);
        // Only a definite answer that the attribute cannot be set counts. A failed read gives
        // false, and the probe then goes on asking for the exact window to be focused.
        return settable && !*settable;
    };
    e.subscribeActivations = [](std::function<void()> onEvent) -> std::function<void()> {
        const auto services = platform::services();
        if (!services->workspace) return [] {};
        const auto token = services->workspace->observe([onEvent = std::move(onEvent)](const platform::WorkspaceNotification& n) {
            if (n.kind == platform::WorkspaceNotification::Kind::didActivateApplication) onEvent();
        });
        // The returned function holds the same workspace that issued the token, so removal reaches
        // the right one even if the services have been exchanged since. It must be called to end
        // the subscription.
        return [workspace = services->workspace, token] { workspace->removeObserver(token); };
    };
    e.now = [] { return platform::clock().uptime(); };
    e.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    e.ownPID = []() -> platform::ProcessID {
        const auto services = platform::services();
        return services->workspace ? services->workspace->currentProcessID() : 0;
    };
    // The three hooks for our own application take copies of ownPID, application and unhide as
    // they are at this point. Replacing one of those in a finished environment does not change
    // these, so they need replacing too.
    e.isOwnApplicationHidden = [own = e.ownPID, application = e.application] {
        const auto app = application(own());
        return app && app->isHidden;
    };
    e.unhideOwnApplication = [own = e.ownPID, unhide = e.unhide] { (void)unhide(own()); };
    e.activateOwnWindow = [own = e.ownPID](platform::WindowID window) {
        return SystemCommands::activateApplicationWindow(own(), window, true, [] { return true; });
    };
    return e;
}

namespace WindowSwitcherActionExecutor {

void setEnvironment(WindowSwitcherActionEnvironment env) {
    std::lock_guard guard(state().lock);
    state().environment = std::move(env);
    // A cooldown is a time on the clock of the environment that set it; another environment's
    // clock may stand anywhere.
    state().cooldownUntil = 0;
}

bool isActivationInFlight() {
    // Both calls come before the guard: environment() takes the same mutex, which is not
    // recursive, so calling it under the guard would deadlock.
    const auto env = environment();
    const double now = env.now();
    std::lock_guard guard(state().lock);
    return state().activeID.has_value() || state().cooldownUntil > now;
}

// The identifiers are emptied first, so work on the queues sees the cancellation at once, even
// when the watcher itself is reached later through the main loop. The inner block lets go of the
// lock before that, because the watcher's hooks take the same mutex.
void cancelActivations() {
    {
        std::lock_guard guard(state().lock);
        state().latestID.reset();
        state().activeID.reset();
    }
    onMain([] {
        // The slot is emptied before the cancel, so a hook that runs during it finds no watcher
        // there to reset.
        auto watcher = std::exchange(state().activeWatcher, nullptr);
        if (watcher && !watcher->isFinished()) watcher->cancel();
    });
}

namespace {

// Every watched activation but a cancelled one leaves its latency, so that support info can tell
// which applications are slow to come forward.
void recordActivationLatency(const WindowSwitcherActionEnvironment& env, const WindowSwitcherItem& item,
                             const TwoStageActivationOutcome& outcome) {
    std::optional<ActivationOutcomeKind> kind;
    switch (outcome.stage) {
    case ActivationResolutionStage::primary: kind = ActivationOutcomeKind::completedPrimary; break;
    case ActivationResolutionStage::grace: kind = ActivationOutcomeKind::completedGrace; break;
    case ActivationResolutionStage::failedEarly: kind = ActivationOutcomeKind::failed; break;
    case ActivationResolutionStage::timedOutAfterGrace: kind = ActivationOutcomeKind::timedOut; break;
    case ActivationResolutionStage::cancelled: break;
    }
    if (!kind) return;
    const auto own = env.ownPID ? env.ownPID() : 0;
    // The key is made by the tracker from the row's process, identifier and name; our own process
    // is passed along so it can be told from the others.
    ActivationLatencyTracker::shared().record(
        ActivationLatencyTracker::normalizedAppKey(item.pid, item.bundleIdentifier, item.appName, own), outcome.elapsedMs, *kind);
    if (outcome.stage == ActivationResolutionStage::grace) {
        FenroLog::info("WindowSwitcher", fmt::format("{}activation settled during grace window pid={} window={} elapsed={:.0f}ms",
                                                     item.pid == own ? "self-" : "", item.pid, item.windowID, outcome.elapsedMs));
    }
}

// The result as the finish line names it: the case, with the message of a failure.
std::string describe(const Result& result) {
    if (const auto* f = std::get_if<Result::Failed>(&result.value)) return fmt::format("failed(\"{}\")", f->message);
    if (const auto* i = std::get_if<Result::Indeterminate>(&result.value)) return fmt::format("indeterminate(\"{}\")", i->message);
    if (result == Result::completed()) return "completed";
    // The last branch takes whatever no test above named, so a new kind of result would be logged
    // as cancelled until it has a line here.
    return result == Result::submitted() ? "submitted" : "cancelled";
}

// The last look at the front before the result goes out: a newer request, or a front that moved
// to an unrelated application, cancels whatever the watcher saw; a confirmed switch stands only
// with the target (or a relative of it) in front, or our own application active for our own row.
Result checkedFinalResult(const WindowSwitcherActionEnvironment& env, const UUID& id, const WindowSwitcherItem& item,
                          std::optional<platform::ProcessID> startingFront, std::optional<platform::ProcessID> front, Result result) {
    // The identifier can have changed while the last probe or recovery was on its way back, so it
    // is tested again even though the watcher did so too.
    if (!isLatest(id)) return Result::cancelled();
    const auto related = [&](platform::ProcessID p) { return p == item.pid || (env.isRelated && env.isRelated(item.pid, p)); };
    // A move is only claimed when both fronts are known and differ.
    const bool moved = startingFront && *startingFront > 0 && front && *front > 0 && *front != *startingFront;
    // Applies to every kind of result: started at 100 with target 200, a front of 300 unrelated to
    // it gives cancelled even where the watcher reported a failure, so no error is shown to
    // someone who has moved on.
    if (moved && !(item.pid >= 1 && related(*front))) return Result::cancelled();
    // From here on only a claimed success is doubted; failed, submitted and indeterminate results
    // pass unchanged.
    if (result != Result::completed()) return result;
    const auto own = env.ownPID ? env.ownPID() : 0;
    const auto ownApp = own > 0 && item.pid == own ? env.application(own) : std::nullopt;
    // Our own application may be active before the front reading shows it, so its own active flag
    // is accepted as well, but only for our own row.
    const bool bySelf = ownApp && (ownApp->isActive || (front && *front == own));
    // With no readable front nothing proves that another application came forward, and the success
    // is withdrawn.
    if (item.pid < 1 || !front || *front <= 0) return bySelf ? result : Result::cancelled();
    if (*front != item.pid && !related(*front) && !bySelf) return Result::cancelled();
    return result;
}

// The common end of activations that got past the early refusals, run on the main thread. It
// closes the request, reads the front once more, lets checkedFinalResult overrule the outcome,
// notes the use of the window and hands the result on.
void finishActivation(const WindowSwitcherActionEnvironment& env, const UUID& id, const WindowSwitcherItem& item,
                      std::optional<platform::ProcessID> startingFront, const Result& outcome, const Completion& completion) {
    // Gives a cooldown of 0.4 seconds: ending at 50.0, isActivationInFlight says yes until 50.4,
    // unless the grace stage closed the request earlier.
    finish(id, 0.4, env.now());
    // The synchronous reading is preferred, and the ordinary one stands in where that hook is
    // empty or has no answer.
    std::optional<platform::ProcessID> front = env.syncFrontmostPID ? env.syncFrontmostPID() : std::nullopt;
    if (!front) front = env.frontmostPID();
    const Result result = checkedFinalResult(env, id, item, startingFront, front, outcome);
    FenroLog::info("WindowSwitcher", fmt::format("activation finish result={} targetPID={} window={} startingFront={} currentFront={} "
                                                 "currentOperation={}",
                                                 describe(result), item.pid, item.windowID, startingFront.value_or(0), front.value_or(0),
                                                 isLatest(id)));
    // Tested on the checked result, not on the outcome passed in, so a switch that was overruled
    // does not change the order of recent windows.
    if (result == Result::completed()) {
        // The switch itself is a use of the window.
        const auto own = env.ownPID ? env.ownPID() : 0;
        // Zero marks a row for a whole application, so the application is noted instead of a
        // window. Our settings window is recorded through its own call, other windows under their
        // process.
        if (item.windowID == 0) WindowMRUTracker::shared().recordAppActivated(item.pid);
        else if (item.pid == own) WindowMRUTracker::shared().recordSettingsWindowFocused(item.windowID);
        else if (item.pid >= 1) WindowMRUTracker::shared().recordFocused(item.pid, item.windowID);
    }
    if (completion) completion(result);
}

// The second try at a switch the window manager has not honoured: the window found afresh among
// the application's own (a minimized one restored), the application asked to the front through
// its accessibility element, and the window raised, made main and focused. `submitted` has the
// watcher look again; a failure says what stood in the way.
Result axActivationRecovery(const WindowSwitcherActionEnvironment& env, const WindowSwitcherItem& item,
                            const std::function<bool()>& current) {
    using platform::AccessibilityError;
    if (const auto app = env.application(item.pid); !app || app->isTerminated) return Result::failed(text("switcher.error.window_unavailable"));
    if (!env.isAccessibilityTrusted()) return Result::failed(text("switcher.error.accessibility_missing"));
    std::optional<platform::AccessibilityElement> window;
    // A row without a window leaves the element empty, and the recovery then just brings the
    // application forward.
    if (item.windowID != 0) {
        const auto found = env.findRecoveryWindow(item.pid, item.windowID);
        if (!found) return Result::failed(text("switcher.error.window_unavailable"));
        if (found->minimized) {
            // Looking up the window may have taken a while. The request is tested again before a
            // step the user would see, here the restoring, so an outdated switch does not bring a
            // window back.
            if (!current()) return Result::cancelled();
            (void)env.unminimize(found->element);
        }
        window = found->element;
    }
    const auto host = env.activationHost(item.pid);
    if (!host) {
        const auto app = env.application(item.pid);
        // Asks once more to tell the two causes apart: an application that has gone is reported as
        // unavailable, one that is still there as a check that took too long.
        return Result::failed(text(!app || app->isTerminated ? "switcher.error.window_unavailable" : "action.window.check_timeout"));
    }
    // Read before the test below, so that the test is the last thing to happen before the front is
    // changed.
    const bool alreadyFront = env.isFrontmost(item.pid);
    if (!current()) return Result::cancelled();
    // An application already in front is not asked again and counts as a success, since only its
    // window has to come up.
    const AccessibilityError frontmost = alreadyFront ? AccessibilityError::success : env.setFrontmost(*host);
    // Raised even when the front request failed, as the two are separate calls. The guard is
    // passed on, so the raising can stop once the request is outdated.
    if (window) env.raiseWindow(*window, item.pid, current);
    FenroLog::info("WindowSwitcher", fmt::format("AX activation recovery app={} pid={} window={} host={} frontmostAX={}",
                                                 platform::KnownApplicationNames::ownName(item.bundleIdentifier.value_or("unknown")), item.pid, item.windowID, *host,
                                                 alreadyFront ? std::string("alreadyFront")
                                                              : std::to_string(static_cast<std::int32_t>(frontmost))));
    // The answer follows the front request alone. Success gives submitted instead of completed,
    // because setting an attribute does not prove that the window has come forward.
    switch (frontmost) {
    case AccessibilityError::success: return Result::submitted();
    case AccessibilityError::apiDisabled: return Result::failed(text("switcher.error.accessibility_missing"));
    case AccessibilityError::cannotComplete: return Result::failed(text("action.window.check_timeout"));
    default: return Result::failed(text("switcher.error.activate_failed"));
    }
}

// `requestTaken`: whether the request that went out can have been honoured (the application had a
// window to bring forward, the window manager takes activation requests); `managerTakesRequests`:
// whether a window manager takes them at all.
void startExternalConfirmation(const WindowSwitcherActionEnvironment& env, const UUID& id, std::optional<platform::ProcessID> startingFront,
                               const WindowSwitcherItem& item, bool requestTaken, bool managerTakesRequests, const Completion& completion) {
    // Captured by value, since the hooks below keep using it after this call has returned.
    const auto current = [env, id, startingFront, pid = item.pid] { return isActivationCurrent(env, id, startingFront, pid); };
    // The request waited in the main loop's queue and may have been superseded there; it then ends
    // without a watcher being made.
    if (!current()) return finishActivation(env, id, item, startingFront, Result::cancelled(), completion);
    // What the probes last saw, for the line an unconfirmed switch leaves.
    struct Observed {
        std::optional<platform::ProcessID> front;
        std::optional<platform::WindowID> focused;
    };
    // Shared between the probe, which fills it, and the finish hook, which puts it in the log.
    const auto observed = std::make_shared<Observed>();
    const auto frontAtStart = env.frontmostPID();
    // Related processes count as in front too, by the same rule the probe applies below.
    const bool alreadyFront = frontAtStart && *frontAtStart > 0 && (*frontAtStart == item.pid || env.isRelated(item.pid, *frontAtStart));
    // Nothing to accept when the target is in front already; a refused request is recovered as
    // soon as the first probe sees it had no effect.
    const std::optional<bool> accepted = alreadyFront ? std::nullopt : std::optional(requestTaken);
    TwoStageActivationWatcher::Hooks hooks;
    hooks.appDisplayName = item.appName;
    hooks.timing = ActivationTimingPolicy::standard(item.isMinimized || item.isHidden, false);
    // A target already in front has no acceptance value and is passed as accepted, so no recovery
    // is asked for on account of a refusal. The log still tells the two cases apart.
    hooks.initialRequestAccepted = accepted.value_or(true);
    hooks.subscribe = env.subscribeActivations;
    hooks.now = env.now;
    hooks.isCurrent = current;
    // Goes from cheap to costly: request still wanted, application alive, application in front,
    // and last the focused window. A step that fails answers at once, so the other application is
    // not asked about its focus before it is in front.
    hooks.probe = [env, item, current, observed](TwoStageActivationWatcher::ProbeCompletion done) {
        if (!current()) return done(ActivationProbeState::cancelled());
        const auto app = env.application(item.pid);
        if (!app || app->isTerminated) return done(ActivationProbeState::failed(text("switcher.error.window_unavailable")));
        const auto front = env.frontmostPID();
        observed->front = front;
        // Not being in front yet is pending and not a failure, since the switch may still be on
        // its way.
        if (!front || *front <= 0 || item.pid <= 0 || (*front != item.pid && !env.isRelated(item.pid, *front))) {
            return done(ActivationProbeState::pending());
        }
        // An application row names no window, so the application in front is all that has to be
        // confirmed.
        if (item.windowID == 0) return done(ActivationProbeState::confirmed());
        // With no window active the front application is only the last one that was: nothing
        // has come forward yet, whatever the application says its focused window is.
        if (env.activeWindow && !env.activeWindow()) return done(ActivationProbeState::pending());
        // Reading the focused window can wait on the other application, so it leaves the main
        // thread. The completion moves along and is called once, back on the main loop.
        activationQueue().async([env, item, observed, done = std::move(done)] {
            const auto focused = env.focusedWindowID(item.pid);
            // A window that can never be main never becomes the focused one either: its
            // application in front is all there is to see.
            const bool confirmed =
                focused && (*focused == item.windowID || (env.isOnScreenFixedMainWindow && env.isOnScreenFixedMainWindow(item.pid, item.windowID)));
            // Back to the main loop before the observed values are written and the watcher is
            // told, so both are used from one thread and need no lock.
            platform::MainLoop::shared().post([confirmed, focused, observed, done] {
                observed->focused = focused;
                done(confirmed ? ActivationProbeState::confirmed() : ActivationProbeState::pending());
            });
        });
    };
    hooks.recover = [env, item, current](TwoStageActivationWatcher::RecoverCompletion done) {
        activationQueue().async([env, item, current, done = std::move(done)] {
            // Other work may have run on the queue first, so the request is tested again when its
            // turn comes.
            const Result result = current() ? axActivationRecovery(env, item, current) : Result::cancelled();
            platform::MainLoop::shared().post([result, done] { done(result); });
        });
    };
    hooks.onEnterGrace = [env, id, item] {
        // Other parts stay held back a little longer while the grace stage runs.
        finish(id, 0.2, env.now());
        FenroLog::debug("WindowSwitcher", fmt::format("external activation entering grace window pid={} window={}", item.pid, item.windowID));
    };
    hooks.onFinish = [env, id, startingFront, item, completion, observed, accepted,
                      managerTakesRequests](const TwoStageActivationOutcome& outcome) {
        recordActivationLatency(env, item, outcome);
        if (outcome.stage != ActivationResolutionStage::cancelled && (outcome.result.isFailed() || outcome.result.isIndeterminate())) {
            FenroLog::warning("WindowSwitcher",
                              fmt::format("activation unconfirmed stage={} pid={} window={} appKitAccepted={} observedFront={} focusedWindow={} "
                                          "elapsed={:.0f}ms",
                                          toString(outcome.stage), item.pid, item.windowID,
                                          !accepted ? "alreadyFront" : *accepted ? "true" : "false",
                                          observed->front.value_or(0), observed->focused.value_or(0), outcome.elapsedMs));
        }
        // The slot is cleared only for the latest request and a finished watcher. Without these
        // tests an older activation that ends late could drop the watcher of the newer one.
        if (isLatest(id) && state().activeWatcher && state().activeWatcher->isFinished()) state().activeWatcher.reset();
        // With no window manager taking activation requests, no waiting would have brought the
        // window forward: the person is told it could not be, not that the application is slow.
        const bool nothingCouldTakeIt = !managerTakesRequests && outcome.stage == ActivationResolutionStage::timedOutAfterGrace;
        finishActivation(env, id, item, startingFront, nothingCouldTakeIt ? Result::failed(text("switcher.error.activate_failed")) : outcome.result,
                         completion);
    };
    auto watcher = TwoStageActivationWatcher::make(std::move(hooks));
    // A watcher still running is told to stop before its place is taken; otherwise two would
    // report on the front at the same time.
    if (state().activeWatcher && !state().activeWatcher->isFinished()) state().activeWatcher->cancel();
    // Stored before the start, because the finish hook looks at this slot and may run soon after.
    state().activeWatcher = watcher;
    watcher->start();
}

// Our own settings window, on the main thread throughout: the window manager is asked first, the
// toolkit's own raise follows in every case, and the watcher confirms that the window has the
// keyboard focus while we are the front application.
void activateSelf(const WindowSwitcherActionEnvironment& env, const UUID& id, std::optional<platform::ProcessID> startingFront,
                  const WindowSwitcherItem& item, const std::optional<SwitcherSettingsWindow>& settingsWindow,
                  const Completion& completion) {
    // A refusal ends the request with no cooldown, since nothing was moved, and calls the
    // completion directly.
    const auto refuse = [&](std::string_view key) {
        finish(id, 0, env.now());
        if (completion) completion(Result::failed(text(key)));
    };
    // Read before the unhiding below, because a hidden application's window is neither visible nor
    // miniaturized and would otherwise be refused.
    const bool hidden = env.isOwnApplicationHidden();
    // The handle must be there, belong to the row's window and still exist. An activation of our
    // own row without a handle therefore ends here as unavailable.
    if (!settingsWindow || settingsWindow->windowID != item.windowID || !settingsWindow->exists() ||
        !(settingsWindow->isVisible() || settingsWindow->isMiniaturized() || hidden)) {
        return refuse("switcher.error.window_unavailable");
    }
    // A focus recovery still waiting could pull another window forward while this switch is under
    // way.
    AutoWindowFocusManager::shared().cancelPendingRecovery();
    const auto window = *settingsWindow;
    // The application is shown before its window is restored, and both come before the request, so
    // the request meets a window that can take the focus.
    if (hidden) env.unhideOwnApplication();
    if (window.isMiniaturized()) window.deminiaturize();
    // The window manager leaves a window of another desktop where it is when it is only raised:
    // that desktop is shown first.
    const bool across = item.isOnInactiveSpace && env.bringAcrossSpaces && env.bringAcrossSpaces(item.pid, window.windowID);
    // The request stands first in the expression so that it is made even after the desktop change
    // succeeded; the other way round it would be skipped.
    const bool accepted = env.activateOwnWindow(window.windowID) || across;
    window.makeKeyAndOrderFront();
    FenroLog::debug("WindowSwitcher", fmt::format("self-activation dispatched path={} accepted={} window={}",
                                                  accepted ? "windowManager" : "toolkitFallback", accepted, window.windowID));
    const auto current = [env, id, startingFront, pid = item.pid] { return isActivationCurrent(env, id, startingFront, pid); };
    TwoStageActivationWatcher::Hooks hooks;
    hooks.appDisplayName = item.appName;
    hooks.timing = ActivationTimingPolicy::standard(item.isMinimized || item.isHidden, true);
    // The toolkit's raise always follows the request, so the request counts as made.
    hooks.initialRequestAccepted = true;
    hooks.subscribe = env.subscribeActivations;
    hooks.now = env.now;
    hooks.isCurrent = current;
    // Stays on the main thread since it asks nothing of another process. Being the front
    // application is not enough: the settings window itself must have the keyboard focus, or
    // another window of ours would pass for it.
    hooks.probe = [env, window, current](TwoStageActivationWatcher::ProbeCompletion done) {
        if (!current()) return done(ActivationProbeState::cancelled());
        if (!window.exists()) return done(ActivationProbeState::failed(text("switcher.error.window_unavailable")));
        const auto front = env.frontmostPID();
        done(front && *front == env.ownPID() && window.isKey() ? ActivationProbeState::confirmed() : ActivationProbeState::pending());
    };
    // Makes the same request and raise once more and answers submitted whether or not the request
    // was accepted, so the next probes decide. A window closed in the meantime is a failure.
    hooks.recover = [env, window, current](TwoStageActivationWatcher::RecoverCompletion done) {
        if (!current()) return done(Result::cancelled());
        if (!window.exists()) return done(Result::failed(text("switcher.error.window_unavailable")));
        const bool accepted = env.activateOwnWindow(window.windowID);
        window.makeKeyAndOrderFront();
        FenroLog::info("WindowSwitcher", fmt::format("self-activation retry path={} accepted={} window={}",
                                                     accepted ? "windowManager" : "toolkitFallback", accepted, window.windowID));
        done(Result::submitted());
    };
    hooks.onEnterGrace = [id, env, item] {
        finish(id, 0.2, env.now());
        FenroLog::debug("WindowSwitcher", fmt::format("self-activation entering grace window targetPID={} window={}", item.pid, item.windowID));
    };
    hooks.onFinish = [env, id, startingFront, item, completion](const TwoStageActivationOutcome& outcome) {
        recordActivationLatency(env, item, outcome);
        if (isLatest(id) && state().activeWatcher && state().activeWatcher->isFinished()) state().activeWatcher.reset();
        finishActivation(env, id, item, startingFront, outcome.result, completion);
    };
    auto watcher = TwoStageActivationWatcher::make(std::move(hooks));
    // No running watcher has to be stopped here: activate did so on this same thread just before
    // the call.
    state().activeWatcher = watcher;
    watcher->start();
}

} // namespace

// For callers without a settings window at hand. Rows of other applications work as usual; our own
// row is refused as unavailable.
void activate(const WindowSwitcherItem& item, const UUID& operationID, Completion completion) {
    activate(item, operationID, std::nullopt, std::move(completion));
}

// Must be called on the main thread, as it touches the watcher slot without a lock. A refusal
// calls the completion before this returns, while a request that goes out answers later from the
// main loop.
void activate(const WindowSwitcherItem& item, const UUID& operationID, const std::optional<SwitcherSettingsWindow>& settingsWindow,
              Completion completion) {
    const auto env = environment();
    // Taken before anything is moved, since the later checks measure against this value whether
    // the user has gone elsewhere.
    const auto startingFront = env.frontmostPID();
    FenroLog::debug("WindowSwitcher", fmt::format("activate request targetPID={} window={} startingFront={}", item.pid, item.windowID,
                                                  startingFront.value_or(0)));
    // The earlier watcher is stopped before the new identifier is registered, so its finish still
    // closes its own request and not a newer one.
    if (auto previous = std::exchange(state().activeWatcher, nullptr); previous && !previous->isFinished()) previous->cancel();
    begin(operationID);
    const auto refuse = [&](std::string_view key) {
        finish(operationID, 0, env.now());
        if (completion) completion(Result::failed(text(key)));
    };
    // The self-check host is refused before an application is looked at or moved, so a test run
    // does not disturb the desktop.
    if (env.isSelfCheckHost()) return refuse("switcher.error.test_host");
    if (!env.isAccessibilityTrusted()) return refuse("switcher.error.accessibility_missing");
    const auto app = env.application(item.pid);
    if (!app || app->isTerminated) return refuse("switcher.error.window_unavailable");
    // Our own window needs the toolkit on the main thread and therefore does not go through the
    // queue below.
    if (item.pid == env.ownPID()) return activateSelf(env, operationID, startingFront, item, settingsWindow, completion);
    AutoWindowFocusManager::shared().cancelPendingRecovery();
    // The requests may wait on the window manager or the other application, so they leave the main
    // thread. The row and the completion are copied because the caller's may be gone by then.
    activationQueue().async([env, item, operationID, startingFront, completion] {
        const auto current = [&] { return isActivationCurrent(env, operationID, startingFront, item.pid); };
        // Carries an early end back to the main loop, where finishActivation belongs.
        const auto post = [&](Result result) {
            platform::MainLoop::shared().post([env, operationID, item, startingFront, result, completion] {
                finishActivation(env, operationID, item, startingFront, result, completion);
            });
        };
        // Quick picks queue up behind one another: if B was picked while A still waited, A finds
        // B's identifier here and ends as cancelled without moving a window.
        if (!current()) return post(Result::cancelled());
        bool requestTaken = true;
        if (item.windowID == 0) {
            // A hidden application is shown first, with a pause of 0.02 seconds before it is
            // activated, and only if the unhiding was accepted.
            if (const auto a = env.application(item.pid); a && a->isHidden && env.unhide(item.pid)) env.sleep(0.02);
            // A refusal does not end the switch. It is passed on, and the watcher can start the
            // recovery early.
            requestTaken = env.activateApplication(item.pid);
        } else {
            // A window of another desktop: that desktop is shown first, since the window manager
            // leaves such a window where it is when it is only asked to activate it.
            if (item.isOnInactiveSpace && env.bringAcrossSpaces) (void)env.bringAcrossSpaces(item.pid, item.windowID);
            if (!env.activateWindow(item.pid, item.windowID, current)) {
                // A refused window request ends the switch. The same false also comes back when
                // the request was outdated on the way, so the reason is looked up: still wanted
                // means unavailable, otherwise cancelled.
                return post(current() ? Result::failed(text("switcher.error.window_unavailable")) : Result::cancelled());
            }
        }
        // Asked here, off the main thread: it reads the root window's properties.
        const bool managerTakesRequests = !env.windowManagerTakesActivation || env.windowManagerTakesActivation();
        // Without a manager that takes requests, an accepted call has no effect, so it is treated
        // as refused.
        if (!managerTakesRequests) requestTaken = false;
        platform::MainLoop::shared().post([env, operationID, startingFront, item, requestTaken, managerTakesRequests, completion] {
            startExternalConfirmation(env, operationID, startingFront, item, requestTaken, managerTakesRequests, completion);
        });
    });
}

// Waits for the effect of an action whose call has already returned. It blocks its thread through
// the sleep passed in, so it belongs on a queue and not on the main thread.
ActionExecutionResult pollVerification(ActionExecutionResult result, const std::function<bool()>& check,
                                       const std::function<void(double)>& sleep) {
    // A failed or cancelled action has no effect to wait for, so the check is not called and may
    // then even be empty.
    if (result.isFailed() || result == Result::cancelled()) return result;
    for (int i = 0; i < 20; ++i) {
        // The first look comes at once. With 20 looks there are 19 pauses of 0.02 seconds, so an
        // effect that stays out costs 0.38 seconds plus the time of the checks.
        if (i > 0) sleep(0.02);
        if (check()) return Result::completed();
    }
    // A claimed success that was not seen is lowered to submitted; submitted and indeterminate
    // stay as they are.
    return result == Result::completed() ? Result::submitted() : result;
}

// Hiding and quitting are requested on the calling thread and just checked on the queue; closing
// and minimizing run there entirely, because they must first find the window. Refusals made before
// the queue call the completion directly, later results come through the main loop.
void performInline(WindowSwitcherInlineAction action, const WindowSwitcherItem& item, Completion completion) {
    const auto env = environment();
    const auto complete = [completion](Result result) {
        platform::MainLoop::shared().post([completion, result] {
            if (completion) completion(result);
        });
    };
    const auto refuse = [&](std::string_view key) {
        if (completion) completion(Result::failed(text(key)));
    };
    if (env.isSelfCheckHost()) return refuse("switcher.error.test_host");
    const auto app = env.application(item.pid);
    if (!app || app->isTerminated) return refuse("switcher.error.window_unavailable");
    using A = WindowSwitcherInlineAction;
    switch (action) {
    case A::toggleHideApp: {
        // Kept from before the request, as the check compares a fresh reading with the opposite of
        // this.
        const bool wasHidden = app->isHidden;
        if (!(wasHidden ? env.unhide(item.pid) : env.hide(item.pid))) return refuse("action.state_refused");
        activationQueue().async([env, item, wasHidden, complete] {
            const bool seen = pollVerification(Result::submitted(), [&] {
                const auto a = env.application(item.pid);
                return a && a->isHidden == !wasHidden;
            }, env.sleep) == Result::completed();
            // The request was accepted, so an effect not seen in time is reported as submitted and
            // not as a failure.
            complete(seen ? Result::completed() : Result::submitted());
        });
        return;
    }
    case A::quitApp: {
        // Acceptance means the application was asked to quit. It may stay open, for instance to
        // ask about unsaved work, and the result is then submitted.
        if (!env.terminate(item.pid)) return refuse("switcher.error.quit_refused");
        activationQueue().async([env, item, complete] {
            const bool gone = pollVerification(Result::submitted(), [&] {
                const auto a = env.application(item.pid);
                // An application no longer known and one marked as terminated both count as gone.
                return !a || a->isTerminated;
            }, env.sleep) == Result::completed();
            complete(gone ? Result::completed() : Result::submitted());
        });
        return;
    }
    case A::closeWindow:
    case A::toggleMinimize: break;
    }
    // The remaining actions need a window, so a row for a whole application is refused.
    if (item.windowID == 0) return refuse("switcher.error.window_unavailable");
    if (!env.isAccessibilityTrusted()) return refuse("switcher.error.accessibility_missing");
    activationQueue().async([env, item, action, complete] {
        const auto window = env.findWindow(item.pid, item.windowID);
        if (!window) {
            // The lookup may miss a window because it is on another desktop. The row's own mark is
            // tried first and the inspector asked only without it, so the message can say which
            // case it is.
            const bool otherSpace = item.isOnInactiveSpace || env.isInactiveSpaceWindow(item.windowID, item.pid);
            return complete(Result::failed(text(otherSpace ? "switcher.error.cross_space_inline_unsupported" : "switcher.error.window_unavailable")));
        }
        Result result = Result::submitted();
        std::function<bool()> check;
        if (action == WindowSwitcherInlineAction::toggleMinimize) {
            // The live state decides the direction, because the row may be older than the window's
            // last change; the row's value serves only when the state cannot be read.
            const bool minimized = env.readMinimized(*window).value_or(item.isMinimized);
            result = minimized ? env.restoreWindow(*window) : env.minimizeWindow(*window);
            // An unreadable state equals neither true nor false, so the poll goes on instead of
            // taking a failed read for the wanted state.
            check = [env, window = *window, wanted = !minimized] { return env.readMinimized(window) == wanted; };
        } else {
            result = env.closeWindow(*window);
            // Only a definite absence confirms the closing; an open answer compares unequal to
            // false and leads to another look.
            check = [env, item] { return env.windowStillListed(item.pid, item.windowID) == false; };
        }
        complete(pollVerification(result, check, env.sleep));
    });
}

// Called for a row that may be activated soon. It reports nothing back, and a row that fails one
// of the tests is simply skipped.
void prewarmCandidate(const WindowSwitcherItem& item) {
    const auto env = environment();
    if (env.isSelfCheckHost()) return;
    const auto front = env.frontmostPID().value_or(0);
    const auto services = platform::services();
    const auto own = services->workspace ? services->workspace->currentProcessID() : 0;
    if (!env.isAccessibilityTrusted() || item.pid < 1 || item.pid == own) return;
    // An application in front, or related to the front one, is awake already. An unknown front is
    // taken as 0 and skips this test.
    if (front > 0 && (item.pid == front || env.isRelated(item.pid, front))) return;
    // Asked last because a yes also records the time: asked sooner, a row dropped by another test
    // would use up its interval without being warmed.
    if (!CandidatePrewarmLimiter::shared().shouldWarm(item.pid, env.now())) return;
    // Only the process number is copied, since the row belongs to the caller and may be gone when
    // the queue gets to it.
    prewarmQueue().async([pid = item.pid] {
        // One cheap request wakes the application for the activation that may follow.
        (void)AXLive::copy(platform::Accessibility::applicationElement(pid), "AXFrontmost", 0.12);
    });
}

} // namespace WindowSwitcherActionExecutor

CandidatePrewarmLimiter& CandidatePrewarmLimiter::shared() {
    static auto* limiter = new CandidatePrewarmLimiter();
    return *limiter;
}

std::size_t CandidatePrewarmLimiter::size() const {
    std::lock_guard guard(lock_);
    return lastWarmedAt_.size();
}

// Says whether this process is due, and a yes books it at once, so two callers cannot both be told
// to warm it within one interval.
bool CandidatePrewarmLimiter::shouldWarm(platform::ProcessID pid, double now) {
    std::lock_guard guard(lock_);
    // A refusal leaves the stored time alone, so repeated asking still gets a yes once the
    // interval is over. A stored time later than now, as after a change of clock, does not block.
    if (const auto it = lastWarmedAt_.find(pid); it != lastWarmedAt_.end() && it->second <= now && now - it->second < minimumInterval) {
        return false;
    }
    lastWarmedAt_[pid] = now;
    if (lastWarmedAt_.size() > capacity) {
        // Entries older than the interval could no longer refuse anything, so dropping them
        // changes no answer.
        std::erase_if(lastWarmedAt_, [now](const auto& e) { return e.second < now - minimumInterval; });
        if (lastWarmedAt_.size() > capacity) {
            // If the rest are all recent, the oldest goes. One is enough, because a call adds at
            // most one entry and the map was within its capacity before. That process may then be
            // warmed again early.
            const auto oldest = std::ranges::min_element(lastWarmedAt_, {}, [](const auto& e) { return e.second; });
            lastWarmedAt_.erase(oldest);
        }
    }
    return true;
}

} // namespace morvane
