/*
 * Decides, for each input event the tap receives, whether it passes to the application or is
 * swallowed, and hands it to the gesture, window switcher, pointer, scroll or key handling. The
 * dispatcher is a chain of early returns, so order matters: own events leave first, then recovery,
 * feedback and button ownership are settled, and only then can a session or a feature see the
 * event. One configuration snapshot, kept in a member, serves these steps and the exclusion
 * lookups, whose cached answers hold only while that same snapshot is current. Scroll and pointer
 * handling share the id of the window being smoothly scrolled, which lets a pointer move stop a
 * scroll that the wheel started.
 */
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/MousePointerManager.hpp"
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "MorvaneCore/Input/SideButtonManager.hpp"

#include <cmath>
#include <limits>

namespace morvane {

namespace {

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;

bool isDownType(InputEventType type) {
    return type == InputEventType::leftMouseDown || type == InputEventType::rightMouseDown || type == InputEventType::otherMouseDown;
}

bool isUpType(InputEventType type) {
    return type == InputEventType::leftMouseUp || type == InputEventType::rightMouseUp || type == InputEventType::otherMouseUp;
}

// Drags count as button events here, unlike in the press and release tests above, so a tagged drag
// must also be known to the post ledger before it is taken for our own.
bool isButtonType(InputEventType type) {
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::leftMouseUp:
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDown:
    case InputEventType::rightMouseUp:
    case InputEventType::rightMouseDragged:
    case InputEventType::otherMouseDown:
    case InputEventType::otherMouseUp:
    case InputEventType::otherMouseDragged: return true;
    default: return false;
    }
}

// Finite, and representable as a single-precision coordinate.
bool isUsableCoordinate(double value) {
    // The range test matters as well as the finite test: 1e39 is a finite double but exceeds the
    // largest float, about 3.4e38, so it is refused. NaN and the infinities fail the first test.
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

} // namespace

// Prefers the hardware state and falls back to the general check when no hardware check is set.
// The result is a reference into io_, not a copy, and may be an empty function if neither is set.
const std::function<bool(std::uint32_t)>& EventTapManager::buttonPressedCheck() const {
    return io_.isHardwareButtonPressed ? io_.isHardwareButtonPressed : io_.isButtonPressed;
}

bool EventTapManager::isOwnEvent(InputEventType type, const InputEvent& event) const {
    // The tag alone can be written by any process: the event must also come from this process,
    // and a mouse button event must be one we posted (the backend's post ledger knows it).
    if (event.sourceUserData() != syntheticEventTag) return false;
    // While our own process id is not known (zero or less), no event counts as ours, whatever tag
    // it carries.
    if (feedbackGuard_.ownPID <= 0 || event.sourcePid() != feedbackGuard_.ownPID) return false;
    // Without a ledger, the tag and the process id decide for button events too, as they do for
    // moves, scrolls and keys.
    if (isButtonType(type) && io_.isOwnPostedEvent) return io_.isOwnPostedEvent(event);
    return true;
}

// Answers from a cache keyed by the configuration snapshot and the front process id, so the bundle
// lookup runs only when one of them changes. Having no policy is a cached answer too.
std::optional<AppExclusionPolicy> EventTapManager::frontExclusionPolicy() {
    const std::shared_ptr<const AppConfig>& config = dispatchConfig_;
    if (!config) return std::nullopt;
    const std::int32_t pid = io_.frontPID ? io_.frontPID() : 0;
    // The snapshots are compared by address, not by content: a new snapshot with equal settings
    // still refreshes the answer. Keeping the old pointer in the cache also keeps its address from
    // being reused by a new snapshot.
    if (config != frontPolicyConfig_ || pid != frontPolicyPID_) {
        frontPolicyConfig_ = config;
        frontPolicyPID_ = pid;
        const auto bundle = io_.frontBundle ? io_.frontBundle() : std::nullopt;
        frontPolicy_ = bundle ? config->general.exclusionPolicy(*bundle) : std::nullopt;
    }
    return frontPolicy_;
}

std::optional<AppExclusionPolicy> EventTapManager::pointerExclusionPolicy(const InputEvent& event) {
    const std::shared_ptr<const AppConfig>& config = dispatchConfig_;
    if (!config || !io_.hoveredProcessAt) return std::nullopt;
    const auto& general = config->general;
    // With no ignored applications and the built-in protection off, no hovered process could yield
    // a policy, so the costly window search is skipped.
    if (general.ignoredBundleIdentifiers.empty() && !general.enableBuiltInGameAndCADProtection) return std::nullopt;
    // The window under the pointer keys the answer: while the wheel turns over one window the
    // window list is not searched again.
    const std::int64_t window = event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent);
    // A window field of zero names no window, so it must not match the cache: two such events at
    // different places would otherwise share one answer. They search by position each time.
    if (window > 0 && window == pointerPolicyWindow_ && config == pointerPolicyConfig_) return pointerPolicy_;
    std::optional<AppExclusionPolicy> policy;
    if (const auto hovered = io_.hoveredProcessAt(event.location)) {
        policy = general.exclusionPolicy(hovered->bundleId, hovered->processName, hovered->executableName);
    }
    // Stored even when no process was found, so an empty answer for a known window is not searched
    // for again until the window or the snapshot changes.
    pointerPolicyWindow_ = window;
    pointerPolicyConfig_ = config;
    pointerPolicy_ = policy;
    return policy;
}

std::optional<std::uint32_t> EventTapManager::windowIDUnderPointer(const InputEvent& event) {
    const std::int64_t field = event.integerField(EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent);
    // Only values that fit a 32-bit id are taken. 4294967296, for example, would be cut to 0 by
    // the cast, so it falls through to the lookup by position, as zero and negative values do.
    if (field > 0 && field < (std::int64_t{1} << 32)) return static_cast<std::uint32_t>(field);
    if (io_.initialWindowAt) {
        if (auto window = io_.initialWindowAt(event.location)) return window->id;
    }
    return std::nullopt;
}

// Steps run in order and the first one to decide ends the event. The event may be changed in
// place, so a pass can deliver different contents from those received. needsRecovery is only ever
// raised here, never cleared, so the caller must initialise it.
TapDecision EventTapManager::dispatchEvent(InputEventType type, InputEvent& event, bool& needsRecovery) {
    // 1. Our own synthetic events pass (a scroll during a switcher session is the switcher's).
    if (isOwnEvent(type, event)) {
        // The click's event number and whether it is a release are reported back, so that each
        // half of a posted click can be matched. Numbers below 1 are not reported.
        if ((isDownType(type) || isUpType(type)) && event.integerField(EventField::mouseEventNumber) >= 1 && io_.noteOwnClickLoopback) {
            io_.noteOwnClickLoopback(event.integerField(EventField::mouseEventNumber), isUpType(type));
        }
        if (type == InputEventType::scrollWheel && windowSwitcherGate_.isActive()) return TapDecision::swallow;
        return TapDecision::pass;
    }

    // 2. Keyboard bypass (a shortcut being recorded, for example).
    if ((type == InputEventType::flagsChanged || type == InputEventType::keyDown) && callShouldBypassKeyboardHandling()) {
        return TapDecision::pass;
    }

    // 3. The event's button.
    const std::optional<std::uint32_t> button =
        InputMouseOwnership::button(type, event.integerField(EventField::mouseEventButtonNumber));
    const bool isUp = isUpType(type);

    // 4. While recovering only the ownership is kept.
    if (isRecovering_) {
        if (!button) return TapDecision::pass;
        // The press is recorded before the suppression test, so ownership is already up to date
        // for that test and for the release that follows, even though no feature sees the press.
        if (isDownType(type)) mouseOwnership_.notePress(*button, event.timestamp);
        return mouseOwnership_.consumeSuppressed(*button, isUp, buttonPressedCheck(), io_.now()) ? TapDecision::swallow
                                                                                               : TapDecision::pass;
    }

    // 5. One configuration snapshot for the whole event.
    dispatchConfig_ = io_.config();
    // The reference stays valid because dispatchConfig_ owns the snapshot. The exclusion lookups
    // read the same member, so replacing it midway through an event would mix two configurations.
    const AppConfig& config = *dispatchConfig_;
    const bool active = deliveryActive();
    renewDeclaredGrabsIfStale();

    // 6. Feedback guard.
    const bool switcherOwned = windowSwitcherGate_.isActive() && (type == InputEventType::leftMouseDown ||
                                                                   type == InputEventType::rightMouseDown ||
                                                                   type == InputEventType::otherMouseDown ||
                                                                   type == InputEventType::scrollWheel);
    // Presses and wheel turns during a switcher session skip the guard, so it can neither pass
    // them on nor count them towards a flood. Releases and drags are still judged.
    if (active && !switcherOwned) {
        if (const auto decision = guardFeedback(type, event, button, isUp, needsRecovery)) return *decision;
    }

    // 7. Button bookkeeping.
    if (button) {
        // An event stamped before the button's latest recorded press belongs to an earlier press.
        // Letting it on could end the new press with an old release.
        if (mouseOwnership_.isOlderThanPress(*button, event.timestamp)) return TapDecision::swallow;
        if (isDownType(type)) {
            // Leftovers of the previous press are cancelled before the new one is recorded.
            // Otherwise the coming release would be taken for the end of the old gesture or
            // session.
            if (isTracking_.load() && gesture_.trackingButton == button) cancelGesture("its button was pressed again before its release came");
            if (gesture_.anywhereSession && gesture_.anywhereSession->button == *button) cancelAnywhereSession();
            mouseOwnership_.notePress(*button, event.timestamp);
            if (!active && !mouseOwnership_.hasHeldButtons()) retireConnection();
        }
        if (mouseOwnership_.consumeSuppressed(*button, isUp, buttonPressedCheck(), io_.now())) {
            // Once listening has stopped, the connection is kept only for buttons still held, so
            // it is retired when the last of them is settled.
            if (!active && !mouseOwnership_.hasHeldButtons()) retireConnection();
            return TapDecision::swallow;
        }
    }

    // 8. Listening stopped while the tap still lives for a held button.
    if (!active) {
        if (!button) return TapDecision::pass;
        // Held buttons are marked for suppression and the question from step 7 is asked again,
        // since the marking can change the answer. A button event that is still not suppressed
        // passes to the application.
        mouseOwnership_.suppressHeldButtons(io_.now());
        if (!mouseOwnership_.consumeSuppressed(*button, isUp, buttonPressedCheck(), io_.now())) return TapDecision::pass;
        if (!mouseOwnership_.hasHeldButtons()) retireConnection();
        return TapDecision::swallow;
    }

    // 9. Sanity checks.
    if (type == InputEventType::keyDown && event.integerField(EventField::keyboardEventKeycode) >= 65536) return TapDecision::pass;
    // Later steps match these events by button, so one whose button cannot be told is left to the
    // application.
    if ((type == InputEventType::otherMouseDown || type == InputEventType::otherMouseUp ||
         type == InputEventType::otherMouseDragged) &&
        !button) {
        return TapDecision::pass;
    }
    // A suppressed release has already returned, so this one ends its press normally. Forgetting
    // it before the position check keeps the button from staying held when the release is
    // swallowed for a bad coordinate.
    if (isUp && button) mouseOwnership_.forget(*button);
    if ((button || type == InputEventType::mouseMoved) &&
        !(isUsableCoordinate(event.location.x) && isUsableCoordinate(event.location.y))) {
        cancelGesture("the pointer's position could not be used");
        cancelAnywhereSession();
        return TapDecision::swallow;
    }

    // Runs after ownership and sanity checks but before sessions and gestures, so a decision made
    // here keeps the event from all of them. An empty result lets the event go on.
    if (featureStandIn_) {
        if (auto decision = featureStandIn_(*this, type, event)) return *decision;
    }

    // 10. The window-anywhere session's own button.
    if (gesture_.anywhereSession && button && *button == gesture_.anywhereSession->button) {
        if (isUp) return endAnywhereSession(event);
        if (type == InputEventType::leftMouseDragged || type == InputEventType::rightMouseDragged) return dragAnywhereSession(event);
    }

    // 11. The gesture's own button.
    if (button && isTracking_.load() && gesture_.trackingButton == button) {
        // The flag is true for button 1, the right button: routeByType passes the same value for a
        // right release.
        if (isUp) return endGesture(event, *button == 1);
        if (type == InputEventType::leftMouseDragged || type == InputEventType::rightMouseDragged ||
            type == InputEventType::otherMouseDragged) {
            return dragGesture(event);
        }
    }

    // 12. A release that never came is made up for.
    recoverLostMouseUp(button);

    // 13. Route by type.
    return routeByType(type, event, config);
}

// Step 6 of the dispatcher: an event the feedback guard finds is not the user's passes (a release
// posted by another process still ends the gesture on its button), and a flood asks for recovery.
// None when the dispatcher goes on with the event.
std::optional<TapDecision> EventTapManager::guardFeedback(InputEventType type, InputEvent& event, std::optional<std::uint32_t> button,
                                                          bool isUp, bool& needsRecovery) {
    const auto frontPolicy = frontExclusionPolicy();
    // When the front application blocks everything, its events are not judged at all, so its input
    // cannot set off recovery.
    if (frontPolicy && frontPolicy->isBlockAll()) return std::nullopt;
    const InputEventOrigin origin = io_.eventOrigin(event);
    // Any one of the three fields marks the scroll as continuous. A momentum tail, for instance,
    // may have a scroll phase of 0 and a nonzero momentum phase.
    const bool continuous = event.integerField(EventField::scrollWheelEventIsContinuous) != 0 ||
                            event.integerField(EventField::scrollWheelEventScrollPhase) != 0 ||
                            event.integerField(EventField::scrollWheelEventMomentumPhase) != 0;
    const auto verdict = feedbackGuard_.evaluate(type, button, continuous, origin, io_.now());
    if (verdict == InputFeedbackVerdict::notUserInput) {
        if (isUp && button) {
            // A release posted by another process: the gesture on that button ends here.
            if (isTracking_.load() && gesture_.trackingButton == button) {
                noteForeignReleaseOfHeldGesture(*button, origin.sourcePID);
                mouseOwnership_.forget(*button);
                // A gesture that has not passed its threshold ends as it would on a real release,
                // and that decision replaces the pass. One that has already moved is cancelled
                // instead, and the release passes.
                if (!gesture_.hasMovedPastThreshold) return endGesture(event, *button == 1);
                cancelGesture("another program released its button");
            }
            (void)mouseOwnership_.consumeSuppressed(*button, true, buttonPressedCheck(), io_.now());
            // The foreign release passes even if the button was marked for suppression, so its
            // record is dropped here; otherwise the button would still count as held.
            mouseOwnership_.forget(*button);
        }
        return TapDecision::pass;
    }
    if (verdict == InputFeedbackVerdict::flood) {
        needsRecovery = true;
        // This return comes before the bookkeeping of step 7, so the press is recorded here.
        // Recovery handles button events from that ownership alone.
        if (isDownType(type) && button) mouseOwnership_.notePress(*button, event.timestamp);
        return TapDecision::pass;
    }
    return std::nullopt;
}

// Step 13 of the dispatcher: the event goes to its feature by its type.
TapDecision EventTapManager::routeByType(InputEventType type, InputEvent& event, const AppConfig& config) {
    const bool tracking = isTracking_.load();
    const auto trigger = config.general.triggerButton;
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown: return handleMouseDown(type, event, config);
    case InputEventType::leftMouseUp:
        // Click teaching comes before the gesture on both release and drag, so an armed teach
        // click is not consumed as a gesture.
        if (isClickTeachArmed_) return handleClickTeachRelease(event, config);
        if (tracking) return endGesture(event, false);
        return handleLeftMouseUp(event, config);
    case InputEventType::rightMouseUp:
        // A gesture may be running on another button, so a right release ends it only when the
        // right button is the trigger. Otherwise an ordinary right click passes.
        if (trigger == TriggerButtonType::rightMouse && tracking) return endGesture(event, true);
        return TapDecision::pass;
    case InputEventType::mouseMoved: return pointerMovePath(event, config);
    case InputEventType::leftMouseDragged:
        if (isClickTeachArmed_) return handleClickTeachDrag(event, config);
        // Called before the tracking test, so movement is noted even for drags the gesture then
        // takes.
        noteWatchedClickMovement(event);
        if (tracking) return dragGesture(event);
        return handleLeftMouseDragged(event, config);
    case InputEventType::rightMouseDragged:
        if (trigger == TriggerButtonType::rightMouse && tracking) return dragGesture(event);
        return TapDecision::pass;
    case InputEventType::keyDown:
    case InputEventType::flagsChanged: return handleKeyEvent(type, event, config);
    case InputEventType::scrollWheel: return scrollPath(event, config);
    case InputEventType::otherMouseUp:
    case InputEventType::otherMouseDragged: {
        if (!tracking) return TapDecision::pass;
        const std::int64_t number = event.integerField(EventField::mouseEventButtonNumber);
        // One event type covers several buttons, so the number must match the gesture's own. With
        // a gesture on side button 4, a release of button 3 passes and the gesture goes on. Button
        // 2 also counts when it is set up as a gesture trigger.
        const bool own = (gesture_.activeSideGestureButton && *gesture_.activeSideGestureButton == number) ||
                         (number == 2 && SideButtonManager::shared().isGestureTrigger(2, trigger, config.sideButtons));
        if (!own) return TapDecision::pass;
        return type == InputEventType::otherMouseUp ? endGesture(event, false) : dragGesture(event);
    }
    default: return TapDecision::pass;
    }
}

TapDecision EventTapManager::pointerMovePath(InputEvent& event, const AppConfig& config) {
    auto& scroll = MouseScrollEnhancer::shared();
    // Smooth scrolling belongs to the window it started over. If no window was recorded, the first
    // move adopts the one under the pointer. After that, moving from window 41 to window 57, or to
    // no window, stops the scroll so its remainder does not land elsewhere.
    if (scroll.isInterpolating()) {
        const auto window = windowIDUnderPointer(event);
        if (!gesture_.activeScrollWindowID) {
            gesture_.activeScrollWindowID = window;
        } else if (!window || *window != *gesture_.activeScrollWindowID) {
            scroll.stopInterpolation();
            gesture_.activeScrollWindowID.reset();
        }
    } else {
        gesture_.activeScrollWindowID.reset();
    }

    if (windowSwitcherGate_.isActive() && windowSwitcherGate_.currentSessionID()) trackSwitcherPointer(event);

    const auto& general = config.general;
    if (general.enableWebCanvasSmartBypass &&
        (general.triggerButton == TriggerButtonType::rightMouse || general.triggerButton == TriggerButtonType::middleMouse ||
         config.sideButtons.useButton2ForGesture) &&
        io_.warmHoveredWindowTitle) {
        io_.warmHoveredWindowTitle(event.location);
    }

    // Pointer speed.
    bool ignored = false;
    // Either policy is enough to turn the speed change off. The front application is asked first
    // because its answer can spare the window lookup; the window under the pointer is asked
    // whenever the front application does not object.
    if (const auto front = frontExclusionPolicy(); front && front->disables(AppExclusionFeature::pointerSpeed)) {
        ignored = true;
    } else if (const auto atPointer = pointerExclusionPolicy(event)) {
        ignored = atPointer->disables(AppExclusionFeature::pointerSpeed);
    }
    auto& pointer = MousePointerManager::shared();
    // Called for ignored applications too, with the flag set, so the speed state follows the
    // pointer in and out of them. Only the change to the event itself is skipped.
    pointer.syncRuntimePointerSpeed(general, true, ignored, false);
    if (!ignored) (void)pointer.normalize(event, general);
    return TapDecision::pass;
}

TapDecision EventTapManager::scrollPath(InputEvent& event, const AppConfig& config) {
    const bool switcherActive = windowSwitcherGate_.isActive();
    if (!switcherActive) {
        // After a switcher session, leftover momentum is swallowed until the deadline: with a
        // deadline of 12.0, an event at 11.8 is dropped and one at 12.0 goes on. A scroll without
        // momentum is a fresh one and lifts the suppression at once.
        if (event.integerField(EventField::scrollWheelEventMomentumPhase) == 0) {
            gesture_.windowSwitcherMomentumSuppressionUntil = 0;
        } else if (gesture_.windowSwitcherMomentumSuppressionUntil > io_.now()) {
            return TapDecision::swallow;
        }
    } else {
        // An active session takes the wheel before the exclusion policies are looked up, so an
        // excluded application does not stop the switcher from scrolling.
        return handleSwitcherScroll(event, config);
    }

    const auto& general = config.general;
    std::optional<AppExclusionPolicy> policy = frontExclusionPolicy();
    // The restrictions add up: if the front application disables smooth scrolling and the one
    // under the pointer disables inversion, both are off for this event.
    if (auto atPointer = pointerExclusionPolicy(event)) policy = policy ? policy->unionWith(*atPointer) : *atPointer;
    const auto disables = [&](AppExclusionFeature feature) { return policy && policy->disables(feature); };

    if (disables(AppExclusionFeature::cornerScroll)) {
        // Cleared rather than left alone, so scrolling begun before the exclusion applied is not
        // continued after it ends.
        resetCornerScroll();
    } else if (handleCornerScroll(event, general)) {
        return TapDecision::swallow;
    }

    auto& scroll = MouseScrollEnhancer::shared();
    auto passed = scroll.handleScrollWheel(event, general, disables(AppExclusionFeature::scrollInversion),
                                           disables(AppExclusionFeature::smoothScrolling));
    // An empty result means the enhancer has taken the wheel event over, so the original is
    // swallowed. The window is recorded for pointerMovePath, which stops the scroll when the
    // pointer leaves it.
    if (!passed) {
        gesture_.activeScrollWindowID = windowIDUnderPointer(event);
        return TapDecision::swallow;
    }
    // The enhancer's event replaces the caller's through the reference, so any changes it made are
    // what the application receives.
    event = std::move(*passed);
    // With no smooth scroll running, a remembered window would be stale and could wrongly stop the
    // next scroll.
    if (!scroll.isInterpolating()) gesture_.activeScrollWindowID.reset();
    return TapDecision::pass;
}

} // namespace morvane
