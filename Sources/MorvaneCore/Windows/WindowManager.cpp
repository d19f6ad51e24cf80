/*
 * Carries out window actions on the program's own windows and on those of other applications, from
 * frame changes to closing, minimizing and full screen. A request notes the front process, passes
 * its checks, retires older work for the same front process and point, and then takes one of two
 * paths. For another application the window is found and read on the native queue, checked again
 * on the delivery side, and changed through the adjustment or native queue. Shared controls are
 * asked again between steps, so a superseded, expired or redirected request stops early. A
 * successful close or minimize may then pass a focus gate before its completion runs.
 */
#include "MorvaneCore/Windows/WindowManager.hpp"
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Logging/LogValueText.hpp"

#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace morvane {

using platform::Point;
using platform::ProcessID;
using platform::Rect;

namespace {

constexpr std::string_view logCategory = "WindowAction";

ActionExecutionResult failedWith(std::string_view key) { return ActionExecutionResult::failed(windowOutcomeText(key)); }

// Submitted counts as well as Completed, so a change that was sent but not yet confirmed can still
// go on to the focus gate.
bool isSuccess(const ActionExecutionResult& r) {
    return std::holds_alternative<ActionExecutionResult::Completed>(r.value) ||
           std::holds_alternative<ActionExecutionResult::Submitted>(r.value);
}

// The pointer leads into r and is valid only as long as r lives. Failure and absence both give
// null, so callers that must tell them apart ask lookupFailure first.
template <typename T>
const T* foundValue(const WindowLookupResult<T>& r) {
    const auto* f = std::get_if<typename WindowLookupResult<T>::Found>(&r.value);
    return f ? &f->value : nullptr;
}
template <typename T>
const ActionExecutionResult* lookupFailure(const WindowLookupResult<T>& r) {
    const auto* f = std::get_if<typename WindowLookupResult<T>::Failed>(&r.value);
    return f ? &f->result : nullptr;
}
template <typename T>
bool isAbsent(const WindowLookupResult<T>& r) {
    return std::holds_alternative<typename WindowLookupResult<T>::Absent>(r.value);
}

// Process checks go through this, so a front process or window owner that is related to the wanted
// process is accepted, not just an identical pid.
bool related(ProcessID a, ProcessID b) { return a == b || ProcessRelationship::isRelated(a, b); }

std::string optionalText(const std::optional<Point>& p) { return p ? fmt::format("({}, {})", p->x, p->y) : "nil"; }
template <typename T>
std::string optionalText(const std::optional<T>& v) {
    return logValueText(v);
}
std::string rectText(const Rect& r) { return fmt::format("({}, {}, {}, {})", r.minX(), r.minY(), r.size.width, r.size.height); }

// The order matters: a message wins, and what has neither a message nor a success state is worded
// as cancelled.
std::string resultText(const ActionExecutionResult& r) {
    if (const auto m = r.errorMessage()) return *m;
    return isSuccess(r) ? "success" : "cancelled";
}

} // namespace

// Snaps, maximize, restore and display moves fall under the default and so get the padding check
// and the frame deadline. A new state action needs its own case here, or it would be handled as a
// frame change.
WindowActionKind windowActionKind(WindowActionType action) {
    using A = WindowActionType;
    switch (action) {
    case A::exitFullScreen: return WindowActionKind::exitFullScreen;
    case A::enterFullScreen: return WindowActionKind::enterFullScreen;
    case A::closeWindow: return WindowActionKind::close;
    case A::closeAll: return WindowActionKind::closeAll;
    case A::minimize: return WindowActionKind::minimize;
    case A::toggleFullScreen: return WindowActionKind::toggleFullScreen;
    default: return WindowActionKind::frame;
    }
}

// Missing fields hash as -1 and -0.5. A real value equal to one of these only makes two hashes
// collide; the map still tells the keys apart by comparing them.
std::size_t WindowManager::KeyHash::operator()(const PreparationKey& key) const {
    std::size_t h = std::hash<std::int64_t>{}(key.front ? *key.front : -1);
    h ^= std::hash<double>{}(key.x.value_or(-0.5)) * 31;
    h ^= std::hash<double>{}(key.y.value_or(-0.5)) * 131;
    return h;
}

// Queued work captures a bare this, so a manager must outlive whatever it has started. The shared
// one is never deleted.
WindowManager& WindowManager::shared() {
    static auto* manager = new WindowManager(WindowActionEnvironment::live());
    return *manager;
}

WindowManager::WindowManager(WindowActionEnvironment io) : io_(std::move(io)) {}

// ---- Entry ----------------------------------------------------------------------------------

void WindowManager::execute(WindowActionType action, std::optional<Point> point, double padding,
                            std::optional<ProcessID> expectedPID, const ActionPermitPtr& permit, Completion completion) {
    double start = io_.now();
    // Time spent waiting before this call counts against the deadline. A request issued at 100.0
    // and executed at 100.4 with a timeout of 1 second expires at 101.0, not 101.4.
    if (permit && permit->request()->issuedAt) start = *permit->request()->issuedAt;
    std::optional<ProcessID> front;
    // The front process is noted before the handover, so the later checks can notice a switch that
    // happens while the request waits.
    if (io_.reconcileFrontmostPID) front = io_.reconcileFrontmostPID(expectedPID);
    if (!front) front = io_.frontmostPID();
    io_.deliver([this, action, point, padding, expectedPID, permit, completion = std::move(completion), start, front]() mutable {
        dispatchAction(action, point, padding, expectedPID, permit, std::move(completion), start, front);
    });
}

// Repeats the lookup of execute for later checks: the optional reconcile hook first, then the
// plain front process when the hook is unset or has no answer.
std::optional<ProcessID> WindowManager::currentFront(std::optional<ProcessID> hint) const {
    if (io_.reconcileFrontmostPID) {
        if (const auto front = io_.reconcileFrontmostPID(hint)) return front;
    }
    return io_.frontmostPID();
}

// Strict about missing knowledge: once a process is expected, an unknown front process fails the
// check. frontStable does the opposite and lets it pass.
bool WindowManager::expectedProcessHolds(std::optional<ProcessID> expectedPID) const {
    if (!expectedPID) return true;
    if (*expectedPID <= 0) return false;
    const auto front = io_.frontmostPID();
    return front && *front > 0 && related(*front, *expectedPID);
}

// Only a known, unrelated front process counts as a change. With 500 at the start, an unreadable
// answer now still passes, while an unrelated 900 fails.
bool WindowManager::frontStable(std::optional<ProcessID> front) const {
    if (!front || *front <= 0) return true;
    const auto now = io_.frontmostPID();
    return !now || *now <= 0 || related(*front, *now);
}

// Refusals for bad input, an expired deadline or the wrong process come before older work is
// touched, so a request that fails those checks cancels nothing. After that the older work is
// retired and one of the two window paths starts.
void WindowManager::dispatchAction(WindowActionType action, std::optional<Point> point, double padding,
                                   std::optional<ProcessID> expectedPID, ActionPermitPtr permit, Completion completion,
                                   double start, std::optional<ProcessID> front) {
    // The completion is made before the key and intent exist and reads them through this shared
    // cell when it runs. After an early refusal both are still empty, and reportResult then has no
    // intent to remove.
    struct Cells {
        std::optional<PreparationKey> key;
        std::shared_ptr<Intent> intent;
    };
    auto cells = std::make_shared<Cells>();
    auto done = ActionCompletion::make([this, cells, permit, completion, action](const ActionExecutionResult& result) {
        reportResult(result, cells->key, cells->intent, permit, completion, action);
    });
    const auto finish = [&](const ActionExecutionResult& result) {
        if (cells->intent) cells->intent->setEntering(false);
        done->complete(result);
    };

    if (permit) {
        if (const auto cancelled = permit->request()->cancellationResult()) return finish(*cancelled);
    }
    if (point && (!std::isfinite(point->x) || !std::isfinite(point->y))) return finish(failedWith("action.element.unavailable"));
    // Written as a negated comparison so that a NaN time is refused too. Reaching the deadline
    // exactly also fails: start 10 with timeout 2 is refused at 12.
    if (!(start + io_.timeout > io_.now())) return finish(failedWith("action.window.check_timeout"));
    const auto kind = windowActionKind(action);
    // Padding is checked only for frame changes, so a bad value does not stop a close or minimize.
    if (kind == WindowActionKind::frame && (!std::isfinite(padding) || padding < 0)) return finish(failedWith("action.state_refused"));
    if (!expectedProcessHolds(expectedPID)) return finish(failedWith("action.target.changed"));

    // Focus gates of earlier dispatches compare their stored epoch with this one, so from here on
    // they no longer move the focus, whatever their key was.
    focusEpoch_ = UUID::random();
    auto intent = std::make_shared<Intent>(kind == WindowActionKind::frame);
    PreparationKey key{front, point ? std::optional<double>(point->x) : std::nullopt,
                       point ? std::optional<double>(point->y) : std::nullopt};
    cells->key = key;
    cells->intent = intent;
    if (auto it = intents_.find(key); it != intents_.end()) {
        auto& older = it->second;
        std::lock_guard guard(older->lock);
        // A frame change can be superseded at any time, but a state action only while it is still
        // entering. An older close that has already gone on to the native queue therefore runs to
        // its end.
        if (older->geometry || older->entering) older->active = false;
    }
    // Replaces the entry even when the older intent stays active. reportResult compares the
    // pointers, so the older request cannot remove this newer entry when it finishes.
    intents_[key] = intent;
    if (io_.cancelFocusRecovery) io_.cancelFocusRecovery();
    if (!intent->isActive()) return finish(ActionExecutionResult::cancelled());

    if (auto it = preparations_.find(key); it != preparations_.end()) {
        // Taken out of the map before its completion runs, so code called from there does not meet
        // an entry that is already finished.
        auto old = std::move(it->second);
        preparations_.erase(it);
        old.control->recordFailure(ActionExecutionResult::cancelled());
        old.completion->complete(ActionExecutionResult::cancelled());
    }
    // Collected first, because cancelAdjustment erases from adjustments_ and would invalidate the
    // iterator of a loop over it.
    std::vector<Element> superseded;
    for (const auto& [element, adjustment] : adjustments_) {
        if (adjustment.key == key) superseded.push_back(element);
    }
    for (const auto& element : superseded) cancelAdjustment(element);
    // The completions run above may have started a newer request or changed the front process, so
    // the intent and both process checks are repeated before anything is done to a window.
    if (!intent->isActive()) return finish(ActionExecutionResult::cancelled());
    if (!expectedProcessHolds(expectedPID)) return finish(failedWith("action.target.changed"));
    if (!frontStable(front)) return finish(failedWith("action.element.changed"));

    Dispatch d{action, kind, point, padding, expectedPID, front, permit, start, intent, key, UUID::random(), focusEpoch_, done};
    // Own windows are tried before the permission check below, since they are not changed through
    // accessibility and should work without it.
    if (io_.ownTarget) {
        if (const auto own = io_.ownTarget(point)) {
            ownWindowPath(d, *own);
            intent->setEntering(false);
            return;
        }
    }
    if (!io_.permitted()) return finish(failedWith("action.window.accessibility_required"));
    pointerWindowPath(std::move(d));
}

void WindowManager::reportResult(const ActionExecutionResult& result, const std::optional<PreparationKey>& key,
                                 const std::shared_ptr<Intent>& intent, const ActionPermitPtr& permit, const Completion& completion,
                                 WindowActionType action) {
    if (key && intent) {
        // Removes the intent only if the map still holds this very one; a newer request may have
        // taken over the key.
        if (auto it = intents_.find(*key); it != intents_.end() && it->second == intent) intents_.erase(it);
    }
    ActionExecutionResult final = result;
    if (permit) {
        // A cancelled request reports its cancellation, even if the window action itself succeeded
        // in the meantime.
        if (const auto cancelled = permit->request()->cancellationResult()) final = *cancelled;
    }
    // A caller with a completion handles the result itself, so no notification is posted. Without
    // one, only a result that carries an error message is announced.
    if (completion) {
        completion(final);
        return;
    }
    if (const auto message = final.errorMessage()) {
        platform::NotificationCenter::defaultCenter().post(
            std::string(ActionDispatcher::failureNotification), {},
            {{"action", displayName(action)}, {"error", *message}, {"indeterminate", final.isIndeterminate()}});
    }
}

// ---- Own windows ----------------------------------------------------------------------------

void WindowManager::ownWindowPath(const Dispatch& d, const OwnWindowTarget& target) {
    const auto& request = d.permit ? d.permit->request() : nullptr;
    // A request that names a window must get exactly that one, and a target without a valid
    // number, below 1, cannot prove that it is.
    if (request && request->expectedWindowID && (target.windowNumber < 1 || target.windowNumber != *request->expectedWindowID)) {
        return d.completion->complete(failedWith("action.element.changed"));
    }
    const ProcessID self = platform::services()->workspace ? platform::services()->workspace->currentProcessID() : 0;
    // The expected process has to be this very process; the related one that expectedProcessHolds
    // would accept is not enough here.
    if (d.expectedPID && (!expectedProcessHolds(d.expectedPID) || *d.expectedPID != self)) {
        return d.completion->complete(failedWith("action.target.changed"));
    }
    if (!frontStable(d.front)) return d.completion->complete(failedWith("action.element.changed"));
    // Frame changes use their own time limit, and both limits count from d.start and not from this
    // moment.
    const double deadline = d.start + (d.kind == WindowActionKind::frame ? io_.frameTimeout : io_.timeout);
    auto intent = d.intent;
    const auto expected = d.expectedPID;
    const auto front = d.front;
    // The control calls this function again whenever it is asked for validity. A superseded intent
    // is reported as cancelled, a changed process as a failure.
    auto control = std::make_shared<WindowMutationControl>(self, d.permit, deadline, io_.now, [this, intent, expected, front]()
                                                               -> std::optional<ActionExecutionResult> {
        if (!intent->isActive()) return ActionExecutionResult::cancelled();
        if (!expectedProcessHolds(expected) || !frontStable(front)) return failedWith("action.element.changed");
        return std::nullopt;
    });
    if (!control->isStillValid()) return d.completion->complete(control->refusalOutcome());
    auto outcome = io_.executeOwn(target, d.action, d.padding, *control);
    // An empty cleanup becomes a function that does nothing, so both exits can call it without a
    // test.
    const auto cleanup = outcome.cleanup ? outcome.cleanup : std::function<void()>([] {});
    // The gate needs a successful and committed change, a proof that expects something, a way to
    // take snapshots and a way to wait. If one of these is missing, the result is delivered at
    // once and the focus is left alone.
    const bool gated = isSuccess(outcome.result) && control->committed() &&
                       !std::holds_alternative<WindowFocusProof::None>(outcome.proof.value) && outcome.snapshot && io_.focusLater;
    if (!gated) {
        cleanup();
        return d.completion->complete(outcome.result);
    }
    // The result stands; the gate only decides whether focus moves on once the windows are gone.
    auto env = focusGateEnvironment(d, outcome.proof, self);
    // The snapshot of own windows is taken and judged in the same call, whereas
    // finishNativeOperation has to go through the native queue for its answer.
    env.read = [proof = outcome.proof, snapshot = outcome.snapshot](std::function<void(bool)> answer) {
        answer(proof.isSatisfied(snapshot()));
    };
    env.done = [d, cleanup, result = outcome.result] {
        cleanup();
        d.completion->complete(result);
    };
    env.onOutcome = [](bool) {};
    // The gate shares the time limit of the whole request, so a slow action leaves it less time to
    // wait.
    WindowFocusGate::create(std::move(env), d.start + io_.timeout)->start();
}

// ---- Another application's window -----------------------------------------------------------

void WindowManager::pointerWindowPath(Dispatch d) {
    auto intent = d.intent;
    const auto expected = d.expectedPID;
    const auto front = d.front;
    // This first control has no process, because the target window is not known yet. runOnTarget
    // makes a second one bound to the window's process.
    auto control = std::make_shared<WindowMutationControl>(
        std::nullopt, d.permit, d.start + io_.timeout, io_.now, [this, intent, expected, front]() -> std::optional<ActionExecutionResult> {
            if (!intent->isActive()) return ActionExecutionResult::cancelled();
            if (expected) {
                if (*expected < 1) return failedWith("action.target.changed");
                auto current = currentFront(expected);
                if (current != expected) {
                    // One mismatch may be a passing state, so the front process is read again
                    // before the request is refused. With 500 expected, reading 900 and then 500
                    // passes, while an unrelated 900 twice is refused.
                    current = currentFront(expected);
                    if (!related(current.value_or(0), *expected)) return failedWith("action.target.changed");
                }
            }
            if (front && *front > 0) {
                const auto current = currentFront(front);
                if (current && *current > 0 && !related(*current, *front)) {
                    FenroLog::debug(logCategory, fmt::format("· front unstable rejected current={} original={}", optionalText(current),
                                                             optionalText(front)));
                    return failedWith("action.element.changed");
                }
            }
            return std::nullopt;
        });
    if (!control->isStillValid()) {
        intent->setEntering(false);
        return d.completion->complete(control->refusalOutcome());
    }
    // Lets a later request with the same key cancel this one before its window has been found. It
    // is stored before the native work is queued, so runOnTarget will find it however soon it
    // runs.
    if (d.kind == WindowActionKind::frame) preparations_[d.key] = Preparation{d.preparationID, control, d.completion};
    // Gathered before the switch to the native queue and passed along by value.
    const auto ignored = io_.ignoredOwnWindows ? io_.ignoredOwnWindows() : std::set<platform::WindowID>{};
    io_.native([this, d, control, ignored] { resolveOnNativeQueue(d, control, ignored); });
    intent->setEntering(false);
}

// Runs on the native queue and completes nothing itself. A failed or absent lookup is logged here
// and travels through prepareTarget to runOnTarget, which reports it on the delivery side.
void WindowManager::resolveOnNativeQueue(const Dispatch& d, const WindowMutationControlPtr& control,
                                         const std::set<platform::WindowID>& ignored) {
    const auto lookup = control->isStillValid()
                            ? io_.resolve(d.point, d.action == WindowActionType::closeAll, ignored, control)
                            : WindowLookupResult<Element>::failed(control->refusalOutcome());
    if (const auto* failure = lookupFailure(lookup)) {
        FenroLog::warning(logCategory, fmt::format("lookup failed action={} point={} reason={}", toString(d.action),
                                                   optionalText(d.point), resultText(*failure)));
    } else if (isAbsent(lookup)) {
        FenroLog::warning(logCategory, fmt::format("lookup absent action={} point={}", toString(d.action), optionalText(d.point)));
    }
    auto prepared = prepareTarget(d, *control, lookup);
    io_.deliver([this, d, control, prepared = std::move(prepared)] { runOnTarget(d, control, prepared); });
}

// Reads in advance what the action will need: owner, frame, full-screen state and window number.
// The control is asked after each read, because a read can outlast the request, and its refusal
// takes precedence over what the read returned.
WindowLookupResult<WindowManager::PreparedTarget> WindowManager::prepareTarget(const Dispatch& d, WindowMutationControl& control,
                                                                               const WindowLookupResult<Element>& lookup) {
    using Result = WindowLookupResult<PreparedTarget>;
    if (!control.isStillValid()) return Result::failed(control.refusalOutcome());
    if (const auto* failure = lookupFailure(lookup)) return Result::failed(*failure);
    const auto* root = foundValue(lookup);
    if (!root) return Result::absent();
    const auto invalid = [&] { return Result::failed(control.refusalOutcome()); };

    const auto pid = io_.pid(*root);
    if (!control.isStillValid()) return invalid();
    if (!pid || *pid <= 0) return Result::failed(failedWith("action.target.changed"));
    std::optional<ProcessID> comparison = d.expectedPID;
    // Without an expected process, the front one is used for comparison only if no point was
    // given. A point may deliberately aim at a window of an application in the background.
    if (!comparison && !d.point && d.front) comparison = d.front;
    if (comparison && !related(*pid, *comparison)) return Result::failed(failedWith("action.target.changed"));

    PreparedTarget target{*root, *pid};
    if (d.kind == WindowActionKind::frame) {
        target.frame = io_.frame(*root);
        if (!control.isStillValid()) return invalid();
        target.isFullScreen = io_.isWindowFullScreen(*root);
        if (!control.isStillValid()) return invalid();
    }
    const auto& request = d.permit ? d.permit->request() : nullptr;
    // Minimize and the full-screen toggle read the window number on each run. Other actions read
    // it only when the request names a window to compare with, which spares them a call.
    const bool alwaysID = d.action == WindowActionType::minimize || d.action == WindowActionType::toggleFullScreen;
    if (alwaysID || (request && request->expectedWindowID)) {
        target.windowID = io_.windowID(*root);
        if (!control.isStillValid()) return invalid();
    }
    // A different number is not yet a refusal: the window still counts if twinSurface accepts the
    // expected number for this process and frame. Without a readable frame that cannot be tested,
    // so the request is refused. An accepted target keeps the number that was read, not the
    // expected one.
    if (request && request->expectedWindowID && target.windowID != request->expectedWindowID) {
        const auto frame = io_.frame(*root);
        if (!control.isStillValid()) return invalid();
        const auto fields = fmt::format("expected={} actual={} pid={} frame={}", *request->expectedWindowID,
                                        optionalText(target.windowID), *pid, frame ? rectText(*frame) : "nil");
        if (!frame || !io_.twinSurface(*request->expectedWindowID, *pid, *frame)) {
            FenroLog::debug(logCategory, "· windowID mismatch rejected " + fields);
            return Result::failed(failedWith("action.element.changed"));
        }
        FenroLog::debug(logCategory, "· twin surface accepted " + fields);
    }
    FenroLog::debug(logCategory, fmt::format("prepared action={} point={} pid={} window={}", toString(d.action), optionalText(d.point),
                                             *pid, optionalText(target.windowID)));
    return Result::found(std::move(target));
}

// ---- On the target (main thread) ------------------------------------------------------------

void WindowManager::runOnTarget(const Dispatch& d, const WindowMutationControlPtr& dispatchControl,
                                const WindowLookupResult<PreparedTarget>& prepared) {
    d.intent->setEntering(true);
    // Clears the entering mark on each way out of this method. While the mark is set, a newer
    // request with the same key can retire even a state action.
    struct Leave {
        std::shared_ptr<Intent> intent;
        ~Leave() { intent->setEntering(false); }
    } leave{d.intent};

    // The id is compared because a newer request may have stored its own preparation under the
    // same key. This comes before the early returns, so a refused request leaves no entry behind.
    if (auto it = preparations_.find(d.key); it != preparations_.end() && it->second.id == d.preparationID) preparations_.erase(it);
    if (!dispatchControl->isStillValid()) return d.completion->complete(dispatchControl->refusalOutcome());
    if (const auto* failure = lookupFailure(prepared)) return d.completion->complete(*failure);
    const auto* target = foundValue(prepared);
    if (!target) return d.completion->complete(failedWith("action.window.no_target"));
    // Adjustments are kept per window, so this also stops a frame change that was started under
    // another key, such as a different pointer position.
    cancelAdjustment(target->root);
    // cancelAdjustment may have run a caller's completion, so validity has to be established
    // again.
    if (!dispatchControl->isStillValid()) return d.completion->complete(dispatchControl->refusalOutcome());

    const auto scope = io_.scope(target->root, target->pid, d.action == WindowActionType::closeAll, d.point.has_value());
    if (!scope || scope->pid != target->pid) return d.completion->complete(failedWith("action.element.unavailable"));

    const double deadline = d.start + (d.kind == WindowActionKind::frame ? io_.frameTimeout : io_.timeout);
    auto intent = d.intent;
    const auto expected = d.expectedPID;
    const auto front = d.front;
    const auto root = target->root;
    const auto pid = target->pid;
    const auto scopeValidation = scope->validate;
    // Adds to the first control's checks that the element still belongs to the same process and
    // that the scope still holds. Everything the function needs is captured by value, except the
    // manager itself, since it outlives this call.
    auto control = std::make_shared<WindowMutationControl>(
        pid, d.permit, deadline, io_.now,
        [this, intent, expected, front, root, pid, scopeValidation]() -> std::optional<ActionExecutionResult> {
            if (!intent->isActive()) return ActionExecutionResult::cancelled();
            const auto current = currentFront(front);
            if (!expectedProcessHolds(expected)) return failedWith("action.element.changed");
            if (front && *front > 0 && current && *current > 0 && !related(*front, *current)) return failedWith("action.element.changed");
            if (io_.pid(root) != pid) return failedWith("action.element.changed");
            return scopeValidation ? scopeValidation() : std::nullopt;
        });
    if (d.kind == WindowActionKind::frame) return framePath(d, *target, dispatchControl, control);
    io_.native([this, d, target = *target, control] { performNativeOperation(d, target, control); });
}

// Works out the target frame from the frame read earlier on the native queue, then leaves the
// writing to writeFrame. Full-screen windows, unreadable frames and windows without a display are
// refused before anything is remembered or written.
void WindowManager::framePath(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& dispatchControl,
                              const WindowMutationControlPtr& control) {
    const auto& done = d.completion;
    if (target.isFullScreen) return done->complete(failedWith("hud.window.fullscreen_cannot_snap"));
    if (!target.frame || !isValidWindowFrame(*target.frame)) return done->complete(failedWith("action.window.cannot_read_frame"));
    const Rect current = *target.frame;
    const auto display = io_.display(current);
    if (!display) return done->complete(failedWith("action.window.no_display"));
    if (!dispatchControl->isStillValid()) return done->complete(dispatchControl->refusalOutcome());
    const Rect visible = display->visibleFrame;
    if (!isValidWindowFrame(visible)) return done->complete(failedWith("action.state_refused"));
    const double tolerance = io_.sizeToleranceForPID(target.pid);
    const double p = d.padding;
    // Repeating an action can turn it into another one, so the branches below test effective and
    // not d.action.
    const auto effective = effectiveAction(d.action, current, visible, p, tolerance);
    const auto& root = target.root;
    // The frames computed below all pass through here, so an invalid one, for instance from too
    // large a padding, is refused and never written.
    const auto write = [&](const Rect& frame, const ActionCompletionPtr& completion, bool moveOnly = false) {
        if (!isValidWindowFrame(frame)) return completion->complete(failedWith("action.state_refused"));
        writeFrame(d, root, frame, control, completion, moveOnly);
    };

    if (effective == WindowActionType::maximize) {
        rememberOriginalFrame(root, current);
        const Rect targetFrame = maximizeFrame(visible, p);
        const Rect almost = almostMaximizeFrame(visible, p);
        auto wrapper = ActionCompletion::make([this, control, done, root, targetFrame, almost, tolerance](const ActionExecutionResult& r) {
            // Only a failure under a control that is still valid gets a second look; success and
            // cancellation pass straight through.
            if (!r.isFailed() || !control->isStillValid()) return done->complete(r);
            // The second look reads the window again and may press a button, so it runs on the
            // native queue.
            io_.native([this, root, targetFrame, almost, tolerance, control, done, r] {
                settleFailedMaximize(root, targetFrame, almost, tolerance, control, done, r);
            });
        });
        return write(targetFrame, wrapper);
    }
    // Actions and zones are matched by their text form, so a zone action works only while both
    // spellings agree. Actions without a zone go on to the branches below.
    if (const auto zone = snapZoneFromString(toString(effective))) {
        rememberOriginalFrame(root, current);
        // A centred window that cannot be resized is still moved to the centre.
        const bool moveOnly = *zone == SnapZone::center || *zone == SnapZone::centerThird;
        return write(targetRect(*zone, visible, p), done, moveOnly);
    }
    if (effective == WindowActionType::restore) {
        // The remembered frame is used up, so a second restore without a new snap in between gets
        // the fallback frame.
        if (const auto original = takeOriginalFrame(root)) return write(*original, done);
        return write(restoreFallbackFrame(visible), done);
    }
    if (effective == WindowActionType::almostMaximize) {
        rememberOriginalFrame(root, current);
        return write(almostMaximizeFrame(visible, p), done);
    }
    // Next and previous display.
    auto list = io_.displays();
    // Gives next and previous a fixed order that does not depend on how displays() lists them.
    WindowDisplay::sort(list);
    if (!dispatchControl->isStillValid()) return done->complete(dispatchControl->refusalOutcome());
    const auto it = std::ranges::find_if(list, [&](const WindowDisplay& w) { return w.id == display->id; });
    if (list.size() < 2 || it == list.end()) return done->complete(failedWith("action.window.no_other_display"));
    const std::size_t n = list.size(), i = static_cast<std::size_t>(it - list.begin());
    // Wraps around at both ends: with three displays, next from index 2 gives 0 and previous from
    // 0 gives (0 + 3 - 1) % 3 = 2. Adding n first keeps the unsigned subtraction from going below
    // zero. Whatever has not been handled by now and is not nextDisplay counts as previous.
    const std::size_t next = effective == WindowActionType::nextDisplay ? (i + 1) % n : (i + n - 1) % n;
    const Rect to = list[next].visibleFrame;
    if (!isValidWindowFrame(to)) return done->complete(failedWith("action.state_refused"));
    // The old frame is not remembered for a display move, so restore does not undo it. The last
    // argument still allows a window that cannot be resized to be moved.
    write(mapFrameToDisplay(current, visible, to), done, true);
}

// Keeps at most one running write per window: the old one is cancelled, and the new one is
// registered under a fresh id before it is queued. The write runs on the adjustment queue and its
// result comes back through deliver.
void WindowManager::writeFrame(const Dispatch& d, const Element& root, const Rect& target, const WindowMutationControlPtr& control,
                               const ActionCompletionPtr& completion, bool moveWithoutResizing) {
    cancelAdjustment(root);
    const UUID id = UUID::random();
    adjustments_[root] = Adjustment{id, completion, d.key, control};
    io_.adjust([this, root, target, control, id, moveWithoutResizing] {
        auto result = io_.setFrame(root, target, control, moveWithoutResizing);
        io_.deliver([this, root, id, result = std::move(result)] { finishAdjustment(root, id, result); });
    });
}

void WindowManager::finishAdjustment(const Element& root, const UUID& id, const ActionExecutionResult& result) {
    const auto it = adjustments_.find(root);
    // A write that was cancelled or replaced still reports back, but finds no entry or a different
    // id. Its completion has already been answered by cancelAdjustment, so the late result is
    // dropped.
    if (it == adjustments_.end() || it->second.id != id) return;
    const auto completion = it->second.completion;
    adjustments_.erase(it);
    completion->complete(result);
}

// Answers the waiting completion at once and does not wait for the write to stop. The entry goes
// first, so the late result of that write finds nothing to finish.
void WindowManager::cancelAdjustment(const Element& window) {
    const auto it = adjustments_.find(window);
    if (it == adjustments_.end()) return;
    auto adjustment = std::move(it->second);
    adjustments_.erase(it);
    // The write stops at its next checkpoint.
    adjustment.control->recordFailure(ActionExecutionResult::cancelled());
    adjustment.completion->complete(ActionExecutionResult::cancelled());
}

// Gives a failed maximize two more chances, on the native queue. If something was written and the
// window ended up close enough to the target, it counts as completed; otherwise the zoom button is
// pressed. When that fails too, the caller receives the first failure and not the button's.
void WindowManager::settleFailedMaximize(const Element& root, const Rect& target, const Rect& almost, double tolerance,
                                         const WindowMutationControlPtr& control, const ActionCompletionPtr& completion,
                                         const ActionExecutionResult& failure) {
    const auto controlFailure = [&] {
        auto outcome = control->refusalOutcome();
        io_.deliver([completion, outcome] { completion->complete(outcome); });
    };
    if (!control->isStillValid()) return controlFailure();
    if (control->committed()) {
        const auto frame = io_.frame(root);
        if (frame && isNearlyMaximized(*frame, target, almost, tolerance)) {
            return io_.deliver([completion] { completion->complete(ActionExecutionResult::completed()); });
        }
    }
    if (!control->isStillValid()) return controlFailure();
    const auto zoom = io_.pressZoom(root, control);
    io_.deliver([completion, zoom, failure] {
        // A cancelled zoom press is passed on as it is, so the older failure does not hide the
        // cancellation.
        const bool usable = isSuccess(zoom) || std::holds_alternative<ActionExecutionResult::Cancelled>(zoom.value);
        completion->complete(usable ? zoom : failure);
    });
}

// ---- State actions (native queue, then main thread) -----------------------------------------

void WindowManager::performNativeOperation(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& control) {
    const bool confirmed = d.action == WindowActionType::closeWindow || d.action == WindowActionType::closeAll ||
                           d.action == WindowActionType::minimize;
    std::optional<WindowFocusSnapshot> before;
    // Has to be taken before the action, as the proof compares the later state with this one.
    // Full-screen changes need no such proof and skip it.
    if (confirmed && io_.focusSnapshot && control->isStillValid()) before = io_.focusSnapshot(target.pid);
    auto proof = WindowFocusProof::make(d.action, target.pid, target.windowID, before.value_or(WindowFocusSnapshot::unavailable()));
    std::optional<Rect> expectedFrame;
    if (d.action == WindowActionType::minimize && before && before->surfaces && target.windowID) {
        // Keeps the frame the window's surface had before minimizing, which the proof receives
        // along with each later snapshot.
        for (const auto& surface : *before->surfaces) {
            if (surface.id == *target.windowID) {
                expectedFrame = surface.frame;
                break;
            }
        }
    }
    // Starts out as the refusal, so a control that is no longer valid skips the switch and still
    // yields the right result.
    ActionExecutionResult result = control->refusalOutcome();
    std::optional<int> acceptedCount;
    if (control->isStillValid()) {
        switch (d.kind) {
        case WindowActionKind::exitFullScreen: result = io_.setFullScreen(target.root, false, control); break;
        case WindowActionKind::enterFullScreen: result = io_.setFullScreen(target.root, true, control); break;
        case WindowActionKind::close: result = io_.close(target.root, control); break;
        case WindowActionKind::minimize: result = io_.minimize(target.root, control); break;
        case WindowActionKind::toggleFullScreen: result = io_.fullScreen(target.root, control); break;
        case WindowActionKind::closeAll: {
            const auto outcome = io_.closeAll(target.root, control);
            // Finished means that closing the windows one by one gave a definite answer, with the
            // number of accepted closes. Otherwise the keyboard shortcut is the fallback.
            if (const auto* finished = std::get_if<WindowCloseAllOutcome::Finished>(&outcome.value)) {
                result = finished->result;
                acceptedCount = finished->acceptedCount;
                break;
            }
            // The close-all chord (Command-Option-W) to the application.
            if (!control->isStillValid()) {
                result = control->refusalOutcome();
                break;
            }
            const bool posted = io_.key(13, {KeyModifier::command, KeyModifier::option}, target.pid, d.permit, control);
            // A failure the control recorded during the key press explains more than the plain
            // posted flag, so it takes precedence.
            if (const auto recorded = control->failure()) {
                result = *recorded;
            } else {
                // Posting the keys does not show that a window closed, so the result is submitted
                // and not completed.
                result = posted ? ActionExecutionResult::submitted()
                                : ActionExecutionResult::failed(std::string(EngineFailureTexts::keyNotPosted));
            }
            break;
        }
        case WindowActionKind::frame: break;
        }
    }
    // If no window accepted the close, there is nothing to wait for and the focus should stay. An
    // unset count, as after the shortcut, does not equal 0 and keeps the proof.
    if (acceptedCount == 0) proof = WindowFocusProof::none();
    io_.deliver([this, d, target, control, result, proof, expectedFrame] { finishNativeOperation(d, target, control, result, proof, expectedFrame); });
}

void WindowManager::finishNativeOperation(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& control,
                                          const ActionExecutionResult& result, const WindowFocusProof& proof,
                                          std::optional<Rect> expectedFrame) {
    if ((d.action == WindowActionType::closeWindow || d.action == WindowActionType::closeAll) && isSuccess(result)) {
        // Called for its side effect alone: a closed window needs no remembered frame.
        takeOriginalFrame(target.root);
    }
    const bool gated = isSuccess(result) && control->committed() && !std::holds_alternative<WindowFocusProof::None>(proof.value) &&
                       io_.focusSnapshot && io_.focusLater;
    // Without a gate the caller is answered here. With one, the answer waits until the gate is
    // done, because onOutcome may still change it.
    if (!gated) return d.completion->complete(result);

    // Shared by the gate's callbacks. It gathers signs that the window survived the action, and
    // holds the result that done will finally report.
    struct Confirmation {
        bool windowSeen = false;
        std::optional<bool> minimizedAfter;
        std::optional<bool> stillOpenAfter;
        ActionExecutionResult result;
    };
    auto state = std::make_shared<Confirmation>(Confirmation{false, std::nullopt, std::nullopt, result});
    auto env = focusGateEnvironment(d, proof, target.pid);
    // Copied now because env is moved into the gate below, while onOutcome still has to ask
    // whether the dispatch is current.
    const auto current = env.current;
    env.read = [this, d, target, proof, expectedFrame, state](std::function<void(bool)> answer) {
        // The slow reads happen on the native queue, but the shared state is changed only inside
        // deliver, which keeps it on one side. The two extra window queries are skipped once the
        // proof is satisfied.
        io_.native([this, d, target, proof, expectedFrame, state, answer] {
            const auto after = io_.focusSnapshot(target.pid);
            const bool satisfied = proof.isSatisfied(after, expectedFrame);
            std::optional<bool> stillOpen, minimized;
            if (!satisfied && d.action == WindowActionType::closeWindow && io_.isWindowStillOpen) stillOpen = io_.isWindowStillOpen(target.root);
            if (!satisfied && d.action == WindowActionType::minimize && io_.isWindowMinimized) minimized = io_.isWindowMinimized(target.root);
            io_.deliver([d, target, after, satisfied, stillOpen, minimized, state, answer] {
                const bool watched = d.action == WindowActionType::minimize || d.action == WindowActionType::closeWindow;
                if (watched && !satisfied && after.surfaces && target.windowID) {
                    for (const auto& s : *after.surfaces) {
                        // A sign counts only if the same number still belongs to the same process
                        // and is visible. Later rounds overwrite the two readings, while
                        // windowSeen stays set.
                        if (s.id == *target.windowID && s.pid == target.pid && s.visible) {
                            state->windowSeen = true;
                            state->minimizedAfter = minimized;
                            state->stillOpenAfter = stillOpen;
                            break;
                        }
                    }
                }
                answer(satisfied);
            });
        });
    };
    env.done = [d, state] { d.completion->complete(state->result); };
    env.onOutcome = [d, state, current](bool confirmed) {
        if (confirmed) return;
        // Only a submitted result can be corrected here, and only if the window was seen
        // afterwards and the dispatch is still current. A completed result stands, even when the
        // gate ran out without confirmation.
        if (!std::holds_alternative<ActionExecutionResult::Submitted>(state->result.value) || !state->windowSeen || !current()) return;
        // Comparing the optional with true leaves an unreadable state out, so the result changes
        // only on a definite answer. A window that is still open may close later, hence
        // indeterminate and not failed.
        if (d.action == WindowActionType::closeWindow && state->stillOpenAfter == true) {
            state->result = ActionExecutionResult::indeterminate(windowOutcomeText("action.window.check_timeout"));
        } else if (d.action == WindowActionType::minimize && state->minimizedAfter == false) {
            state->result = failedWith("action.window.minimize_unsupported");
        }
    };
    WindowFocusGate::create(std::move(env), d.start + io_.timeout)->start();
}

// ---- Focus after a proven close or minimize ------------------------------------------------

// The parts of a focus gate both paths share: still current while the dispatch holds, and the
// focus move the proof calls for (away from the process after closing all its windows, else away
// from the window).
WindowFocusEnvironment WindowManager::focusGateEnvironment(const Dispatch& d, const WindowFocusProof& proof, ProcessID pid) {
    WindowFocusEnvironment env;
    env.now = io_.now;
    env.current = [this, d] {
        // The epoch check covers requests under other keys as well: once a newer dispatch has been
        // accepted, this gate must not move the focus.
        if (!d.intent->isActive() || focusEpoch_ != d.focusEpoch) return false;
        if (d.permit && d.permit->request()->shouldStop()) return false;
        return expectedProcessHolds(d.expectedPID) && frontStable(d.front);
    };
    env.later = io_.focusLater;
    env.focus = [this, proof, pid] {
        if (const auto* closed = std::get_if<WindowFocusProof::Closed>(&proof.value)) {
            // After closing all windows the whole process is passed and no single window; in the
            // other cases one window is passed and no process. A proof that is neither closed nor
            // minimized moves nothing.
            if (closed->all) return io_.focusNext(std::nullopt, pid);
            return io_.focusNext(closed->ids.empty() ? std::nullopt : std::optional(*closed->ids.begin()), std::nullopt);
        }
        if (const auto* minimized = std::get_if<WindowFocusProof::Minimized>(&proof.value)) io_.focusNext(minimized->id, std::nullopt);
    };
    return env;
}

// ---- Remembered frames ----------------------------------------------------------------------

void WindowManager::pruneOriginalFrames() {
    if (originalFrames_.empty()) return;
    const auto services = platform::services();
    // The loop erases from the map only, because it is walking the order list. The list is matched
    // to the map again afterwards.
    for (const auto& element : originalFrameOrder_) {
        const auto pid = io_.pid(element);
        bool gone = !pid || *pid <= 0;
        // Without a workspace service, an element counts as gone only when its pid can no longer
        // be read.
        if (!gone && services->workspace) {
            const auto app = services->workspace->application(*pid);
            gone = !app || app->isTerminated;
        }
        if (gone) originalFrames_.erase(element);
    }
    std::erase_if(originalFrameOrder_, [this](const Element& e) { return !originalFrames_.contains(e); });
}

void WindowManager::rememberOriginalFrame(const Element& window, const Rect& frame) {
    pruneOriginalFrames();
    // The first frame is kept until it is taken. Snapping left, then right, then restoring
    // therefore returns to the place before the first snap, not to the left half.
    if (originalFrames_.contains(window)) return;
    originalFrames_[window] = frame;
    originalFrameOrder_.push_back(window);
    // The map and the order list hold the same windows, so both lose the oldest entry when the
    // limit is passed.
    while (originalFrameOrder_.size() > maxRememberedFrames) {
        originalFrames_.erase(originalFrameOrder_.front());
        originalFrameOrder_.erase(originalFrameOrder_.begin());
    }
}

// Removes the window from both containers, whether or not the caller uses the frame it gets back.
std::optional<Rect> WindowManager::takeOriginalFrame(const Element& window) {
    std::erase(originalFrameOrder_, window);
    const auto it = originalFrames_.find(window);
    if (it == originalFrames_.end()) return std::nullopt;
    const Rect frame = it->second;
    originalFrames_.erase(it);
    return frame;
}

// ---- Geometry -------------------------------------------------------------------------------

Rect WindowManager::maximizeFrame(const Rect& visible, double padding) {
    return padding > 0 ? insetRect(visible, padding, padding) : visible;
}

Rect WindowManager::almostMaximizeFrame(const Rect& visible, double padding) {
    // Stays further inside than the maximized frame: padding 10 gives an inset of 20, padding 5
    // gives 16, and no padding gives 24.
    const double inset = padding > 0 ? std::max(2 * padding, 16.0) : 24.0;
    return insetRect(visible, inset, inset);
}

// Centres a frame of 75 percent of the width and 80 percent of the height. A visible area of 1600
// by 1000 at the origin gives 1200 by 800 at (200, 100).
Rect WindowManager::restoreFallbackFrame(const Rect& v) {
    return {{v.minX() + (v.size.width - 0.75 * v.size.width) * 0.5, v.minY() + (v.size.height - 0.8 * v.size.height) * 0.5},
            {0.75 * v.size.width, 0.8 * v.size.height}};
}

Rect WindowManager::mapFrameToDisplay(const Rect& f, const Rect& c, const Rect& t) {
    // An empty source area would mean dividing by zero, so the target area itself is returned. An
    // invalid target also comes back unchanged and is then refused by the caller's frame check.
    if (!(c.size.width > 0) || !(c.size.height > 0) || !isValidWindowFrame(t)) return t;
    // Scales size and offset by the same ratio, one axis at a time. From a display at 0 with width
    // 1000 to one at 1000 with width 2000, a window at 250 with width 500 lands at 1500 with width
    // 1000.
    const auto axis = [](double fMin, double fSize, double cMin, double cSize, double tMin, double tSize) {
        const double size = std::min(tSize, std::max(tSize * fSize / cSize, 1.0));
        const double proportional = tMin + tSize * (fMin - cMin) / cSize;
        // Pulls the window back inside the target area: a window at -100 in that example would map
        // to 800 and is placed at 1000. The inner maximum keeps the upper bound from falling below
        // the lower one.
        const double origin = std::min(std::max(proportional, tMin), std::max(tMin, tMin + tSize - size));
        return std::pair{origin, size};
    };
    const auto [x, w] = axis(f.minX(), f.size.width, c.minX(), c.size.width, t.minX(), t.size.width);
    const auto [y, h] = axis(f.minY(), f.size.height, c.minY(), c.size.height, t.minY(), t.size.height);
    return {{x, y}, {w, h}};
}

// Accepts a window that missed the maximized frame by a little, without mistaking the
// almost-maximized frame for it.
bool WindowManager::isNearlyMaximized(const Rect& f, const Rect& target, const Rect& almost, double u) {
    if (!isValidWindowFrame(f) || !isValidWindowFrame(target)) return false;
    const auto distance = [&f](const Rect& r) {
        return std::abs(f.minX() - r.minX()) + std::abs(f.minY() - r.minY()) + std::abs(f.maxX() - r.maxX()) +
               std::abs(f.maxY() - r.maxY());
    };
    if (isValidWindowFrame(almost) && almost != target) {
        // A window at or inside the almost-maximized frame is ruled out first. Otherwise the frame
        // with the smaller sum of edge distances decides, and a tie counts against maximized.
        if (framesMatch(f, almost, u) || frameFitsWithin(f, almost, 2)) return false;
        if (distance(target) >= distance(almost)) return false;
    }
    // The size may fall short by the tolerance or 36, whichever is larger, while the edges may
    // reach at most 6 past the target. For a target of 1600 by 1000 at the origin and a tolerance
    // of 10, 1580 by 980 at (4, 4) passes, but a width of 1560 fails against the minimum of 1564.
    const double sizeSlack = std::max(u, 36.0);
    return std::abs(f.minX() - target.minX()) <= 16 && std::abs(f.minY() - target.minY()) <= 16 && f.minX() >= target.minX() - 6 &&
           f.minY() >= target.minY() - 6 && f.maxX() <= target.maxX() + 6 && f.maxY() <= target.maxY() + 6 &&
           f.size.width >= target.size.width - sizeSlack && f.size.height >= target.size.height - sizeSlack;
}

// Chooses the next step from where the window is now and keeps no count of presses. Repeating left
// half thus goes from half to two thirds to one third and back to half, and a window moved by hand
// starts again at half.
WindowActionType WindowManager::effectiveAction(WindowActionType action, const Rect& current, const Rect& visible, double p,
                                                double tolerance) {
    using A = WindowActionType;
    const auto matches = [&](SnapZone zone) { return framesMatch(current, targetRect(zone, visible, p), tolerance); };
    switch (action) {
    case A::maximize: {
        const Rect target = maximizeFrame(visible, p);
        // Either test is enough, so a window that stopped slightly short of the maximized frame
        // still steps down to almost maximized on the next press.
        if (framesMatch(current, target, tolerance) || isNearlyMaximized(current, target, almostMaximizeFrame(visible, p), tolerance)) {
            return A::almostMaximize;
        }
        return A::maximize;
    }
    case A::leftHalf:
        if (matches(SnapZone::leftHalf)) return A::leftTwoThirds;
        if (matches(SnapZone::leftTwoThirds)) return A::leftThird;
        return A::leftHalf;
    case A::rightHalf:
        if (matches(SnapZone::rightHalf)) return A::rightTwoThirds;
        if (matches(SnapZone::rightTwoThirds)) return A::rightThird;
        return A::rightHalf;
    case A::center: return matches(SnapZone::center) ? A::centerThird : A::center;
    default: return action;
    }
}

// ---- The zoom button ------------------------------------------------------------------------

ActionExecutionResult WindowManager::pressZoom(const Element& window, const AXZoomMutationEnvironment& env, WindowMutationControl& control) {
    if (!control.isStillValid()) return control.refusalOutcome();
    const auto button = env.zoomButton(window);
    if (const auto code = button.failedCode()) return axElementFailureText(*code);
    const auto* element = button.get();
    if (!element) return failedWith("action.state_refused");
    if (!control.validate(env.owner(*element))) return control.refusalOutcome();
    // Only a definite "disabled" is refused; when the state cannot be read, the attempt goes on.
    if (env.isEnabled(*element) == false) return failedWith("action.state_refused");
    if (!control.isStillValid()) return control.refusalOutcome();
    const auto actions = env.actions(*element);
    if (!actions) return failedWith("action.state_refused");
    std::string action;
    if (std::ranges::find(*actions, "AXZoomWindow") != actions->end()) {
        action = "AXZoomWindow";
    } else {
        // Without the dedicated zoom action a plain press has to do, and it is allowed only on a
        // button whose subrole says it zooms.
        if (env.subrole(*element) != "AXZoomButton") return failedWith("action.state_refused");
        const auto fullScreen = env.fullScreenButton(window);
        if (const auto code = fullScreen.failedCode()) return axElementFailureText(*code);
        // If the same element also serves as the full-screen button, pressing it could switch to
        // full screen instead of zooming, so it is left alone.
        if (const auto* fs = fullScreen.get(); fs && *fs == *element) return failedWith("action.state_refused");
        if (std::ranges::find(*actions, "AXPress") == actions->end()) return failedWith("action.state_refused");
        action = "AXPress";
    }
    // The checks above take several calls, during which the window may have replaced its button.
    // It is therefore fetched again and must be the same element.
    const auto fresh = env.zoomButton(window);
    if (!control.isStillValid() || !fresh.get() || *fresh.get() != *element) return failedWith("action.element.changed");
    // The claim stands directly before the action, so a request refused up to this point leaves
    // the window untouched.
    if (!control.claim()) return control.refusalOutcome();
    return axMutationFailureText(env.performAction(*element, action));
}

} // namespace morvane
