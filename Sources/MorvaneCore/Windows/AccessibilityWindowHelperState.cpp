/*
 * Closes and minimizes windows, changes their full-screen state and reads window attributes,
 * frames and bundle identifiers through accessibility elements. The entry points build a control
 * tied to the target's process and a deadline, then pass it on with the live environment. The
 * close and minimize operations first go through open, then read the window, check the owner again
 * and claim the control right before a press or attribute change. The control is the shared state:
 * it carries the deadline, the validation and the recorded failure from which a refusal is
 * reported. An unsupported answer leads to the next way of doing the same thing, while other
 * failures end the operation.
 */
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <unordered_set>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using Result = ActionExecutionResult;

// Time budget in seconds for one whole operation, not for each accessibility call in it.
constexpr double mutationSeconds = 1.5;

Result failedWith(std::string_view key) { return Result::failed(windowOutcomeText(key)); }
Result testProcessRefusal() { return Result::failed(std::string(testProcessWindowRefusal)); }

// The opening every guarded operation shares: a stand-alone control when none is given, the
// control's first use, a request that was already stopped, and the check of the target's owner. Answers the control to go on with,
// or the outcome to return.
std::expected<WindowMutationControlPtr, Result> open(WindowMutationControlPtr control, std::optional<platform::ProcessID> owner,
                                                     bool validateOwner = true) {
    if (!control) control = WindowMutationControl::standalone(owner);
    if (!control->beginUse()) return std::unexpected(control->refusalOutcome());
    // The cancellation is stored in the control before the refusal is built, so the control itself
    // knows why it stopped.
    if (control->permit && control->permit->request()) {
        if (const auto cancellation = control->permit->request()->cancellationResult()) {
            control->recordFailure(*cancellation);
            return std::unexpected(control->refusalOutcome());
        }
    }
    // Full-screen changes pass false and skip this owner comparison; the close and minimize
    // operations keep it.
    if (validateOwner && !control->validate(owner)) return std::unexpected(control->refusalOutcome());
    return control;
}

// Tries the window's cancel action, then its dismissal shortcut, then the close chord, and stops
// at the first one that applies. keyboardAllowed governs just the final chord, not a shortcut the
// window itself offers. closeButtonDisabled narrows the shortcut to Escape.
Result closeFallback(const AccessibilityElement& window, const AXWindowMutationEnvironment& env, const WindowMutationControlPtr& control,
                     bool keyboardAllowed, bool closeButtonDisabled) {
    if (env.supportsCancelAction(window)) {
        if (!control->claim()) return control->refusalOutcome();
        const AccessibilityError code = env.cancelWindow(window);
        // Success and real failures both end here, with the code turned into the result. Only an
        // unsupported code goes on to the shortcut, because then the action did nothing that a
        // second attempt could repeat.
        if (!isUnsupportedMutationCode(code)) return axMutationFailureText(code);
    }
    auto shortcut = env.dismissalShortcut(window);
    // A disabled close button means the window refuses an ordinary close, so a shortcut such as
    // command-W is dropped and only Escape is kept.
    if (shortcut && closeButtonDisabled && shortcut->keyCode != WindowCapabilityProfile::keyEscape) shortcut.reset();
    if (shortcut) {
        auto modifiers = shortcut->modifiers;
        // Sorting and removing duplicates makes the comparison independent of how the shortcut
        // lists its modifiers: {command, command} matches {command}, while {shift, command} does
        // not. The copy is only for comparing; the shortcut's own list is sent unless it is
        // replaced below.
        std::vector<KeyModifier> sorted = modifiers;
        std::ranges::sort(sorted);
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        if (shortcut->keyCode == WindowCapabilityProfile::keyW && sorted == std::vector{KeyModifier::command} &&
            WindowCapabilityProfile::isDualScopeCloseApp(env.bundleIdentifier(window)))
            modifiers = {KeyModifier::command, KeyModifier::shift};
        return env.key(window, shortcut->keyCode, modifiers, control);
    }
    // The chord closes whichever window of the application has keyboard focus, so it is sent only
    // when that window is the target.
    if (keyboardAllowed && env.isFocusedTarget(window))
        return env.key(window, WindowCapabilityProfile::keyW, {KeyModifier::command, KeyModifier::shift}, control);
    return failedWith("action.window.close_unsupported");
}

// Only a definite false rules the element out. When the state cannot be read the press is still
// attempted, and its result code decides.
bool enabledOrUnreadable(const AXWindowMutationEnvironment& env, const AccessibilityElement& element) {
    return env.isEnabled(element) != false;
}

// Shared path of the single-window entry points: builds the control, then runs the operation
// against the live environment.
template <typename Operation>
Result runWindowMutation(const AccessibilityElement& window, Operation operation) {
    const auto control = AccessibilityWindowHelper::makeElementMutationControl(window, false, mutationSeconds);
    // Must come before the null check. In a test process the control is null as well, and the
    // caller would otherwise get the unavailable-element failure instead of the test refusal.
    if (RuntimeStorage::isTestProcess()) return testProcessRefusal();
    // A null control must not travel further: open would replace it with a stand-alone one, and
    // the operation would run without the scope validation and deadline set up here.
    if (!control) return failedWith("action.element.unavailable");
    return operation(window, AXWindowMutationEnvironment::live(), control);
}

} // namespace

// Answers null in a test process, when the element's owner cannot be read, or when no scope can be
// made for it. Callers have to treat null as a refusal.
WindowMutationControlPtr AccessibilityWindowHelper::makeElementMutationControl(const AccessibilityElement& element,
                                                                               bool applicationTarget, double seconds,
                                                                               const WindowMutationScopeEnvironment& environment) {
    if (environment.isTestProcess()) return nullptr;
    // Taken before the owner lookup so that the time spent on the lookup and the scope counts
    // against the budget. With a start of 100.0 and 1.5 seconds the deadline is 101.5, however
    // long the setup takes.
    const double start = monotonicNowSeconds();
    const auto pid = AXLive::owner(element);
    if (!pid) return nullptr;
    auto scope = WindowMutationScope::make(element, *pid, applicationTarget, true, environment);
    if (!scope) return nullptr;
    // The scope's validation is moved into the control, which therefore keeps it after the local
    // scope is gone.
    return std::make_shared<WindowMutationControl>(*pid, nullptr, start + seconds, WindowMutationControl::defaultClock(),
                                                   std::move(scope->validate));
}

ActionExecutionResult AccessibilityWindowHelper::closeWindow(const AccessibilityElement& window) {
    return runWindowMutation(window, [](const auto& w, const auto& env, const auto& control) { return performClose(w, env, control); });
}

ActionExecutionResult AccessibilityWindowHelper::minimizeWindow(const AccessibilityElement& window) {
    return runWindowMutation(window, [](const auto& w, const auto& env, const auto& control) { return performMinimize(w, env, control); });
}

// Presses the window's close button if it has a usable one, and otherwise picks a fallback by the
// reason the button cannot be used.
ActionExecutionResult AccessibilityWindowHelper::performClose(const AccessibilityElement& window,
                                                              const AXWindowMutationEnvironment& env,
                                                              WindowMutationControlPtr given) {
    const auto opened = open(std::move(given), env.owner(window));
    if (!opened) return opened.error();
    const auto& control = *opened;

    const AXElementAttribute button = env.closeButton(window);
    if (const auto code = button.failedCode()) return axElementFailureText(*code);
    // Where the attribute is unsupported, the window may still be closable, so the keyboard chord
    // is allowed. A window that supports the attribute but has no button gets only its cancel
    // action or own shortcut.
    if (button.isUnsupported()) return closeFallback(window, env, control, true, false);
    if (button.isMissing()) return closeFallback(window, env, control, false, false);

    // Reading the button takes time in which the window may have gone or changed hands, so the
    // owner is checked again before anything is acted on.
    if (!control->validate(env.owner(window))) return control->refusalOutcome();
    if (env.isEnabled(*button.get()) == false) return closeFallback(window, env, control, false, true);

    // The button is read a second time and must be the same element, so that the press cannot land
    // on a button that has since been replaced.
    const AXElementAttribute again = env.closeButton(window);
    if (!again.isValue() || *again.get() != *button.get()) {
        control->recordFailure(failedWith("action.element.changed"));
        return control->refusalOutcome();
    }
    if (!control->claim()) return control->refusalOutcome();
    const AccessibilityError code = env.press(*button.get());
    if (isUnsupportedMutationCode(code)) {
        // An unsupported press closed nothing, so the fallback may still run, but only while the
        // control is valid; otherwise a late keystroke could follow an expired request.
        if (control->isStillValid()) return closeFallback(window, env, control, true, false);
        return control->refusalOutcome();
    }
    return axMutationFailureText(code);
}

// Tries the minimized attribute, the minimize button, the collapse button and the keyboard, in
// that order, moving on only when a step is unavailable or unsupported.
ActionExecutionResult AccessibilityWindowHelper::performMinimize(const AccessibilityElement& window,
                                                                 const AXWindowMutationEnvironment& env,
                                                                 WindowMutationControlPtr given) {
    const auto opened = open(std::move(given), env.owner(window));
    if (!opened) return opened.error();
    const auto& control = *opened;
    // A window that is already minimized completes without claiming the control, since nothing is
    // changed.
    if (env.isMinimized(window) == true) return Result::completed();

    // Skipped only on a definite false; if it is unknown whether the attribute can be set, setting
    // it is tried.
    if (env.isMinimizedSettable(window) != false) {
        if (!control->claim()) return control->refusalOutcome();
        const AccessibilityError code = env.minimize(window);
        // Once the control has lapsed no further step may start. An unsupported code then yields
        // the refusal, and other codes are reported as they are.
        if (!control->isStillValid()) return isUnsupportedMutationCode(code) ? control->refusalOutcome() : axMutationFailureText(code);
        // The window's state outweighs the code: if it now reads as minimized the operation
        // completed, even when the call returned an error.
        if (env.isMinimized(window) == true) return Result::completed();
        if (!isUnsupportedMutationCode(code)) return axMutationFailureText(code);
    }

    // An empty answer means this button could not be used and the next way may be tried; a result
    // ends the operation.
    const auto pressButton = [&](const AXElementAttribute& attribute) -> std::optional<Result> {
        const auto* button = attribute.get();
        if (!button || !enabledOrUnreadable(env, *button)) return std::nullopt;
        // The owner checked here is that of the button, not of the window, because the button is
        // the element about to be pressed.
        if (!control->validate(env.owner(*button))) return control->refusalOutcome();
        if (!control->claim()) return control->refusalOutcome();
        const AccessibilityError code = env.press(*button);
        if (code == AccessibilityError::success && env.isMinimized(window) == true) return Result::completed();
        if (!isUnsupportedMutationCode(code)) return axMutationFailureText(code);
        return std::nullopt;
    };
    if (auto pressed = pressButton(env.minimizeButton(window))) return *pressed;
    // Checked after the minimize button and before the collapse button, so a window that already
    // appears minimized is not sent a second action.
    if (env.alreadyMinimizedHint(window)) return failedWith("action.window.already_minimized");
    if (auto pressed = pressButton(env.collapseButton(window))) return *pressed;
    if (env.allowsKeyboardMinimize(window))
        return env.key(window, WindowCapabilityProfile::keyM, {KeyModifier::command}, control);
    return failedWith("action.window.minimize_unsupported");
}

// Works in two passes: the first collects the close buttons without pressing anything, the second
// presses them one by one. The fallback outcome is returned only while no press has been accepted,
// so a caller that falls back does not repeat work already done.
WindowCloseAllOutcome AccessibilityWindowHelper::performCloseAll(const AccessibilityElement& application,
                                                                 const AXWindowMutationEnvironment& env,
                                                                 WindowMutationControlPtr given) {
    using Outcome = WindowCloseAllOutcome;
    const auto opened = open(std::move(given), env.owner(application));
    if (!opened) return Outcome::finished(opened.error(), 0);
    const auto& control = *opened;

    const AXElementListAttribute list = env.windows(application);
    if (const auto code = list.failedCode()) {
        // An over-long list arrives as the generic failure of the list conversion.
        return Outcome::finished(axElementFailureText(*code), 0);
    }
    if (list.isMissing()) return Outcome::finished(failedWith("action.element.unavailable"), 0);
    if (list.isUnsupported()) return Outcome::fallback();
    const auto& windows = *list.get();
    if (windows.size() > maxAcceptedElementArray) return Outcome::finished(failedWith("action.element.unavailable"), 0);

    std::vector<std::pair<AccessibilityElement, AccessibilityElement>> pairs;
    // Both sets remove duplicates: a window listed twice is examined once, and two windows sharing
    // one close button yield a single press.
    std::unordered_set<AccessibilityElement> seen, buttons;
    bool needsFallback = false;
    for (const auto& window : windows) {
        if (!seen.insert(window).second) continue;
        if (!control->validate(env.owner(application))) return Outcome::finished(control->refusalOutcome(), 0);
        const AXElementAttribute button = env.closeButton(window);
        if (const auto code = button.failedCode()) return Outcome::finished(axElementFailureText(*code), 0);
        if (button.isUnsupported()) {
            // Noted rather than returned at once, so that a failed read or a lost owner at a later
            // window is still reported in preference to the fallback.
            needsFallback = true;
            continue;
        }
        if (button.isMissing()) continue;
        if (enabledOrUnreadable(env, *button.get()) && buttons.insert(*button.get()).second) pairs.emplace_back(window, *button.get());
    }
    if (needsFallback) return Outcome::fallback();
    // No windows at all counts as done, whereas windows without a single usable close button are a
    // refusal.
    if (windows.empty()) return Outcome::finished(Result::completed(), 0);
    if (pairs.empty()) return Outcome::finished(failedWith("action.state_refused"), 0);

    int pressed = 0;
    for (const auto& [window, button] : pairs) {
        std::optional<AccessibilityError> pressFailure;
        bool stopped = false;
        if (!control->isStillValid() || !control->validate(env.owner(application))) {
            stopped = true;
        } else {
            // Earlier presses may have changed the remaining windows, so each button is read again
            // and compared with the collected one. Validity is tested once more after the read
            // because the read itself uses up time.
            const AXElementAttribute again = env.closeButton(window);
            if (!control->isStillValid()) {
                stopped = true;
            } else if (!again.isValue() || *again.get() != button) {
                control->recordFailure(failedWith("action.element.changed"));
                stopped = true;
            } else if (!control->claim()) {
                stopped = true;
            } else if (const AccessibilityError code = env.press(button); code != AccessibilityError::success) {
                pressFailure = code;
            }
        }
        if (!stopped && !pressFailure) {
            ++pressed;
            continue;
        }
        // Some windows were already asked to close, so neither failure nor success would be true.
        // If the third of three presses fails, the outcome is indeterminate with a count of 2.
        if (pressed > 0) return Outcome::finished(Result::indeterminate(windowOutcomeText("action.window.stopped_partial")), pressed);
        if (pressFailure) {
            if (isUnsupportedMutationCode(*pressFailure) && control->isStillValid()) return Outcome::fallback();
            return Outcome::finished(axMutationFailureText(*pressFailure), 0);
        }
        return Outcome::finished(control->refusalOutcome(), 0);
    }
    // Reported as submitted, not completed: the presses were accepted, but nothing here checks
    // that the windows closed. At this point the number of pairs equals the number of presses.
    return Outcome::finished(Result::submitted(), static_cast<int>(pairs.size()));
}

// Returns how many presses were accepted. Refusals, failures before the first press and the
// fallback outcome all give 0.
int AccessibilityWindowHelper::closeAllWindows(const AccessibilityElement& application) {
    if (RuntimeStorage::isTestProcess()) return 0;
    const auto control = makeElementMutationControl(application, true, mutationSeconds);
    if (!control) return 0;
    const auto outcome = performCloseAll(application, AXWindowMutationEnvironment::live(), control);
    if (const auto* finished = std::get_if<WindowCloseAllOutcome::Finished>(&outcome.value)) return finished->acceptedCount;
    return 0;
}

ActionExecutionResult AccessibilityWindowHelper::performSetFullScreen(const AccessibilityElement& window, bool enabled,
                                                                      WindowMutationControlPtr given) {
    if (RuntimeStorage::isTestProcess()) return testProcessRefusal();
    // The false turns off the owner comparison in open; first use and cancellation are still
    // checked.
    const auto opened = open(std::move(given), AXLive::owner(window), false);
    if (!opened) return opened.error();
    return setFullScreenState(enabled, *opened, window);
}

ActionExecutionResult AccessibilityWindowHelper::setFullScreen(const AccessibilityElement& window, bool enabled) {
    const auto control = makeElementMutationControl(window, false, mutationSeconds);
    if (RuntimeStorage::isTestProcess()) return testProcessRefusal();
    if (!control) return failedWith("action.element.unavailable");
    return performSetFullScreen(window, enabled, control);
}

ActionExecutionResult AccessibilityWindowHelper::toggleFullScreen(const AccessibilityElement& window) {
    if (RuntimeStorage::isTestProcess()) return testProcessRefusal();
    // The control goes straight to toggleFullScreenState, without passing through open here.
    const auto control = makeElementMutationControl(window, false, mutationSeconds);
    if (!control) return failedWith("action.element.unavailable");
    return toggleFullScreenState(control, window);
}

// ---- Plain reads ---------------------------------------------------------------------------------

bool AccessibilityWindowHelper::isWindowMinimized(const AccessibilityElement& window) {
    // An unreadable state counts as not minimized; readMinimized keeps the two apart.
    return readBooleanAttribute(window, "AXMinimized", 0.12) == true;
}

std::optional<bool> AccessibilityWindowHelper::readMinimized(const AccessibilityElement& window) {
    if (RuntimeStorage::isTestProcess()) return std::nullopt;
    const auto read = AXLive::copy(window, "AXMinimized", 0.15);
    if (!read) {
        const auto code = read.error();
        // These codes say that the window has no such state, which is a definite no. Other errors
        // leave the answer unknown.
        if (code == AccessibilityError::noValue || code == AccessibilityError::notImplemented ||
            code == AccessibilityError::attributeUnsupported)
            return false;
        return std::nullopt;
    }
    return read->asBoolean();
}

bool AccessibilityWindowHelper::isWindowInNativeFullScreen(const AccessibilityElement& window) {
    if (RuntimeStorage::isTestProcess()) return false;
    return readBooleanAttribute(window, "AXFullScreen", 0.25) == true;
}

// Empty in a test process, false when no window identifier can be resolved, and otherwise true
// unless a non-empty sheet list is read.
std::optional<bool> AccessibilityWindowHelper::hasNoAttachedSheets(const AccessibilityElement& window) {
    if (RuntimeStorage::isTestProcess()) return std::nullopt;
    AXLive::setTimeout(window, 0.15);
    if (!resolveWindowId(window, 32, 0.12)) return false;
    const auto read = AXLive::copy(window, "AXSheets", 0.15);
    if (!read) return true;
    const auto sheets = read->asElements();
    if (!sheets) return true;
    return sheets->empty();
}

// ---- Frames --------------------------------------------------------------------------------------

AXWindowAttribute<platform::Rect> AccessibilityWindowHelper::readFrameAttribute(const AccessibilityElement& window) {
    AXLive::setTimeout(window, 0.12);
    return WindowLookup::frameAttribute(WindowLookup::readAttributes({"AXPosition", "AXSize"}, window));
}

// Drops the reason for a missing frame; callers that need it use readFrameAttribute.
std::optional<platform::Rect> AccessibilityWindowHelper::getWindowFrame(const AccessibilityElement& window) {
    const auto frame = readFrameAttribute(window);
    if (const auto* rect = frame.get()) return *rect;
    return std::nullopt;
}

std::optional<std::string> AccessibilityWindowHelper::bundleIdentifierForPID(platform::ProcessID pid) {
    if (pid < 1) return std::nullopt;
    auto& cache = MainThreadUISnapshotCache::shared();
    // Off the main thread an initialized snapshot has the final say: a process absent from it
    // gives an empty answer, with no second look in the workspace. The workspace is asked on the
    // main thread, or while no snapshot exists yet.
    if (!platform::MainLoop::isMainThread() && cache.hasInitializedSnapshot()) {
        const auto snapshot = cache.snapshotProcess(pid);
        return snapshot ? snapshot->bundleIdentifier : std::nullopt;
    }
    const auto services = platform::services();
    if (!services || !services->workspace) return std::nullopt;
    const auto application = services->workspace->application(pid);
    return application ? application->bundleIdentifier : std::nullopt;
}

} // namespace morvane
