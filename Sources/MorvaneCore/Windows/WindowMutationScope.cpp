/*
 * Builds a check that the window or application about to be changed is still the one chosen at the
 * start. make() records a baseline of process, launch token, frontmost process and element, and
 * returns a callable that shares one ScopeState across its calls. A call runs verify(), which
 * compares the process side first and then reads the element's role and its standing in the
 * application; this second part is skipped shortly after a full pass. No value means that the
 * target holds, while a mismatch or a failed read comes back as the result to report.
 */
#include "MorvaneCore/Windows/WindowMutationScope.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;

// In seconds. verify() passes this wait twice, for the process and for the front application,
// which allows 0.15 + 0.15 = 0.3 s before the role is read.
constexpr double mainThreadWait = 0.15;
constexpr double elementTimeout = 0.3;
constexpr double windowNumberTimeout = 0.15;
constexpr int windowNumberDepth = 8;
constexpr double recentPassSeconds = 0.015;

ActionExecutionResult changed() { return ActionExecutionResult::failed(windowOutcomeText("action.element.changed")); }

// The state one scope's validation carries from check to check. The checks of one run are made
// one after another, so the boxes need no lock of their own.
struct ScopeState {
    AccessibilityElement element;
    WindowMutationIdentity expected;
    std::int64_t launchToken = 0;
    platform::ProcessID pid = 0;
    bool applicationTarget = false;
    bool acceptsUnfocused = false;
    AccessibilityElement application;
    // Negative until the first full pass; verify() tests for > 0 before it trusts the value.
    double lastVerified = -1.0;
    // Tells "not looked up yet" from "looked up and not found": once true, an empty windowNumber
    // is final and the lookup is not repeated.
    bool resolved = false;
    std::optional<platform::WindowID> windowNumber;
    WindowMutationScopeEnvironment environment;
};

// Dialogs and sheets count as windows only for a scope that accepts unfocused targets; otherwise
// the role must be exactly AXWindow.
bool isWindowRole(const std::string& role, bool acceptsUnfocused) {
    if (role == "AXWindow") return true;
    return acceptsUnfocused && (role == "AXDialog" || role == "AXSheet" || role == "AXSystemDialog");
}

// A read that yields no list answers false, just like a list without the element, so callers that
// need to tell the two apart look at the read's error themselves.
bool listContains(const platform::AccessibilityResult<platform::AccessibilityValue>& read, const AccessibilityElement& element) {
    const auto list = axElementListAttribute(read);
    const auto* elements = list.get();
    return elements && std::ranges::find(*elements, element) != elements->end();
}

// Whether the target is still one of its application's windows: the first listing that finds it.
std::expected<bool, ActionExecutionResult> isMemberWindow(ScopeState& state) {
    // A disabled accessibility service ends the search at whichever listing meets it, since the
    // remaining reads could not succeed either. An invalid application element ends it only here.
    // Other errors fall through to the next listing, so one unanswered attribute does not condemn
    // a window that another can still show.
    const auto windows = AXLive::copy(state.application, "AXWindows");
    if (!windows && (windows.error() == AccessibilityError::apiDisabled || windows.error() == AccessibilityError::invalidUIElement))
        return std::unexpected(axElementFailureText(windows.error()));
    if (windows || windows.error() != AccessibilityError::cannotComplete) {
        if (listContains(windows, state.element)) return true;
    }
    for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
        const auto read = AXLive::copy(state.application, attribute);
        if (!read && read.error() == AccessibilityError::apiDisabled)
            return std::unexpected(ActionExecutionResult::failed(windowOutcomeText("action.element.permission")));
        if (read && read->asElement() == state.element) return true;
    }
    const auto children = AXLive::copy(state.application, "AXChildren");
    if (!children && children.error() == AccessibilityError::apiDisabled)
        return std::unexpected(ActionExecutionResult::failed(windowOutcomeText("action.element.permission")));
    if (listContains(children, state.element)) return true;
    // Last resort when no listing names the element: its window number is resolved again and must
    // equal the stored one. With 412 stored, a second 412 lets the window server decide by owner
    // and visibility, while 413 or no number answers false. Zero is never taken as a number.
    if (state.windowNumber && *state.windowNumber != 0) {
        const auto again = AccessibilityWindowHelper::resolveWindowId(state.element, windowNumberDepth, windowNumberTimeout);
        if (again == state.windowNumber) return isWindowOnScreen(*state.windowNumber, state.pid);
    }
    return false;
}

// An error carries its own reason to report. A plain false means that the reads worked but the
// window is not current, and verify() turns that into the "changed" result.
std::expected<bool, ActionExecutionResult> windowCurrency(ScopeState& state, const std::string& role) {
    if (state.applicationTarget) {
        if (role == "AXApplication") return true;
        return std::unexpected(changed());
    }
    if (!isWindowRole(role, state.acceptsUnfocused)) return std::unexpected(changed());
    AXLive::setTimeout(state.application, elementTimeout);
    // Membership is enough here; a scope that does not accept unfocused targets goes on to require
    // that the element be the focused window itself.
    if (state.acceptsUnfocused) return isMemberWindow(state);
    const auto focused = AXLive::copy(state.application, "AXFocusedWindow");
    if (!focused) {
        // The application answered and has no focused window, so the target has lost its focus;
        // this is reported as a change and not as a read failure.
        if (focused.error() == AccessibilityError::noValue) return std::unexpected(changed());
        return std::unexpected(axElementFailureText(focused.error()));
    }
    const auto element = focused->asElement();
    // The read succeeded but its value is no element, so there is no real accessibility error to
    // pass on.
    if (!element) return std::unexpected(axElementFailureText(AccessibilityError::success));
    return *element == state.element;
}

void logMismatch(const ScopeState& state, platform::ProcessID owner) {
    const auto cachedFront = MainThreadUISnapshotCache::shared().snapshotFrontPID();
    FenroLog::debug("WindowAction",
                    fmt::format("· scope process/front mismatch rejected pid={} owner={} expectedFront={} cachedFront={}",
                                state.pid, owner, state.expected.front.value_or(0), cachedFront));
}

std::optional<ActionExecutionResult> verify(ScopeState& state) {
    auto ax = platform::services() ? platform::services()->accessibility : nullptr;
    if (!ax) return axElementFailureText(AccessibilityError::failure);
    // The owner is asked of the element on each check and compared with the baseline pid by
    // matches().
    const auto ownerRead = ax->processIdentifier(state.element);
    if (!ownerRead) return axElementFailureText(ownerRead.error());
    const platform::ProcessID owner = *ownerRead;

    const auto& env = state.environment;
    const auto snapshot = env.processSnapshot(state.pid, state.launchToken, mainThreadWait);
    // The token stays empty for a process that is gone, terminated or without a launch time. It is
    // what separates the original process from a later one that was given the same pid.
    std::optional<std::int64_t> token;
    if (snapshot && !snapshot->isTerminated && snapshot->launchTimeInterval)
        token = WindowMutationIdentity::launchToken(*snapshot->launchTimeInterval);
    if (!token) {
        logMismatch(state, owner);
        return changed();
    }

    // matches() wants the front process to be equal, so a related one is replaced by the expected
    // one first. With 500 expected and 731 in front, a related 731 becomes 500 and passes; an
    // unrelated 731 stays and is refused, as is an empty front.
    std::optional<platform::ProcessID> front = env.frontmostPID(state.expected.front, mainThreadWait);
    if (front && state.expected.front &&
        (*front == *state.expected.front || env.isRelated(*front, *state.expected.front))) {
        front = state.expected.front;
    }

    // The last flag is set to true provisionally, so the first comparison judges only owner,
    // launch token and front. The real answer is filled in after the role has been read.
    WindowMutationIdentity current{owner, token, front, state.element, true, true, true};
    if (!WindowMutationIdentity::matches(state.expected, current)) {
        logMismatch(state, owner);
        return changed();
    }

    // After a full pass at 20.000, a check at 20.010 is 0.010 s later and skips the element reads;
    // one at 20.020 makes them again. The skip leaves lastVerified as it is, so a dense run of
    // checks cannot put off the next full one indefinitely.
    const double now = env.now();
    if (state.lastVerified > 0 && now - state.lastVerified < recentPassSeconds && state.pid == owner &&
        token == state.expected.process && front && front == state.expected.front) {
        return std::nullopt;
    }

    // make() can leave the number unresolved. It gets one more try here, and the flag is set first
    // so that a failed lookup does not cost its timeout on every check.
    if (!state.resolved) {
        state.resolved = true;
        state.windowNumber = AccessibilityWindowHelper::resolveWindowId(state.element, windowNumberDepth, windowNumberTimeout);
    }

    const auto role = AXLive::copy(state.element, "AXRole", elementTimeout);
    if (!role) return axElementFailureText(role.error());
    const std::string* roleText = role->asString();
    if (!roleText) return ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable"));

    const auto currency = windowCurrency(state, *roleText);
    if (!currency) return currency.error();
    current.windowCurrent = *currency;
    // Same comparison, now with the window's real standing. Only this pass moves lastVerified, to
    // the time taken before the reads, so slow reads use up part of the 15 ms.
    if (WindowMutationIdentity::matches(state.expected, current)) {
        state.lastVerified = now;
        return std::nullopt;
    }
    return changed();
}

} // namespace

// The baseline is tested as well as the current state: without a positive pid or a front process
// it matches nothing, so two empty fronts do not pass as equal.
bool WindowMutationIdentity::matches(const WindowMutationIdentity& expected, const WindowMutationIdentity& current) {
    if (!(expected.pid > 0) || !expected.front || !expected.readable || !expected.alive || !expected.windowCurrent) return false;
    return current.pid == expected.pid && current.process == expected.process && current.front && current.front == expected.front &&
           current.root == expected.root && current.readable && current.alive && current.windowCurrent;
}

std::optional<std::int64_t> WindowMutationIdentity::launchToken(double launchTime) { return morvane::launchToken(launchTime); }

WindowMutationScopeEnvironment WindowMutationScopeEnvironment::live() {
    WindowMutationScopeEnvironment env;
    env.isMainThread = [] { return platform::MainLoop::isMainThread(); };
    env.processSnapshot = [](platform::ProcessID pid, std::optional<std::int64_t> expectedToken, double wait) {
        return MainThreadUISnapshotCache::shared().resolveProcessSnapshot(pid, expectedToken, wait);
    };
    env.frontmostPID = [](std::optional<platform::ProcessID> expected, double wait) {
        return MainThreadUISnapshotCache::shared().resolveFrontmostPID(expected, wait);
    };
    env.isRelated = [](platform::ProcessID a, platform::ProcessID b) { return ProcessRelationship::isRelated(a, b); };
    env.now = [] { return monotonicNowSeconds(); };
    env.isTestProcess = [] { return RuntimeStorage::isTestProcess(); };
    return env;
}

std::optional<WindowMutationScope> WindowMutationScope::make(const AccessibilityElement& element, platform::ProcessID pid,
                                                             bool applicationTarget, bool acceptsUnfocused,
                                                             const WindowMutationScopeEnvironment& environment) {
    // No scope is made without a full baseline: a positive pid, a running process with a launch
    // token, and a front process. Callers must handle the empty result, which is also what a test
    // process gets.
    if (pid <= 0 || environment.isTestProcess()) return std::nullopt;
    // No token is expected yet; whichever process holds the pid now becomes the baseline for later
    // checks.
    const auto snapshot = environment.processSnapshot(pid, std::nullopt, mainThreadWait);
    if (!snapshot || snapshot->isTerminated || !snapshot->launchTimeInterval) return std::nullopt;
    const auto token = WindowMutationIdentity::launchToken(*snapshot->launchTimeInterval);
    if (!token) return std::nullopt;
    const auto front = environment.frontmostPID(std::nullopt, mainThreadWait);
    if (!front || *front <= 0) return std::nullopt;

    // Held by shared pointer because the returned callable outlives this call; its copies share
    // the last pass and the window number.
    auto state = std::make_shared<ScopeState>();
    state->element = element;
    state->expected = {pid, token, front, element, true, true, true};
    state->launchToken = *token;
    state->pid = pid;
    state->applicationTarget = applicationTarget;
    state->acceptsUnfocused = acceptsUnfocused;
    state->application = AccessibilityElement::application(pid);
    AXLive::setTimeout(state->application, elementTimeout);
    state->environment = environment;
    if (!applicationTarget) {
        // The main thread takes the direct lookup, other threads the one with a depth and a
        // timeout. If either finds nothing, resolved stays false and verify() tries once more.
        state->windowNumber = environment.isMainThread()
                                  ? AXLive::windowNumber(element)
                                  : AccessibilityWindowHelper::resolveWindowId(element, windowNumberDepth, windowNumberTimeout);
    }
    state->resolved = state->windowNumber.has_value() || applicationTarget;
    return WindowMutationScope{pid, [state] { return verify(*state); }};
}

bool isWindowOnScreen(platform::WindowID number, platform::ProcessID pid) {
    if (number == 0 || pid <= 0) return false;
    const auto services = platform::services();
    if (!services || !services->windowServer) return false;
    const auto rows = services->windowServer->windowList(platform::WindowListOption::includingWindow, number);
    if (rows.empty()) return false;
    // Only the first row is considered, so its number and owner are compared below before its
    // visibility counts.
    const platform::WindowRow& row = rows.front();
    const auto own = services->workspace ? services->workspace->currentProcessID() : 0;
    const auto window = WindowServerWindow::fromRow(row, {}, own);
    if (!window || window->id != number || window->pid != pid) return false;
    const auto onScreen = row.find(platform::WindowRowKey::isOnscreen);
    // A row without the on-screen key counts as not on screen.
    return onScreen != row.end() && onScreen->second.asBoolean() == true;
}

} // namespace morvane
