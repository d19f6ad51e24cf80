// Window anywhere: the press that finds the window and starts a move or resize session, the
// drags that request new frames from the window-drag worker, and the release, cancellation and
// Escape abort.
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "MorvaneCore/EventTap/AnywhereFrameRules.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/EventTap/TapPressRules.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"
#include "Platform/Host/Clock.hpp"

#include <cmath>

namespace morvane {

namespace {

namespace A = AnywhereFrameRules;
namespace EventField = platform::EventField;
using platform::InputEvent;

// Display throttling reads this clock, while double-click times and button claims use io_.now().
// The two may not share a zero point, so don't subtract one from the other.
double uptime() { return platform::clock().uptime(); }

// The frame is grown by pressFrameMargin, so a press just outside the window's edge still counts
// as a press on it. An invalid frame holds no press.
bool holdsPress(const platform::Rect& frame, platform::Point p) {
    return isValidWindowFrame(frame) && frame.grown(A::pressFrameMargin).contains(p);
}

// The result borrows the string's storage, so the argument must be a named optional that outlives
// the call using the view. A temporary would leave it dangling.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    return s ? std::optional<std::string_view>(*s) : std::nullopt;
}

using TapPressRules::isInputMethod;

// The flags a drag carries on into the snap preview: the session's modifier is not a snap option.
platform::EventFlags withoutModifier(platform::EventFlags flags, WindowDragModifier modifier) {
    // Only the bits the modifier requires are cleared. With a Command modifier, Command+Shift
    // leaves Shift for the snap code to read.
    return flags & ~modifier.requiredCGFlags();
}

} // namespace

// An unset or empty visibleDisplayFrames falls back to the snap layout's frames. With neither
// source the list is empty, so callers must accept having no displays.
std::vector<platform::Rect> EventTapManager::anywhereDisplayFrames() {
    auto frames = io_.visibleDisplayFrames ? io_.visibleDisplayFrames() : std::vector<platform::Rect>{};
    if (frames.empty() && io_.snapLayout) frames = io_.snapLayout().frames;
    return frames;
}

// ---- The press ------------------------------------------------------------------------------------

std::optional<EventTapManager::AnywhereTarget> EventTapManager::anywhereTarget(platform::Point point, const AppConfig& config) {
    // The window is sought in two stages: first through the delivery controller's captured target,
    // then through the window list. An excluded app, shell chrome or an input method ends the
    // search with nullopt, while a missing window or a frame that doesn't hold the press moves on
    // to the second stage.
    const auto front = io_.frontBundle ? io_.frontBundle() : std::nullopt;
    // Both the front app and the app at the point must allow the feature, so an excluded app in
    // front also blocks grabbing another app's window behind it.
    if (exclusionPolicy(front, nullptr, config).disables(AppExclusionFeature::windowAndTrackpad) ||
        exclusionPolicyAt(point, config).disables(AppExclusionFeature::windowAndTrackpad)) {
        return std::nullopt;
    }
    // An unknown hovered process is no refusal. The bundles of the captured target or of the
    // window's owner are tested again below.
    if (io_.hoveredProcessAt) {
        if (const auto hovered = io_.hoveredProcessAt(point)) {
            if (SystemShellChrome::isSystemShellChrome(hovered->bundleId) || isInputMethod(hovered->bundleId, hovered->processName)) {
                return std::nullopt;
            }
        }
    }

    if (auto target = delivery_->capture(point)) {
        if (SystemShellChrome::isSystemShellChrome(target->hoveredBundle) || SystemShellChrome::isSystemShellChrome(target->bundle) ||
            isInputMethod(target->hoveredBundle, std::nullopt)) {
            return std::nullopt;
        }
        // The policy is asked again for the captured target itself, whose bundle can differ from
        // both the front app and the app found at the point.
        if (exclusionPolicy(target->bundle, &*target, config).disables(AppExclusionFeature::windowAndTrackpad)) return std::nullopt;
        std::optional<std::uint32_t> window = target->window;
        std::optional<EventTapWindowAt> initial;
        // This lookup runs at most once per press: the first use may need the window's ID, the
        // second its frame, and a found window is kept for both.
        const auto initialAt = [&] {
            if (!initial && io_.initialWindowAt) initial = io_.initialWindowAt(point);
            return initial;
        };
        if (!window) {
            if (auto w = initialAt()) window = w->id;
        }
        if (window) {
            // The live frame comes first because every later move or resize is computed from this
            // one, and a stale frame would make the window jump at the first drag. The first
            // source with a frame wins: if that frame doesn't hold the press, the others aren't
            // tried and the window list decides.
            std::optional<platform::Rect> frame = io_.liveSingleWindowFrame ? io_.liveSingleWindowFrame(*window) : std::nullopt;
            if (!frame) frame = target->frame;
            if (!frame && io_.windowFrame) frame = io_.windowFrame(*window);
            if (!frame) {
                if (auto w = initialAt()) frame = w->frame;
            }
            if (frame && holdsPress(*frame, point)) {
                // The process ID is read here, before the target is moved into the result below.
                // The window's owner is preferred, then the hovered process, then the front one.
                const std::int32_t pid = target->owner ? target->owner->pid : target->hoveredPID.value_or(target->front.pid);
                target->frame = *frame;
                return AnywhereTarget{std::move(*target), *window, pid, *frame};
            }
        }
    }

    // Fallback: the topmost standard window under the point, as the window list sees it.
    const auto top = io_.liveTopStandardWindowAt ? io_.liveTopStandardWindowAt(point) : std::nullopt;
    if (!top || !holdsPress(top->frame, point)) return std::nullopt;
    std::optional<CachedProcessSnapshot> snapshot;
    std::optional<std::string> identifier;
    // A test process skips the process lookup, so the identifier stays empty and the chrome, input
    // method and exclusion tests of this stage don't run.
    if (!RuntimeStorage::isTestProcess()) {
        snapshot = processSnapshot(top->pid);
        if (snapshot) {
            // A process without a bundle identifier is known by its executable name, then by its
            // localized name. The chosen name serves the tests below and also becomes the target's
            // bundle.
            identifier = snapshot->bundleIdentifier ? snapshot->bundleIdentifier
                         : snapshot->executableName ? snapshot->executableName
                                                    : snapshot->localizedName;
            if (SystemShellChrome::isSystemShellChrome(identifier) || isInputMethod(identifier, snapshot->localizedName)) return std::nullopt;
            const auto policy = config.general.exclusionPolicy(view(identifier), view(snapshot->localizedName), view(snapshot->executableName));
            if (policy && policy->disables(AppExclusionFeature::windowAndTrackpad)) return std::nullopt;
        }
    }
    // Without a usable launch time the owner gets the current uptime, raised to at least 1.0: an
    // uptime of 0.4 gives 1.0, and 500 stays 500.
    FocusRecoveryProcess owner{top->pid, std::max(1.0, uptime())};
    // The snapshot replaces that stand-by owner only if its process still runs and its launch time
    // is finite and above zero, which also rules out NaN.
    if (snapshot && snapshot->pid >= 1 && snapshot->launchTimeInterval && std::isfinite(*snapshot->launchTimeInterval) &&
        *snapshot->launchTimeInterval > 0 && !snapshot->isTerminated) {
        owner = {snapshot->pid, *snapshot->launchTimeInterval};
    }
    InputDeliveryTarget target;
    // An invalid or absent frontmost process is replaced by the window's owner, so the front field
    // is filled in either case.
    const auto frontmost = FocusRecoveryProcess::frontmost();
    target.front = (frontmost && frontmost->isValid()) ? *frontmost : owner;
    target.bundle = identifier ? identifier : front;
    target.point = point;
    target.window = top->id;
    target.owner = owner;
    target.frame = top->frame;
    target.hoveredBundle = identifier;
    target.hoveredPID = top->pid;
    target.ownerCanActivate = true;
    // This target is built by hand rather than captured, so both callbacks are constants: it
    // reports itself current for its whole life and never permits a vacancy report.
    target.current = [] { return true; };
    target.mayReportVacancy = [] { return false; };
    return AnywhereTarget{std::move(target), top->id, top->pid, top->frame};
}

std::optional<TapDecision> EventTapManager::startAnywhereResize(InputEvent& event, const AppConfig& config, bool usingShiftLeft,
                                                                std::uint32_t button) {
    // Another client has the press already: no window can follow the drags it gets.
    if (event.isUnswallowable()) return std::nullopt;
    // Until a window is found, this method leaves the gesture state and the button claim alone, so
    // nullopt lets the caller treat the press as an ordinary one.
    const platform::Point location = event.location;
    auto found = anywhereTarget(location, config);
    if (!found) return std::nullopt;
    cancelPassiveInspections();
    gesture_.passiveClickStartPoint.reset();
    gesture_.passiveClickHasMoved = false;

    // The anchor is fixed from the press point and the starting frame. It isn't chosen again
    // during the drag, so the resize keeps its direction even if the pointer crosses the window.
    // It must be computed before the found target is moved away.
    const auto anchor = WindowAnywhereGeometry::resizeAnchor(location, found->frame);
    beginAnywhereSession(event, config, std::move(*found), button, AnywhereSessionMode::resizeTier2Worker(anchor, usingShiftLeft));
    return TapDecision::swallow;
}

void EventTapManager::beginAnywhereSession(const InputEvent& event, const AppConfig& config, AnywhereTarget found, std::uint32_t button,
                                           AnywhereSessionMode mode) {
    AnywhereWindowSession session;
    session.sessionID = UUID::random();
    session.button = button;
    session.modifier = config.general.anywhereWindowDragModifier;
    session.originalFlags = event.flags;
    // All three cursors begin at the press, so the first drag already has a valid previous
    // position. startCursor then stays put as the origin for measuring travel.
    session.startCursor = session.previousDragCursor = session.lastCursor = event.location;
    session.target = std::move(found.target);
    session.windowID = found.window;
    session.pid = found.pid;
    // initialFrame stays unchanged for the whole session as the base of each new frame and the
    // frame an abort restores. Drags change only latestTargetFrame.
    session.initialFrame = session.latestTargetFrame = found.frame;
    session.mode = mode;
    session.startedAt = io_.now();
    // Starting the indicator's timer at the press holds back the first resize indicator until a
    // full resizeIndicatorInterval has passed.
    session.startedUptime = session.lastHUDDispatchUptime = uptime();
    setAnywhereSession(std::move(session));
    // The engine owns the button: its drags and release belong to the session.
    mouseOwnership_.claim(button, false, io_.now());
}

std::optional<TapDecision> EventTapManager::startAnywhereMove(InputEvent& event, const AppConfig& config) {
    auto& g = gesture_;
    const auto& general = config.general;
    if (event.isUnswallowable()) return std::nullopt;
    const platform::Point location = event.location;
    auto found = anywhereTarget(location, config);
    if (!found) return std::nullopt;
    cancelPassiveInspections();
    g.passiveClickStartPoint.reset();
    g.passiveClickHasMoved = false;
    const double now = io_.now();
    // A click state of 2 or more makes a double click at once. Otherwise the last stationary click
    // must be near enough in both time and distance. Either way it must have been on this same
    // window.
    const std::int64_t clickState = event.integerField(EventField::mouseEventClickState);

    // A double click with the modifier maximizes the window, or restores a maximized one.
    if (general.enableAnywhereDoubleClickMaximize && g.lastAnywhereStationaryClickWindowID == found->window &&
        (clickState >= 2 || (now - g.lastAnywhereStationaryClickTime <= A::doubleClickInterval &&
                             platform::distance(g.lastAnywhereStationaryClickPoint, location) <= A::doubleClickDistance))) {
        // The remembered click is used up here. A third quick click finds no window ID and so
        // starts a move session, even with a click state of 3.
        g.lastAnywhereStationaryClickWindowID.reset();
        g.lastAnywhereStationaryClickTime = -100;
        const auto displays = anywhereDisplayFrames();
        const double gap = A::clampedSnapGap(general.windowSnapGap);
        const auto action = WindowAnywhereGeometry::occupiesMaximizedFrame(found->frame, displays, gap, 16) ? WindowActionType::restore
                                                                                        : WindowActionType::maximize;
        // The closure keeps its own copy of the config callback and reads the settings when it is
        // run, so switching either option off in the meantime makes it return false.
        delivery_->submit(InputDeliveryPayload::action(ActionModel::window(action), {}, {location}), found->target,
                          [config = io_.config] {
                              const auto current = config();
                              return current->general.enableAnywhereWindowDrag && current->general.enableAnywhereDoubleClickMaximize;
                          });
        // No session is created on this path to take the rest of the press, so the claim passes
        // true, where beginAnywhereSession passes false.
        mouseOwnership_.claim(0, true, io_.now());
        return TapDecision::swallow;
    }

    // Snap state left from an earlier drag is dropped before the session starts, so this release
    // can't commit an old zone.
    setSnapRevision(newRevision());
    clearPendingSnap();
    g.dragResized = false;
    g.isWindowDragActive = false;
    // These copies must be taken before the found target is moved into the session below. With
    // snapping off the fields are emptied, so they can't name the window of an earlier drag.
    if (general.enableWindowSnapping) {
        g.dragTarget = found->target;
        g.initialDraggedWindowID = found->window;
        g.initialDraggedWindowFrame = found->frame;
    } else {
        g.dragTarget.reset();
        g.initialDraggedWindowID.reset();
        g.initialDraggedWindowFrame.reset();
    }

    // The session starts as pending: no frame is requested until the pointer travels the slop. The
    // press's flags are kept in the mode so that a release before then can give the click back.
    beginAnywhereSession(event, config, std::move(*found), 0, AnywhereSessionMode::movePendingDrag(event.flags));
    return TapDecision::swallow;
}

// ---- The session ----------------------------------------------------------------------------------

TapDecision EventTapManager::dragAnywhereSession(InputEvent& event) {
    auto& g = gesture_;
    if (!g.anywhereSession) return TapDecision::pass;
    auto& s = *g.anywhereSession;
    const platform::Point p = event.location;
    const double d = platform::distance(s.startCursor, p);
    // The flag is never lowered again, so a pointer that goes out and returns to its start still
    // ends as a drag. Forgetting the stationary click keeps the next press from pairing with one
    // made before the drag.
    if (d >= A::slop) {
        s.hasMovedPastSlop = true;
        g.lastAnywhereStationaryClickWindowID.reset();
    }
    s.previousDragCursor = s.lastCursor;
    s.lastCursor = p;
    const double now = uptime();
    const auto displays = anywhereDisplayFrames();

    // The event that crosses the slop switches the mode and carries on, so it already requests a
    // frame itself.
    if (std::holds_alternative<AnywhereSessionMode::MovePendingDrag>(s.mode.value)) {
        if (d < A::slop) return TapDecision::swallow;
        s.mode = AnywhereSessionMode::moveTier2Worker();
    }
    // A resize has no pending mode, so this flag alone keeps small jitters from changing the
    // window's size.
    if (!s.hasMovedPastSlop) return TapDecision::swallow;

    const auto request = [&s](platform::Rect frame, WindowDragWorker::OperationKind kind, bool final) {
        return WindowDragWorker::FrameRequest{s.sessionID, s.windowID, s.pid, s.initialFrame, frame, kind, final};
    };
    if (std::holds_alternative<AnywhereSessionMode::MoveTier2Worker>(s.mode.value)) {
        const auto frame = A::movedFrame(s.initialFrame, s.startCursor, p, displays);
        // The frame is stored as well as submitted because the release sends this stored frame as
        // the final one.
        s.latestTargetFrame = frame;
        if (io_.submitAnywhereWindowFrame) io_.submitAnywhereWindowFrame(request(frame, WindowDragWorker::OperationKind::move, false));
        if (io_.config()->general.enableWindowSnapping && d >= A::snapPreviewDistance) {
            g.isWindowDragActive = true;
            updateSnapPreview(p, withoutModifier(event.flags, s.modifier));
        }
    } else if (const auto* resize = std::get_if<AnywhereSessionMode::ResizeTier2Worker>(&s.mode.value)) {
        // The offset is the total travel since the press, applied to the initial frame. Starting
        // at x 100, drags to 130 and 150 give 30 and then 50, so skipped events cause no drift.
        const auto frame = WindowAnywhereGeometry::computeResizedFrame(s.initialFrame, resize->anchor,
                                                                       {p.x - s.startCursor.x, p.y - s.startCursor.y},
                                                                       WindowAnywhereGeometry::defaultMinimumSize, displays);
        s.latestTargetFrame = frame;
        // Only the indicator is throttled; a frame is still requested for each drag. Recording
        // that it was presented tells the release or cancellation to dismiss it.
        if (io_.config()->general.showAnywhereResizeIndicator && now - s.lastHUDDispatchUptime >= A::resizeIndicatorInterval) {
            s.lastHUDDispatchUptime = now;
            s.didPresentResizeIndicator = true;
            // The anchor is copied because the resize pointer refers into the session, which may
            // have ended by the time the main thread runs the closure.
            const auto anchor = resize->anchor;
            performGuardedOnMain([frame, anchor](EventTapManager& self) {
                self.notifyDelegate([frame, anchor](EventTapDelegate& d) { d.windowResizePreviewRequested(frame, anchor); });
            });
        }
        if (io_.submitAnywhereWindowFrame) io_.submitAnywhereWindowFrame(request(frame, WindowDragWorker::OperationKind::resize, false));
    }
    return TapDecision::swallow;
}

TapDecision EventTapManager::endAnywhereSession(InputEvent& event) {
    auto& g = gesture_;
    if (!g.anywhereSession) return TapDecision::pass;
    // The session is moved to a local and the member is cleared first, so the callbacks below run
    // with the session already over while its data stays readable.
    const AnywhereWindowSession s = std::move(*g.anywhereSession);
    setAnywhereSession(std::nullopt);
    const platform::Point p = event.location;

    // Only a motionless press of button 0 in a move session can be the first half of a double
    // click. Any other ending forgets the earlier one.
    if (!s.hasMovedPastSlop && s.button == 0 && !s.mode.isResize()) {
        g.lastAnywhereStationaryClickTime = io_.now();
        g.lastAnywhereStationaryClickPoint = s.startCursor;
        g.lastAnywhereStationaryClickWindowID = s.windowID;
    } else {
        g.lastAnywhereStationaryClickWindowID.reset();
    }
    const auto finish = [&] {
        if (io_.finishAnywhereWindowSession) io_.finishAnywhereWindowSession(s.sessionID);
    };
    // The final request repeats the frame of the last drag. The release point itself doesn't alter
    // it.
    const auto submit = [&](WindowDragWorker::OperationKind kind) {
        if (io_.submitAnywhereWindowFrame) {
            io_.submitAnywhereWindowFrame({s.sessionID, s.windowID, s.pid, s.initialFrame, s.latestTargetFrame, kind, true});
        }
    };
    const auto refresh = [&] {
        if (io_.refreshWindowSnapshot) io_.refreshWindowSnapshot(p);
    };

    if (const auto* pending = std::get_if<AnywhereSessionMode::MovePendingDrag>(&s.mode.value)) {
        // The press never travelled the slop: it was a modifier click, so the click is given back.
        resetWindowDragTracking();
        finish();
        // The flags come from the press, so the click keeps its modifier even if the key was let
        // go before the button.
        if (io_.postSyntheticCommandClick) io_.postSyntheticCommandClick(s.startCursor, pending->originalFlags);
        refresh();
    } else if (std::holds_alternative<AnywhereSessionMode::MoveTier2Worker>(s.mode.value)) {
        // A session is in this mode only after travelling the slop, so it always ends with a frame.
        if (!pendingSnapZone()) {
            // The final frame must be submitted before the session ID is finished.
            submit(WindowDragWorker::OperationKind::move);
            finish();
        } else {
            // With a snap zone pending no final move frame is sent, since the snap sets the
            // window's place. The drag tracking is reset only after the commit.
            finish();
            commitSnap(p);
        }
        resetWindowDragTracking();
        refresh();
    } else {
        if (s.hasMovedPastSlop) {
            submit(WindowDragWorker::OperationKind::resize);
        } else if (io_.postSyntheticModifiedClick) {
            // Button 1 is given back as 1 and any other button as 0.
            io_.postSyntheticModifiedClick(s.button == 1 ? 1 : 0, s.startCursor, s.originalFlags);
        }
        finish();
        if (s.didPresentResizeIndicator) {
            performGuardedOnMain([](EventTapManager& self) {
                self.notifyDelegate([](EventTapDelegate& d) { d.windowResizePreviewDismissed(); });
            });
        }
        refresh();
    }
    return TapDecision::swallow;
}

// Cancelling requests neither a restored frame nor a synthetic click, so the window is left with
// the last frame requested. abortAnywhereSession is the one that puts it back.
void EventTapManager::cancelAnywhereSession() {
    auto& g = gesture_;
    if (!g.anywhereSession) return;
    const AnywhereWindowSession s = std::move(*g.anywhereSession);
    setAnywhereSession(std::nullopt);
    if (io_.finishAnywhereWindowSession) io_.finishAnywhereWindowSession(s.sessionID);
    if (s.didPresentResizeIndicator) {
        performGuardedOnMain([](EventTapManager& self) {
            self.notifyDelegate([](EventTapDelegate& d) { d.windowResizePreviewDismissed(); });
        });
    }
    if (io_.refreshWindowSnapshot) io_.refreshWindowSnapshot(s.lastCursor);
}

void EventTapManager::abortAnywhereSession() {
    auto& g = gesture_;
    if (!g.anywhereSession) return;
    const AnywhereWindowSession s = std::move(*g.anywhereSession);
    setAnywhereSession(std::nullopt);
    g.lastAnywhereStationaryClickWindowID.reset();
    // The button may still be down with no session left to take its drags and release, so it is
    // claimed again here, with true.
    mouseOwnership_.claim(s.button, true, io_.now());
    if (pendingSnapZone()) {
        clearPendingSnap();
        dismissSnapPreview();
    }
    resetWindowDragTracking();
    if (io_.submitAnywhereWindowFrame) {
        // The initial frame is sent as both base and target, which undoes the whole drag. It goes
        // out even if the pointer never moved, and before the session is finished.
        io_.submitAnywhereWindowFrame(
            {s.sessionID, s.windowID, s.pid, s.initialFrame, s.initialFrame, WindowDragWorker::OperationKind::restoreExact, true});
    }
    if (io_.finishAnywhereWindowSession) io_.finishAnywhereWindowSession(s.sessionID);
    // Aborting a resize sends the dismissal even if no indicator was shown, so the delegate must
    // accept one without a preceding preview.
    if (s.mode.isResize() || s.didPresentResizeIndicator) {
        performGuardedOnMain([](EventTapManager& self) {
            self.notifyDelegate([](EventTapDelegate& d) { d.windowResizePreviewDismissed(); });
        });
    }
    if (io_.refreshWindowSnapshot) io_.refreshWindowSnapshot(s.lastCursor);
}

} // namespace morvane
