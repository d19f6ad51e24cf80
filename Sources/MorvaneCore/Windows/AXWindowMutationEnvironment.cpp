/*
 * Supplies the live functions behind window closing, minimizing, zooming and full-screen changes,
 * and decides when a key press may stand in for a button. The live() factories fill tables of
 * callables that read and act through AXLive; the helpers above them combine traits, settability,
 * frame and focus into yes, no or unknown. State changes run under a WindowMutationControl:
 * validity is checked again after slow reads and the claim comes right before the write or inside
 * the key emission. Time-outs are short because the calls wait on another application. The focus
 * test at the end guards the keyboard paths, since keys go to a process and not to a chosen
 * window.
 */
#include "MorvaneCore/Windows/AXWindowMutationEnvironment.hpp"

#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <deque>
#include <unordered_set>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;

// None for a pid of 0 or below, for a missing workspace service, or when the workspace knows no
// such process.
std::optional<platform::RunningApplication> runningApplication(platform::ProcessID pid) {
    const auto services = platform::services();
    if (pid <= 0 || !services || !services->workspace) return std::nullopt;
    return services->workspace->application(pid);
}

// No running application counts as not regular.
bool isRegularApplication(platform::ProcessID pid) {
    const auto application = runningApplication(pid);
    return application && application->activationPolicy == platform::ActivationPolicy::regular;
}

bool prefersEscape(const AXWindowTraits& t) {
    return WindowCapabilityProfile::prefersEscapeDismiss(t.role, t.subrole, t.identifier, t.title, t.modal);
}

AXElementAttribute buttonAttribute(const AccessibilityElement& element, const char* attribute, double timeout) {
    return axElementAttribute(AXLive::copy(element, attribute, timeout));
}

// Folds all errors into unknown. Callers that must tell unsupported from a passing failure inspect
// the error themselves.
std::optional<bool> settableAnswer(const AccessibilityElement& window, const char* attribute, double timeout) {
    const auto read = AXLive::isSettable(window, attribute, timeout);
    if (read) return *read;
    return std::nullopt;
}

// Judges by shape whether the window is a small bar that cannot be resized. The three inputs may
// each be uncertain, and the profile makes the decision.
bool liveAlreadyMinimizedHint(const AccessibilityElement& window) {
    const auto pid = AXLive::owner(window);
    // An unreadable owner counts as regular, while a readable pid without a running application
    // does not.
    const bool regular = !pid || isRegularApplication(*pid);
    std::optional<bool> sizeSettable;
    if (const auto read = AXLive::isSettable(window, "AXSize", 0.15)) {
        sizeSettable = *read;
    } else if (read.error() == AccessibilityError::notImplemented || read.error() == AccessibilityError::attributeUnsupported) {
        // An unsupported size attribute is a firm no. Other errors, such as a time-out, leave the
        // answer unknown.
        sizeSettable = false;
    }
    const auto frame = AccessibilityWindowHelper::readFrameAttribute(window);
    const std::optional<platform::Rect> rect = frame.get() ? std::optional(*frame.get()) : std::nullopt;
    return WindowCapabilityProfile::isCompactLockedFloatingBar(rect, sizeSettable, regular);
}

// Tries the firm refusals first and asks the element last. None means the question could not be
// settled, which differs from false.
std::optional<bool> liveIsMinimizedSettable(const AccessibilityElement& window) {
    if (const auto pid = AXLive::owner(window)) {
        // Only an application that is found and is not regular vetoes; one that cannot be looked
        // up lets the checks go on.
        if (const auto application = runningApplication(*pid);
            application && application->activationPolicy != platform::ActivationPolicy::regular)
            return false;
    }
    if (prefersEscape(AccessibilityWindowHelper::readWindowTraits(window))) return false;
    if (AccessibilityWindowHelper::isMinimizeButtonDisabled(window)) return false;
    const auto read = AXLive::isSettable(window, "AXMinimized", 0.15);
    if (read) return *read;
    // These codes say the attribute cannot be set, so they become false; the rest may be passing
    // trouble and stay unknown.
    switch (read.error()) {
    case AccessibilityError::notImplemented:
    case AccessibilityError::actionUnsupported:
    case AccessibilityError::attributeUnsupported:
    case AccessibilityError::illegalArgument: return false;
    default: return std::nullopt;
    }
}

// Stricter about the owner than liveIsMinimizedSettable: an unknown or non-regular application
// refuses, because the key must reach the right process and its focused window.
bool liveAllowsKeyboardMinimize(const AccessibilityElement& window) {
    const auto pid = AXLive::owner(window);
    if (!pid || !isRegularApplication(*pid)) return false;
    if (!AccessibilityWindowHelper::isEffectiveFocusedWindow(window, *pid)) return false;
    if (prefersEscape(AccessibilityWindowHelper::readWindowTraits(window))) return false;
    if (AccessibilityWindowHelper::isMinimizeButtonDisabled(window)) return false;
    // Unknown counts as allowed here; an explicit false blocks the shortcut.
    return settableAnswer(window, "AXMinimized", 0.12).value_or(true);
}

// Picks the key that dismisses the window, or none. The window must be the effective focused one,
// as the chord would otherwise act on another window of the same process.
std::optional<WindowKeyboardShortcut> liveDismissalShortcut(const AccessibilityElement& window) {
    const auto pid = AXLive::owner(window);
    if (!pid || !AccessibilityWindowHelper::isEffectiveFocusedWindow(window, *pid)) return std::nullopt;
    const AXWindowTraits traits = AccessibilityWindowHelper::readWindowTraits(window);
    const auto application = runningApplication(*pid);
    const std::optional<std::string> bundle = application ? application->bundleIdentifier : std::nullopt;
    const bool compact = liveAlreadyMinimizedHint(window);
    const bool regular = application && application->activationPolicy == platform::ActivationPolicy::regular;
    // Comes before the application checks, so Escape is offered for a fitting panel even when its
    // application is not regular or not found.
    if (prefersEscape(traits)) return WindowKeyboardShortcut{WindowCapabilityProfile::keyEscape, {}};
    // A compact bar gets no close chord, nor does a window of a non-regular application.
    if (regular && !compact) {
        if (WindowCapabilityProfile::isDualScopeCloseApp(bundle))
            return WindowKeyboardShortcut{WindowCapabilityProfile::keyW, {KeyModifier::command, KeyModifier::shift}};
        return WindowKeyboardShortcut{WindowCapabilityProfile::keyW, {KeyModifier::command}};
    }
    return std::nullopt;
}

// Queues the first 24 children of an element that are not yet visited.
void collectChildren(const AccessibilityElement& element, int depth, int limit, std::unordered_set<AccessibilityElement>& visited,
                     std::deque<std::pair<AccessibilityElement, int>>& queue) {
    if (depth >= limit) return;
    // A list of more than 400 children is refused by axElementListAttribute, so such an element
    // adds nothing to the queue, not even its first 24.
    const auto children = axElementListAttribute(AXLive::copy(element, "AXChildren", 0.08));
    const auto* list = children.get();
    if (!list) return;
    const std::size_t count = std::min<std::size_t>(list->size(), 24);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& child = (*list)[i];
        // Already visited children use up places among the 24. Skipping them keeps a cyclic tree
        // from being walked forever.
        if (!visited.insert(child).second) continue;
        AXLive::setTimeout(child, 0.08);
        queue.emplace_back(child, depth + 1);
    }
}

// Searches breadth first, so a button near the window's root is found before a deeper one. Its
// bounds are five levels, 24 children per element, a band at the top of the window and a time
// budget.
AXElementAttribute liveCollapseButton(const AccessibilityElement& window) {
    constexpr int limit = 5;
    std::optional<double> bandEnd;
    // The batch read below takes no time-out argument, so it is put on the element first.
    AXLive::setTimeout(window, 0.12);
    // The band is a quarter of the height but at least 120 points. With the top at 100, a height
    // of 800 ends it at 300, and a height of 300 gives 75, raised to 120, so it ends at 220.
    // Without a readable frame there is no band.
    if (const auto frame = WindowLookup::frameAttribute(WindowLookup::readAttributes({"AXPosition", "AXSize"}, window)); frame.get())
        bandEnd = frame.get()->minY() + std::max(0.25 * frame.get()->size.height, 120.0);
    const double start = platform::clock().uptime();
    // Seeded with the window, so a child that links back to it is not queued.
    std::unordered_set<AccessibilityElement> visited{window};
    std::deque<std::pair<AccessibilityElement, int>> queue;
    collectChildren(window, 0, limit, visited, queue);
    static const std::vector<std::string> names{"AXRole", "AXSubrole", "AXIdentifier", "AXTitle", "AXDescription",
                                                "AXHelp", "AXEnabled", "AXPosition", "AXSize"};
    // The clock is read between elements, so one slow element can carry the search past 0.15
    // seconds.
    while (!queue.empty() && platform::clock().uptime() - start < 0.15) {
        const auto [element, depth] = queue.front();
        queue.pop_front();
        AXLive::setTimeout(element, 0.12);
        const auto map = WindowLookup::readAttributes(names, element);
        if (bandEnd) {
            // Skips the whole subtree of an element that starts below the band. An element with no
            // readable frame stays in the search.
            if (const auto frame = WindowLookup::frameAttribute(map); frame.get() && frame.get()->minY() > *bandEnd) continue;
        }
        const auto text = [&](const char* name) -> std::optional<std::string> {
            const auto attribute = WindowLookup::stringAttribute(name, map);
            return attribute.get() ? std::optional(*attribute.get()) : std::nullopt;
        };
        const auto role = text("AXRole");
        if (role == "AXButton") {
            // The attribute is kept while its value is read: a pointer into a temporary would dangle.
            const auto enabled = WindowLookup::boolAttribute("AXEnabled", map);
            // Only an explicit false rules the button out; an unreadable state does not.
            if (enabled.get() && !*enabled.get()) continue;
            if (WindowCapabilityProfile::matchesSemanticCollapseButton(role, text("AXSubrole"), text("AXIdentifier"), text("AXTitle"),
                                                                       text("AXDescription"), text("AXHelp")))
                return AXElementAttribute::value(element);
            // A button that does not match is a dead end: its children are not searched.
            continue;
        }
        // Content containers are not entered, which keeps long lists from using up the time
        // budget.
        if (role == "AXScrollArea" || role == "AXTable" || role == "AXOutline" || role == "AXList") continue;
        // Elements at depth 5 are still examined but not expanded.
        if (depth < limit) collectChildren(element, depth, limit, visited, queue);
    }
    // Also the answer when time ran out, so missing does not prove that the window has no such
    // button.
    return AXElementAttribute::missing();
}

// Posts one chord to the process that owns the window. The control is asked before the owner is
// read, after it, while taking the keyboard lane and again through the claim handed to the key IO.
ActionExecutionResult sendKey(const AccessibilityElement& window, std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers,
                              const WindowMutationControlPtr& control) {
    if (!control->isStillValid()) return control->refusalOutcome();
    const auto pid = AXLive::owner(window);
    // The owner is read anew and given to the control, so a window whose process no longer fits
    // gets no key.
    if (!pid || !control->validate(pid)) return control->refusalOutcome();
    bool delivered = false;
    {
        // The inner block ends the hold before the outcome is worked out. If the lane is not held,
        // no key is emitted and delivered stays false.
        KeyboardLaneHold lane([control] { return control->isStillValid(); });
        if (lane.held()) {
            // The stored virtual key code goes out as it is; the backend maps it by the layout.
            const KeyboardEventIO io = KeySimulation::liveIO(*pid, false, nullptr, [control] { return control->claim(); });
            delivered = KeySimulation::emitChord(keyCode, modifiers, false, io);
        }
    }
    // A failure recorded by the control wins over the delivery flag, so it is reported even if the
    // chord went out.
    if (const auto failure = control->failure()) return *failure;
    if (delivered) return ActionExecutionResult::submitted();
    return ActionExecutionResult::failed(std::string(EngineFailureTexts::keyNotPosted));
}

} // namespace

// Builds the table with stateless callables that take the element on each call, so copies of it
// share nothing. Presses and writes get up to 0.35 seconds, reads 0.2 or less.
AXWindowMutationEnvironment AXWindowMutationEnvironment::live() {
    AXWindowMutationEnvironment env;
    env.owner = [](const Element& e) { return AXLive::owner(e); };
    env.windows = [](const Element& e) { return axElementListAttribute(AXLive::copy(e, "AXWindows", 0.15)); };
    env.closeButton = [](const Element& e) { return buttonAttribute(e, "AXCloseButton", 0.15); };
    env.minimizeButton = [](const Element& e) { return buttonAttribute(e, "AXMinimizeButton", 0.15); };
    env.press = [](const Element& e) { return AXLive::perform(e, "AXPress", 0.35); };
    env.minimize = [](const Element& e) { return AXLive::set(e, "AXMinimized", AccessibilityValue::boolean(true), 0.35); };
    // None for a failed read and also for a value that is not a Boolean, so unknown is never
    // mistaken for not minimized.
    env.isMinimized = [](const Element& e) -> std::optional<bool> {
        const auto read = AXLive::copy(e, "AXMinimized", 0.2);
        return read ? read->asBoolean() : std::nullopt;
    };
    env.key = sendKey;
    env.isEnabled = [](const Element& e) { return AccessibilityWindowHelper::readBooleanAttribute(e, "AXEnabled", 0.12); };
    env.collapseButton = liveCollapseButton;
    env.isMinimizedSettable = liveIsMinimizedSettable;
    env.alreadyMinimizedHint = liveAlreadyMinimizedHint;
    env.allowsKeyboardMinimize = liveAllowsKeyboardMinimize;
    // An unreadable action list counts as no support, so AXCancel is not offered on a guess.
    env.supportsCancelAction = [](const Element& e) {
        const auto names = AXLive::actionNames(e, 0.12);
        return names && std::ranges::find(*names, "AXCancel") != names->end();
    };
    env.cancelWindow = [](const Element& e) { return AXLive::perform(e, "AXCancel", 0.25); };
    env.dismissalShortcut = liveDismissalShortcut;
    env.isFocusedTarget = [](const Element& e) {
        const auto pid = AXLive::owner(e);
        return pid && AccessibilityWindowHelper::isEffectiveFocusedWindow(e, *pid);
    };
    // None may mean an unknown owner, no running application or an application without a bundle
    // identifier.
    env.bundleIdentifier = [](const Element& e) -> std::optional<std::string> {
        const auto pid = AXLive::owner(e);
        const auto application = pid ? runningApplication(*pid) : std::nullopt;
        return application ? application->bundleIdentifier : std::nullopt;
    };
    return env;
}

AXZoomMutationEnvironment AXZoomMutationEnvironment::live() {
    AXZoomMutationEnvironment env;
    env.owner = [](const Element& e) { return AXLive::owner(e); };
    env.zoomButton = [](const Element& e) { return buttonAttribute(e, "AXZoomButton", 0.15); };
    env.fullScreenButton = [](const Element& e) { return buttonAttribute(e, "AXFullScreenButton", 0.12); };
    env.subrole = [](const Element& e) -> std::optional<std::string> {
        const auto read = AXLive::copy(e, "AXSubrole", 0.12);
        if (read && read->asString()) return *read->asString();
        return std::nullopt;
    };
    // Keeps unreadable apart from empty: none means the names could not be read, an empty list
    // that the element offers no actions.
    env.actions = [](const Element& e) -> std::optional<std::vector<std::string>> {
        auto names = AXLive::actionNames(e, 0.12);
        if (!names) return std::nullopt;
        return std::move(*names);
    };
    env.isEnabled = [](const Element& e) { return AccessibilityWindowHelper::readBooleanAttribute(e, "AXEnabled", 0.12); };
    env.performAction = [](const Element& e, const std::string& action) { return AXLive::perform(e, action, 0.35); };
    return env;
}

// Pairs the read and the write of one attribute, so the two functions below can run on any other
// pair given to them.
FullScreenAccess FullScreenAccess::live() {
    return {[](const AccessibilityElement& w) { return AccessibilityWindowHelper::readBooleanAttribute(w, "AXFullScreen", 0.15); },
            [](const AccessibilityElement& w, bool on) {
                return AXLive::set(w, "AXFullScreen", AccessibilityValue::boolean(on), 0.15);
            }};
}

// Reads, claims, writes and reads back. An unreadable state does not equal the wanted one, so the
// write is still tried.
ActionExecutionResult setFullScreenState(bool wanted, const WindowMutationControlPtr& control, const AccessibilityElement& window,
                                         const FullScreenAccess& access) {
    if (!control->isStillValid()) return control->refusalOutcome();
    const auto current = access.read(window);
    // The read waits on another application, and the control may have lapsed meanwhile.
    if (!control->isStillValid()) return control->refusalOutcome();
    // Already in the wanted state: finishes without claiming or writing.
    if (current == wanted) return ActionExecutionResult::completed();
    if (!control->claim()) return control->refusalOutcome();
    const AccessibilityError code = access.write(window, wanted);
    // The state read back outranks the code: a write that reports an error but shows the wanted
    // state is completed. A success code without that state becomes submitted, for instance while
    // the transition is still running.
    if (control->isStillValid() && access.read(window) == wanted) return ActionExecutionResult::completed();
    return axMutationFailureText(code);
}

// Without a control it makes a standalone one. beginUse must succeed before anything is read.
ActionExecutionResult toggleFullScreenState(WindowMutationControlPtr control, const AccessibilityElement& window,
                                            const FullScreenAccess& access) {
    if (!control) control = WindowMutationControl::standalone();
    if (!control->beginUse()) return control->refusalOutcome();
    if (control->permit && control->permit->request()) {
        if (const auto cancellation = control->permit->request()->cancellationResult()) {
            // The cancellation is recorded on the control first, so the refusal is asked for with
            // it in place.
            control->recordFailure(*cancellation);
            return control->refusalOutcome();
        }
    }
    if (!control->isStillValid()) return control->refusalOutcome();
    const auto state = access.read(window);
    if (!control->isStillValid()) return control->refusalOutcome();
    // Unlike setFullScreenState, a toggle cannot go on without a state, as there is nothing to
    // invert.
    if (!state) return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));
    // The target is fixed here and the state is read again inside. If this read gave true the
    // target is false; should the window have left full screen by then, the call completes without
    // a write.
    return setFullScreenState(!*state, control, window, access);
}

// ---- Shared decisions ----------------------------------------------------------------------------

bool AccessibilityWindowHelper::isMinimizeButtonDisabled(const AccessibilityElement& window) {
    const auto button = AXLive::copy(window, "AXMinimizeButton", 0.12);
    const auto element = button ? button->asElement() : std::nullopt;
    if (!element) return false;
    return readBooleanAttribute(*element, "AXEnabled", 0.12) == false;
}

// Decides whether keys sent to the process would reach this window. Element equality settles it at
// once, then equal window numbers; the on-screen order is consulted when the focused number is
// unknown or the window is an Escape-type panel over another focused window.
bool AccessibilityWindowHelper::isEffectiveFocusedWindow(const AccessibilityElement& window, platform::ProcessID pid) {
    const auto application = AccessibilityElement::application(pid);
    std::optional<platform::WindowID> focusedId;
    if (const auto focused = AXLive::copy(application, "AXFocusedWindow", 0.12); focused && focused->asElement()) {
        const auto element = *focused->asElement();
        AXLive::setTimeout(element, 0.1);
        if (element == window) return true;
        // A different element may still denote the same window, so the numbers are compared next.
        focusedId = resolveWindowId(element, 6, 0.08);
    }
    const auto windowId = resolveWindowId(window, 32, 0.12);
    if (!windowId) return false;
    if (focusedId) {
        if (*focusedId == *windowId) return true;
        // Another window has the focus. Only a panel dismissed by Escape may still qualify,
        // through its place in the stacking order.
        if (!prefersEscape(readWindowTraits(window))) return false;
    }
    const auto rows = PointerWindowIdentity::onScreenRows();
    if (!rows) return false;
    const auto services = platform::services();
    const auto own = services && services->workspace ? services->workspace->currentProcessID() : 0;
    std::optional<platform::WindowID> frontmost;
    std::optional<std::size_t> windowAt, focusedAt;
    std::size_t index = 0;
    for (const auto& row : *rows) {
        const auto parsed = WindowServerWindow::fromRow(row, {}, own);
        // Rows of other processes are skipped before index grows, so positions count within this
        // application. The first row that passes is taken as its frontmost window.
        if (!parsed || parsed->pid != pid) continue;
        if (!frontmost) frontmost = parsed->id;
        if (!windowAt && parsed->id == *windowId) windowAt = index;
        if (focusedId && !focusedAt && parsed->id == *focusedId) focusedAt = index;
        ++index;
    }
    if (!frontmost) return false;
    // With no focused number to compare, being the application's frontmost window is enough.
    if (!focusedId) return *frontmost == *windowId;
    // The panel must be first and the focused window listed behind it. With rows 71 and 40, focus
    // on 40 and a panel numbered 71, the positions are 0 and 1, so the answer is true; if 40 is
    // not on screen, it is false.
    return windowAt && focusedAt && *windowAt < *focusedAt && *frontmost == *windowId;
}

} // namespace morvane
