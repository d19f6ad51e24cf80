/*
 * Delivers an action to its target process, first bringing that process and the window under the
 * action's first point forward when the action needs it. submitAction packs its arguments into a
 * Delivery, which is copied through the hops between the main loop and a pool thread. An optional
 * raise comes first, then an optional activation with a bounded wait, and each route ends in run,
 * which binds the request and hands the action to the dispatcher. The result comes back through
 * report. A cancelled delivery still goes through run, so that its completion gets an answer.
 */
#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Foundation/Logging/LogValueText.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Actions/ActionFailureLogLine.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Windows/InputIgnoredWindows.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Windows/PointedWindowNode.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <cmath>

namespace morvane::InputDeliveryNative {
namespace {

using platform::Point;
using platform::ProcessID;

// 40 polls of 15 ms bound the wait for an activation to about 0.6 s, plus whatever the main loop
// adds.
constexpr double pollInterval = 0.015;
constexpr int maxPolls = 40;

// The actions that need their application in front.
bool needsFront(const ActionModel& action) {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ActionModel::Shortcut> || std::is_same_v<T, ActionModel::TypeText> ||
                          std::is_same_v<T, ActionModel::UIElementPress> || std::is_same_v<T, ActionModel::MenuBarItem>) {
                return true;
            } else if constexpr (std::is_same_v<T, ActionModel::System>) {
                return v.type == SystemActionType::hideActiveApp || v.type == SystemActionType::quitActiveApp;
            } else if constexpr (std::is_same_v<T, ActionModel::Semantic>) {
                // Semantic actions are listed by exception, so a type added later needs the front
                // unless it is named here; system actions above work the other way round.
                return v.type != SemanticActionType::closeWindow && v.type != SemanticActionType::closeAllAppWindows;
            } else {
                return false;
            }
        },
        action.value);
}

// None without a workspace service or a front application. Callers compare it with a pid that is
// set, so none counts as "not in front".
std::optional<ProcessID> frontmostPid() {
    const auto services = platform::services();
    if (!services->workspace) return std::nullopt;
    auto front = services->workspace->frontmostApplication();
    if (!front) return std::nullopt;
    return front->pid;
}

// The workspace keeps an application in front while the window manager names no active window
// (a click on openbox's desktop leaves it so, with the focus on a window of its own): keys and
// text sent then reach no window, so the application is brought forward first. Main thread.
bool noWindowIsActive() {
    const auto services = platform::services();
    // Without a window switching service this is false, so the missing answer neither forces an
    // activation nor prolongs the wait for one.
    return services->windowSwitching && !services->windowSwitching->activeWindow();
}

// Held by value in each callback, so it outlives the caller's references. The activation and raise
// steps dereference pid; submitAction lets only a positive one through to them.
struct Delivery {
    InputDeliveryPayload::Action action;
    std::optional<ProcessID> pid;
    ActionRequestPtr request;
    InputDeliveryEnvironment::Completion completion;
};

void report(const Delivery& d, const ActionExecutionResult& result) {
    // A window action is logged with its window and point, the others with their pid.
    const std::optional<Point> first = d.action.points.empty() ? std::nullopt : std::optional<Point>(d.action.points.front());
    if (const auto* window = std::get_if<ActionModel::Window>(&d.action.action.value)) {
        FenroLog::info("InputDelivery", fmt::format("action={} window={} point={} result={}", toString(window->type),
                                                    logValueText(d.request->expectedWindowID),
                                                    first ? describePoint(*first) : std::string("nil"),
                                                    loggedResult(result, d.action.action)));
    } else {
        FenroLog::info("InputDelivery", fmt::format("action={} pid={} result={}", ActionFailureLogLine::loggedName(d.action.action),
                                                    logValueText(d.pid), loggedResult(result, d.action.action)));
    }
    // A failure reaches the dispatcher before the completion is called; a cancelled result is only
    // logged and forwarded.
    if (result.isFailed() || result.isIndeterminate()) ActionDispatcher::shared().reportFailure(result, d.action.action);
    if (d.completion) d.completion(result);
}

void run(const Delivery& d) {
    // A request that cannot be bound is answered as cancelled, and the action is not executed.
    if (!d.request->bind()) {
        report(d, ActionExecutionResult::cancelled());
        return;
    }
    // The result passes through the request's finishThenForward before it is reported, so the
    // request is settled by the time the completion runs.
    auto completion = ActionCompletion::make([d](const ActionExecutionResult& result) {
        d.request->finishThenForward(result, [d](const ActionExecutionResult& r) { report(d, r); });
    });
    ActionDispatcher::shared().executeEntry(d.action.action, d.action.points, d.pid, d.request, completion, d.action.rect);
}

// Polls every 15 ms, at most 40 times, until the target (or, from the second poll, its activation
// owner) is frontmost; the action runs then, or at the 40th poll, or at once when cancelled.
void waitForActivation(Delivery d, ProcessID owner, int poll) {
    platform::MainLoop::shared().after(pollInterval, [d, owner, poll] {
        if (d.request->cancellationResult()) {
            run(d);
            return;
        }
        const auto front = frontmostPid();
        const bool last = poll >= maxPolls;
        // activate brings the owner forward before the target, so an owner seen in front at the
        // first poll may be no more than a step on the way; from the second, about 30 ms in, it is
        // accepted. Either way a window must be active too.
        const bool arrived = (front == d.pid || (owner != *d.pid && poll >= 2 && front == owner)) && !noWindowIsActive();
        // Running out of polls is no failure: at poll 40 the action runs with whatever is in
        // front.
        if (arrived || last) {
            run(d);
            return;
        }
        waitForActivation(d, owner, poll + 1);
    });
}

void activate(const Delivery& d, ProcessID owner, std::optional<Point> raisePoint) {
    const auto front = frontmostPid();
    // The owner goes first and the target last, so that the target ends up in front when both can
    // be activated.
    if (owner != *d.pid && front != owner) CooperativeAppActivation::activate(owner);
    CooperativeAppActivation::activate(*d.pid);
    // Activation can change the stacking order, so the snapshot is renewed after it and before the
    // action runs.
    if (raisePoint) refreshInputWindowSnapshotNow(*raisePoint);
    // The front is read again because the activation may already have taken effect; then the
    // action runs without a poll.
    if (!d.request->cancellationResult() && (frontmostPid() != d.pid || noWindowIsActive())) {
        waitForActivation(d, owner, 1);
        return;
    }
    run(d);
}

// With an activation due, a point is reason enough to raise. With the target already in front, a
// raise is needed only if the window under the point is not the topmost one of the target's
// process family. Without a snapshot, a front process or a hit the answer is false, and the action
// runs with the windows as they are.
bool needsWindowRaise(bool activationNeeded, std::optional<Point> raisePoint, ProcessID pid) {
    if (activationNeeded) return raisePoint.has_value();
    if (!raisePoint) return false;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, 0.5);
    const auto front = FocusRecoveryProcess::frontmost();
    if (!snapshot || !front) return false;
    const auto hit = snapshot->rankedHit(*raisePoint, *front);
    if (!hit || hit->window() == nullptr) return false;
    // The windows above the target's first one are mostly of a few other processes.
    ProcessRelationship::Family family(pid);
    for (const auto& entry : snapshot->parsed) {
        if (entry.layer != 0) continue;
        if (!family(entry.window.pid)) continue;
        // The first layer 0 window of the family decides. With windows 7 and 9 listed in that
        // order, a point over 9 gives true and one over 7 gives false. A hit on an unrelated
        // process also gives true; raise then checks the owner itself.
        return hit->window()->id != entry.window.id;
    }
    return false;
}

// Runs on a pool thread, before any activation. It is best effort: each early return leaves the
// windows alone, and the delivery goes on regardless.
void raise(const Delivery& d, Point point) {
    if (d.request->cancellationResult()) return;
    const auto node = resolvePointedWindowNode(point, InputIgnoredWindows::shared().ids());
    if (!node) return;
    const auto services = platform::services();
    if (!services->accessibility) return;
    const auto nodePid = services->accessibility->processIdentifier(*node);
    // What lies under the point may belong to another application, which must not be raised in the
    // target's place.
    if (!nodePid || (*nodePid != *d.pid && !ProcessRelationship::isRelated(*nodePid, *d.pid))) return;
    services->accessibility->performAction(*node, "AXRaise");
    services->accessibility->setAttributeValue(*node, "AXMain", platform::AccessibilityValue::boolean(true));
}

} // namespace

std::string loggedResult(const ActionExecutionResult& result, const ActionModel& action) {
    return std::visit(
        [&action](const auto& c) -> std::string {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, ActionExecutionResult::Failed>) return "failed(" + ActionFailureLogLine::loggedMessage(action, c.message) + ")";
            if constexpr (std::is_same_v<T, ActionExecutionResult::Indeterminate>)
                return "indeterminate(" + ActionFailureLogLine::loggedMessage(action, c.message) + ")";
            if constexpr (std::is_same_v<T, ActionExecutionResult::Completed>) return "completed";
            if constexpr (std::is_same_v<T, ActionExecutionResult::Submitted>) return "submitted";
            // Whatever is none of the four alternatives above is logged as cancelled.
            return "cancelled";
        },
        result.value);
}

// Serves as the environment's refused callback: there is no Delivery here, so the pid is logged as
// nil and no completion is called.
void reportRefusal(const ActionModel& action, const ActionExecutionResult& result) {
    FenroLog::info("InputDelivery", fmt::format("action={} pid=nil result={}", ActionFailureLogLine::loggedName(action), loggedResult(result, action)));
    if (result.isFailed() || result.isIndeterminate()) ActionDispatcher::shared().reportFailure(result, action);
}

void submitAction(const InputDeliveryPayload::Action& action, std::optional<ProcessID> pid, const ActionRequestPtr& request,
                  InputDeliveryEnvironment::Completion completion) {
    Delivery d{action, pid, request, std::move(completion)};
    // These cases skip the front handling: the action does not need it, is already cancelled, or
    // has no usable pid.
    if (!needsFront(action.action) || request->cancellationResult() || !pid || *pid <= 0) {
        run(d);
        return;
    }
    const auto services = platform::services();
    const auto app = services->workspace ? services->workspace->application(*pid) : std::nullopt;
    const auto owner = app && !app->isTerminated ? resolveActivationOwner(*app) : std::nullopt;
    // An application that is unknown, terminated or without an activation owner cannot be brought
    // forward, so the action runs directly.
    if (!owner) {
        run(d);
        return;
    }
    const auto front = frontmostPid();
    const bool activationNeeded = front != pid || noWindowIsActive();
    const std::optional<Point> raisePoint = action.points.empty() ? std::nullopt : std::optional<Point>(action.points.front());
    const bool raiseNeeded = needsWindowRaise(activationNeeded, raisePoint, *pid);
    if (!activationNeeded && !raiseNeeded) {
        run(d);
        return;
    }
    // raise reads the ignored window ids on the pool thread, so they are refreshed before it is
    // queued.
    InputIgnoredWindows::shared().refresh();
    const ProcessID ownerPid = owner->pid;
    if (raiseNeeded && raisePoint) {
        // Accessibility calls wait on another application, so they are made off the main thread;
        // the delivery then returns to the main run loop, where activation and the action belong.
        platform::GlobalPool::userInitiated().async([d, ownerPid, activationNeeded, point = *raisePoint] {
            raise(d, point);
            performOnMainRunLoop([d, ownerPid, activationNeeded, point] {
                if (activationNeeded) {
                    activate(d, ownerPid, point);
                } else {
                    run(d);
                }
            });
        });
        return;
    }
    if (!activationNeeded) {
        run(d);
        return;
    }
    // Only an activation without a point gets here, since with a point needsWindowRaise has
    // answered true and the branch above has taken over.
    activate(d, ownerPid, raisePoint);
}

} // namespace morvane::InputDeliveryNative
