/*
 * Carries out window actions on the application's own windows and reports what can be proved about
 * them afterwards. execute wraps the platform's callbacks in an OwnWindowEnvironment and passes it
 * to run, which checks the target, claims the control just before a change and returns the windows
 * acted on. From that list proof builds the focus evidence, while the returned snapshot reads the
 * windows again when it is called. A close ledger started before run tells a window that closed
 * from one that was merely asked to. Frames remembered for restore and the installed platform are
 * shared between calls.
 */
#include "MorvaneCore/Windows/OwnWindowOperations.hpp"

#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace morvane::OwnWindowOperations {

using platform::Rect;
using platform::WindowID;

namespace {

ActionExecutionResult failedWith(std::string_view key) { return ActionExecutionResult::failed(windowOutcomeText(key)); }

// Submitted counts as success too: the request was handed over, although its effect has not been
// seen yet.
bool isSuccess(const ActionExecutionResult& r) {
    return std::holds_alternative<ActionExecutionResult::Completed>(r.value) ||
           std::holds_alternative<ActionExecutionResult::Submitted>(r.value);
}

// The state of the target when the control still allows the action.
std::optional<OwnWindowState> readTarget(WindowID window, const OwnWindowEnvironment& io, WindowMutationControl& control) {
    // Validity is tested on both sides of the read, because the permission to act can lapse while
    // the window is being read.
    if (!control.isStillValid()) return std::nullopt;
    const auto state = io.read(window);
    if (!state) {
        control.recordFailure(failedWith("action.element.changed"));
        return std::nullopt;
    }
    if (!control.isStillValid() || !control.validate(state->pid)) return std::nullopt;
    return state;
}

// run also comes here for a target that reads as closed or not interactive, where the control may
// hold no failure; the general text covers that case.
ActionExecutionResult refusalOrChanged(WindowMutationControl& control) {
    if (const auto failure = control.failure()) return *failure;
    return failedWith("action.element.changed");
}

// Works in two passes. The first checks the whole list before anything closes, so a single window
// that cannot close refuses the action with nothing changed. The second reads each window again
// just before closing it, since closing one may alter the others.
Outcome closeAll(WindowID target, const OwnWindowEnvironment& io, WindowMutationControl& control) {
    const auto windows = io.windows ? io.windows() : std::vector<WindowID>{};
    if (!control.isStillValid()) return {control.refusalOutcome(), {}};
    if (windows.size() > 400) return {failedWith("action.element.unavailable"), {}};
    std::vector<WindowID> candidates;
    for (const auto w : windows) {
        if (std::ranges::find(candidates, w) != candidates.end()) continue;
        if (!control.isStillValid()) return {control.refusalOutcome(), {}};
        const auto state = io.read(w);
        if (!state) {
            control.recordFailure(failedWith("action.element.changed"));
            return {control.refusalOutcome(), {}};
        }
        if (!control.isStillValid() || !control.validate(state->pid)) return {control.refusalOutcome(), {}};
        // Hidden, already closed, non-standard and non-interactive windows are passed over and do
        // not block the action; a window that qualifies but cannot close does.
        if ((state->visible || state->minimized) && !state->closed && state->standard && state->interactive) {
            if (!state->canClose) return {failedWith("action.state_refused"), {}};
            candidates.push_back(w);
        }
    }
    // The target closes first and the others keep their order: A, B, T, C becomes T, A, B, C.
    if (const auto it = std::ranges::find(candidates, target); it != candidates.end() && it != candidates.begin()) {
        std::rotate(candidates.begin(), it, it + 1);
    }
    if (candidates.empty()) return {ActionExecutionResult::completed(), {}};
    int closed = 0;
    // Before the first successful close, a stop is a plain refusal with nothing acted on. After it
    // the result is indeterminate, and the full candidate list is returned, including windows not
    // reached.
    const auto stopped = [&]() -> Outcome {
        if (closed == 0) return {control.refusalOutcome(), {}};
        return {ActionExecutionResult::indeterminate(windowOutcomeText("action.window.stopped_partial")), candidates};
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto w = candidates[i];
        if (!control.isStillValid()) return stopped();
        const auto state = io.read(w);
        if (!state) {
            control.recordFailure(failedWith("action.element.changed"));
            return stopped();
        }
        if (!control.isStillValid()) return stopped();
        if (!control.pid || *control.pid <= 0 || *control.pid != state->pid) {
            control.recordFailure(failedWith("action.element.changed"));
            return stopped();
        }
        // A window that closed since the first pass needs no claim and does not add to the closed
        // count.
        if (state->closed) continue;
        if (!state->canClose || !state->interactive || !state->standard || !(state->visible || state->minimized)) {
            control.recordFailure(failedWith("action.element.changed"));
            return stopped();
        }
        if (!control.claim()) return stopped();
        const auto result = io.close(w);
        if (isSuccess(result)) {
            ++closed;
            // The last window's own result is returned, so a close that is still pending there
            // stays Submitted instead of being reported as completed.
            if (i + 1 == candidates.size()) return {result, candidates};
            if (!control.isStillValid()) return stopped();
            // A pending close ends the run before the next window is touched. With three
            // candidates and the first merely submitted, the other two are not asked to close.
            if (std::holds_alternative<ActionExecutionResult::Submitted>(result.value)) {
                return {ActionExecutionResult::indeterminate(windowOutcomeText("action.window.close_pending")), candidates};
            }
            continue;
        }
        if (!control.isStillValid()) return stopped();
        // A failed first close is returned as it is. Once another window has closed, the failure
        // text is appended to the partial-stop message instead.
        if (closed == 0) return {result, {}};
        return {ActionExecutionResult::indeterminate(windowOutcomeText("action.window.stopped_partial") + " " +
                                                     result.errorMessage().value_or("")),
                candidates};
    }
    // Reached when the last candidate was found closed already and so was skipped.
    return {ActionExecutionResult::completed(), candidates};
}

} // namespace

// A state that already satisfies the action returns completed before the claim, so the claim is
// spent just when something is about to change. Closing and minimizing name the window in actedOn;
// full-screen and frame changes leave it empty and so yield no focus proof.
Outcome run(WindowID window, WindowActionType action, const OwnWindowEnvironment& io, WindowMutationControl& control,
            double padding) {
    using A = WindowActionType;
    if (!control.beginUse()) return {control.refusalOutcome(), {}};
    // A cancelled request is recorded as the failure before the refusal outcome is built from the
    // control.
    if (control.permit) {
        if (const auto cancelled = control.permit->request()->cancellationResult()) {
            control.recordFailure(*cancelled);
            return {control.refusalOutcome(), {}};
        }
    }
    if (!control.isStillValid()) return {control.refusalOutcome(), {}};
    if (action == A::closeAll) return closeAll(window, io, control);

    const auto state = readTarget(window, io, control);
    if (!state || state->closed || !state->interactive) return {refusalOrChanged(control), {}};
    const auto claimThen = [&](const std::function<ActionExecutionResult(WindowID)>& op, bool acted) -> Outcome {
        if (!control.claim()) return {control.refusalOutcome(), {}};
        auto result = op(window);
        return {result, acted ? std::vector{window} : std::vector<WindowID>{}};
    };
    switch (action) {
    case A::closeWindow:
        if (!state->canClose || !(state->visible || state->minimized)) return {failedWith("action.state_refused"), {}};
        return claimThen(io.close, true);
    case A::minimize:
        if (state->minimized) return {ActionExecutionResult::completed(), {}};
        if (!state->canMinimize || !state->visible) return {failedWith("action.state_refused"), {}};
        return claimThen(io.minimize, true);
    case A::toggleFullScreen:
    case A::enterFullScreen:
    case A::exitFullScreen: {
        if (action == A::enterFullScreen && state->fullscreen) return {ActionExecutionResult::completed(), {}};
        if (action == A::exitFullScreen && !state->fullscreen) return {ActionExecutionResult::completed(), {}};
        if (!state->canFullscreen) return {failedWith("action.state_refused"), {}};
        auto outcome = claimThen(io.fullscreen, false);
        // The toggle itself reports no more than a submission. For enter and exit the window is
        // read again, and the result is raised to completed if the wanted state already shows;
        // otherwise the submission stands.
        if (action != A::toggleFullScreen && isSuccess(outcome.result) && control.isStillValid()) {
            if (const auto after = readTarget(window, io, control); after && after->fullscreen == (action == A::enterFullScreen)) {
                outcome.result = ActionExecutionResult::completed();
            }
        }
        return outcome;
    }
    // The remaining actions change the frame and continue below the switch.
    default: break;
    }
    // Padding matters to frame changes alone, so a negative or non-finite value does not stop a
    // close, minimize or full-screen action.
    if (!std::isfinite(padding) || padding < 0) return {failedWith("action.state_refused"), {}};
    const auto target = io.target(window, action, padding);
    if (!control.isStillValid()) return {control.refusalOutcome(), {}};
    if (!target || !isValidWindowFrame(*target) || !isValidWindowFrame(state->frame)) return {failedWith("action.state_refused"), {}};
    // A window already at its target, within a tolerance of 6, is left alone.
    if (framesMatch(state->frame, *target, 6)) return {ActionExecutionResult::completed(), {}};
    if (!control.claim()) return {control.refusalOutcome(), {}};
    return {io.frame(window, *target), {}};
}

// Works from the given frames and screens without touching a window; its one side effect is on
// originalFrames. Snapping and almost-maximize remember a frame there, and restore takes it out
// again.
std::optional<Rect> targetFrame(WindowID window, const Rect& current, WindowActionType action, double padding,
                                const std::vector<Rect>& screens, std::size_t screenIndex, std::map<WindowID, Rect>& originalFrames) {
    using A = WindowActionType;
    if (screens.empty()) return std::nullopt;
    // An index past the end falls back to the last screen: index 5 with two screens gives screen
    // 1. The display moves below refuse such an index instead.
    const Rect visible = screens[std::min(screenIndex, screens.size() - 1)];
    if (const auto zone = snapZoneFromString(toString(action))) {
        // try_emplace keeps the first remembered frame. After a snap to one zone and then another,
        // restore returns to the frame from before the first snap.
        originalFrames.try_emplace(window, current);
        return targetRect(*zone, visible, padding);
    }
    switch (action) {
    case A::almostMaximize:
        originalFrames.try_emplace(window, current);
        return WindowManager::almostMaximizeFrame(visible, padding);
    case A::restore:
        if (const auto it = originalFrames.find(window); it != originalFrames.end()) {
            const Rect frame = it->second;
            // The remembered frame is used once, so the next snap can record a new one and a
            // second restore in a row takes the fallback.
            originalFrames.erase(it);
            return frame;
        }
        // The same fallback as other applications' windows.
        return WindowManager::restoreFallbackFrame(visible);
    case A::nextDisplay:
    case A::prevDisplay: {
        if (screens.size() < 2 || screenIndex >= screens.size()) return std::nullopt;
        const std::size_t n = screens.size();
        // Both directions wrap around. With three screens, prevDisplay from index 0 gives (0 + 3 -
        // 1) % 3 = 2; adding n first keeps the unsigned subtraction from going below zero.
        const std::size_t next = action == A::nextDisplay ? (screenIndex + 1) % n : (screenIndex + n - 1) % n;
        // A current screen without area offers nothing to map from, so the whole next screen
        // becomes the target.
        if (visible.size.width > 0 && visible.size.height > 0) return WindowManager::mapFrameToDisplay(current, visible, screens[next]);
        return screens[next];
    }
    default: return std::nullopt;
    }
}

// One zero id voids the proof for the whole list, because the evidence would then name a window
// that cannot be identified.
WindowFocusProof proof(WindowActionType action, platform::ProcessID pid, const std::vector<WindowID>& actedOn) {
    if (actedOn.empty() || std::ranges::any_of(actedOn, [](WindowID id) { return id == 0; })) return WindowFocusProof::none();
    switch (action) {
    case WindowActionType::closeWindow: return WindowFocusProof::closed(pid, {actedOn.begin(), actedOn.end()}, false);
    case WindowActionType::closeAll: return WindowFocusProof::closed(pid, {actedOn.begin(), actedOn.end()}, true);
    case WindowActionType::minimize: return WindowFocusProof::minimized(pid, actedOn.front());
    default: return WindowFocusProof::none();
    }
}

std::optional<WindowID> windowNumberBelowOwnOverlays(const std::vector<WindowID>& frontToBack, const std::set<WindowID>& overlays) {
    int skipped = 0;
    for (const WindowID id : frontToBack) {
        if (id == 0) return std::nullopt;
        if (!overlays.contains(id)) return id;
        // Seven overlays may lie above the answer; the eighth ends the search without one.
        if (++skipped >= 8) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<WindowID> ownWindowAtPoint(const std::vector<WindowID>& candidates, const std::vector<WindowID>& frontToBack,
                                         const std::set<WindowID>& overlays) {
    if (candidates.empty()) return std::nullopt;
    const auto top = windowNumberBelowOwnOverlays(frontToBack, overlays);
    if (!top) return std::nullopt;
    // A foremost window outside the candidates gives no result, rather than a candidate lying
    // beneath it.
    if (std::ranges::find(candidates, *top) == candidates.end()) return std::nullopt;
    return top;
}

// Allocated once and not destroyed, so it stays usable during program exit. It has no lock;
// execute reaches it after its main-thread check.
std::map<WindowID, Rect>& originalFrames() {
    static auto* frames = new std::map<WindowID, Rect>();
    return *frames;
}

NativeOwnWindowOutcome execute(WindowID window, WindowActionType action, double padding, WindowMutationControl& control,
                               const std::shared_ptr<const OwnWindowPlatform>& platform, platform::ProcessID pid,
                               const std::function<OwnWindowScreens(const Rect&)>& screensFor) {
    // The early failure still carries a callable snapshot and cleanup, so the caller can invoke
    // both without testing them.
    if (!platform::MainLoop::isMainThread() || !platform) {
        return {failedWith("action.element.unavailable"), WindowFocusProof::none(),
                [] { return WindowFocusSnapshot::unavailable(); }, [] {}};
    }
    const OwnWindowPlatform& p = *platform;
    const std::vector<WindowID> captured = p.windows ? p.windows() : std::vector<WindowID>{};
    // The windows this execution may act on: the list as it began, and the target.
    auto retained = std::make_shared<std::vector<WindowID>>();
    for (const WindowID w : captured) {
        if (std::ranges::find(*retained, w) == retained->end()) retained->push_back(w);
    }
    if (std::ranges::find(*retained, window) == retained->end()) retained->push_back(window);
    const auto isRetained = [retained](WindowID w) { return std::ranges::find(*retained, w) != retained->end(); };
    // Observation has to begin before run, or a close announced during the action would go
    // unrecorded.
    const auto ledger = OwnWindowCloseLedger::start(p.observeWillClose);

    OwnWindowEnvironment io;
    // run sees the list as captured above, so a window opened during the action is not added to
    // the ones closeAll closes.
    io.windows = [captured] { return captured; };
    // The closed flag comes from the ledger and replaces whatever the platform put there. These
    // callbacks borrow the platform by reference, which holds because run finishes before execute
    // returns.
    io.read = [&p, ledger, isRetained](WindowID w) -> std::optional<OwnWindowState> {
        if (!isRetained(w) || !p.read) return std::nullopt;
        auto state = p.read(w);
        if (state) state->closed = ledger->contains(w);
        return state;
    };
    io.target = [&p, isRetained, &screensFor](WindowID w, WindowActionType a, double pad) -> std::optional<Rect> {
        if (!isRetained(w) || !p.read) return std::nullopt;
        const auto state = p.read(w);
        if (!state) return std::nullopt;
        const auto screens = screensFor ? screensFor(state->frame) : OwnWindowScreens{};
        if (screens.visibleFrames.empty()) return std::nullopt;
        // Without a known screen for the window, the first one is used.
        return targetFrame(w, state->frame, a, pad, screens.visibleFrames, screens.windowScreen.value_or(0), originalFrames());
    };
    io.frame = [&p](WindowID w, const Rect& target) {
        if (!isValidWindowFrame(target)) return failedWith("action.state_refused");
        const auto before = p.read ? p.read(w) : std::nullopt;
        if (before && framesMatch(before->frame, target, 6)) return ActionExecutionResult::completed();
        if (p.setFrame) p.setFrame(w, target);
        // A window may refuse a size (its minimum, the screen): only what it took counts.
        const auto after = p.read ? p.read(w) : std::nullopt;
        if (after && framesMatch(after->frame, target, 6)) return ActionExecutionResult::completed();
        return ActionExecutionResult::failed(std::string(frameNotAcceptedMessage));
    };
    io.close = [&p, ledger](WindowID w) {
        const bool before = ledger->contains(w);
        if (p.performClose) p.performClose(w);
        // Completed requires the will-close announcement to arrive during this very call. A window
        // that stops to ask about saving has announced nothing yet and is reported as submitted.
        return !before && ledger->contains(w) ? ActionExecutionResult::completed() : ActionExecutionResult::submitted();
    };
    io.minimize = [&p](WindowID w) {
        if (p.miniaturize) p.miniaturize(w);
        const auto after = p.read ? p.read(w) : std::nullopt;
        // A window not yet shown as minimized is reported as submitted, not failed.
        return after && after->minimized ? ActionExecutionResult::completed() : ActionExecutionResult::submitted();
    };
    io.fullscreen = [&p](WindowID w) {
        if (p.toggleFullScreen) p.toggleFullScreen(w);
        return ActionExecutionResult::submitted();
    };

    auto outcome = run(window, action, io, control, padding);
    NativeOwnWindowOutcome result;
    result.result = std::move(outcome.result);
    result.proof = proof(action, pid, outcome.actedOn);
    // Runs after execute has returned, so it shares ownership of the platform, the window list and
    // the ledger instead of borrowing them.
    result.snapshot = [platform, retained, ledger, pid] {
        std::vector<WindowID> seen;
        std::vector<WindowFocusSurface> surfaces;
        const auto add = [&](WindowID w) {
            if (w == 0 || std::ranges::find(seen, w) != seen.end()) return;
            seen.push_back(w);
            // A window that announced its close is left out even if the platform can still read
            // it.
            if (ledger->contains(w)) return;
            const auto state = platform->read ? platform->read(w) : std::nullopt;
            if (!state) return; // gone
            surfaces.push_back({.id = w,
                                .pid = pid,
                                .visible = state->visible && !state->minimized && state->interactive,
                                .standard = state->standard && state->canClose,
                                .frame = {}});
        };
        // The retained windows come first, then those listed at the time of the call, so a window
        // opened since the action started is included as well.
        for (const WindowID w : *retained) add(w);
        if (platform->windows) {
            for (const WindowID w : platform->windows()) add(w);
        }
        return WindowFocusSnapshot::of(std::move(surfaces));
    };
    // Stopping ends the observation but keeps the recorded closes, so a snapshot taken later still
    // leaves those windows out.
    result.cleanup = [ledger] { ledger->stop(); };
    return result;
}

namespace {
// The mutex guards the pointer, not the platform's callbacks. A caller of livePlatform holds its
// own shared reference, so installing another platform does not destroy the one in use.
struct LiveSlot {
    std::mutex mutex;
    std::shared_ptr<const OwnWindowPlatform> platform;
};
LiveSlot& liveSlot() {
    static auto* slot = new LiveSlot();
    return *slot;
}
} // namespace

void installLive(OwnWindowPlatform platform) {
    auto installed = std::make_shared<const OwnWindowPlatform>(std::move(platform));
    auto& slot = liveSlot();
    std::lock_guard guard(slot.mutex);
    slot.platform = std::move(installed);
}

std::shared_ptr<const OwnWindowPlatform> livePlatform() {
    auto& slot = liveSlot();
    std::lock_guard guard(slot.mutex);
    return slot.platform;
}

// The callback runs after the slot's lock has been released, so it may call livePlatform itself
// without deadlock.
std::optional<WindowID> liveTarget(std::optional<platform::Point> point) {
    const auto platform = livePlatform();
    return platform && platform->targetAt ? platform->targetAt(point) : std::nullopt;
}

NativeOwnWindowOutcome executeLive(WindowID window, WindowActionType action, double padding, WindowMutationControl& control,
                                   const std::function<OwnWindowScreens(const Rect&)>& screensFor) {
    const auto services = platform::services();
    // Without a workspace service the pid is 0, and that value goes into the proof and the
    // snapshot's surfaces.
    const platform::ProcessID pid = services && services->workspace ? services->workspace->currentProcessID() : 0;
    return execute(window, action, padding, control, livePlatform(), pid, screensFor);
}

} // namespace morvane::OwnWindowOperations
