/*
 * Binds focus recovery to the running system: it supplies the clock, timers, input counters,
 * window search and activation steps that the recovery environment is made of. A search runs on
 * the native window queue and delivers its target on the main thread, and an activation then
 * brings that target's process and window forward. Accessibility reads and writes on windows run
 * on that queue, with results handed back to the main thread. Time passes between those hops, so
 * one gate, covering trust, the session's wish, idle input, the target and the front application,
 * is asked again before and between steps.
 */
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"
#include "MorvaneCore/Windows/FocusNativeObservation.hpp"
#include "MorvaneCore/Windows/FocusRecoveryActivationSteps.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "MorvaneCore/Windows/NativeWindowQueue.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "MorvaneCore/Windows/WindowElementSearch.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/WindowSwitching.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;

// Timeouts and the cap are in seconds. applicationTimeout is set on elements that are read from,
// raiseTimeout goes to each of the up to three writes in exactRaise, and searchCap bounds a whole
// candidate search.
constexpr double applicationTimeout = 0.25;
constexpr double raiseTimeout = 0.35;
constexpr double searchCap = 1.5;

std::shared_ptr<const platform::Services> services() { return platform::services(); }

// Empty without a workspace service and for pids below 1, so a zero pid is never looked up.
std::optional<platform::RunningApplication> applicationOf(platform::ProcessID pid) {
    const auto s = services();
    if (!s->workspace || pid < 1) return std::nullopt;
    return s->workspace->application(pid);
}

// The live application of the target: running, same launch time, same pid.
std::optional<platform::RunningApplication> targetApplication(const FocusRecoveryTarget& target) {
    const auto app = applicationOf(target.process.pid);
    if (!app || app->isTerminated || app->pid <= 0 || app->pid != target.process.pid) return std::nullopt;
    // A pid can be given to a new process once the old one has ended, so the launch time must
    // equal the recorded one exactly. An unreadable, non-finite or non-positive time counts as no
    // match.
    const auto launched = ProcessLaunchIdentity::safeLaunchTimeInterval(*app);
    if (!launched || !std::isfinite(*launched) || *launched <= 0 || *launched != target.process.launched) return std::nullopt;
    return app;
}

// The timeout is put on the element before it is handed out, so callers do not query a hung
// application with the default wait.
AccessibilityElement applicationElement(platform::ProcessID pid) {
    const auto element = platform::Accessibility::applicationElement(pid);
    AXLive::setTimeout(element, applicationTimeout);
    return element;
}

// Conditions 2 to 7 of the gate.
bool permitsAfterTestHost(const FocusRecoveryTarget& target, const FocusRecoveryContext& context,
                          const std::function<bool()>& stillWanted, const FocusHostRules& rules) {
    // The cheap answers come first, and the scan of buttons and keys and the window snapshots
    // follow only if these pass. A false from any of them refuses the step.
    if (!rules.isTrusted()) return false;
    if (!stillWanted()) return false;
    if (!FocusRecoveryActivationSteps::isInputIdle()) return false;
    if (!targetCurrent(target)) return false;
    const auto front = FocusRecoveryProcess::frontmost();
    // Once the target's process is in front, the checks on the previous front application no
    // longer apply. This lets the later raise and verify steps pass the same gate after the
    // activation has worked.
    if (front && *front == target.process) return true;
    // Until then the front process must still be the one recorded in the context. If the user has
    // switched to a third application, or nothing is in front, the move is refused.
    if (!front || !context.front || *front != *context.front) return false;
    // Focus is taken only from an application whose windows, leaving out the ignored ones, are
    // found to be absent. Any other presence value refuses, not just a window being there.
    if (freshWindowSnapshot().presence(front->pid, context.ignoredOwnWindows) != WindowPresence::empty) return false;
    if (context.finder && !context.allowDesktop) return false;
    // Asked a second time because the input scan and snapshots above take time, during which the
    // session may have ended.
    return stillWanted();
}

// Collects this process's own windows that let mouse events through. They join the ignored set, so
// that such a window does not count as presence when this process is in front.
std::set<std::uint32_t> ownClickThroughWindows() {
    std::set<std::uint32_t> ids;
    const auto s = services();
    if (!s->windowServer || !s->workspace) return ids;
    const auto own = s->workspace->currentProcessID();
    for (const auto& row : s->windowServer->windowList(platform::WindowListOption::all)) {
        const auto pid = row.find(platform::WindowRowKey::ownerPID);
        const auto number = row.find(platform::WindowRowKey::number);
        if (pid == row.end() || number == row.end() || pid->second.asNumber() != std::optional<double>(own)) continue;
        const auto id = number->second.asNumber();
        // The id arrives as a double and must fit 1 to 4294967295 before the casts, since
        // converting an out-of-range double to an integer is undefined.
        if (!id || *id < 1 || *id > 4'294'967'295.0) continue;
        const auto window = s->windowServer->ownWindow(static_cast<platform::WindowID>(*id));
        if (window && window->ignoresMouseEvents) ids.insert(static_cast<std::uint32_t>(*id));
    }
    return ids;
}

// Takes the picture of the front application that later gate calls compare against. Off the main
// thread, or with nothing in front, the result has no front process, and the gate then passes only
// if the target is in front already.
FocusRecoveryContext liveContext() {
    if (!platform::MainLoop::isMainThread()) return {};
    FocusRecoveryContext context;
    context.front = FocusRecoveryProcess::frontmost();
    if (!context.front) return {};
    context.ignoredOwnWindows = ownClickThroughWindows();
    context.ignoredOwnWindows.merge(AutoWindowFocusManager::windowsHoldingNoFocus());
    // Must come after both sets are merged, because presence is judged without the ignored
    // windows.
    context.presence = freshWindowSnapshot().presence(context.front->pid, context.ignoredOwnWindows);
    const auto s = services();
    const auto app = s->workspace ? s->workspace->frontmostApplication() : std::nullopt;
    context.finder = app && app->bundleIdentifier == std::optional<std::string>("com.apple.finder");
    // While this is false and the Finder was in front, the gate refuses to move focus away from
    // it.
    context.allowDesktop = false;
    return context;
}

std::vector<std::uint32_t> liveInputCounters() { return sessionInputCounters(); }

} // namespace

// Both rules are functions rather than stored answers, so a permission granted or withdrawn while
// running counts at the next check. Without a permissions service the process is not trusted.
FocusHostRules FocusHostRules::live() {
    return {[] { return RuntimeStorage::isTestProcess(); },
            [] {
                const auto s = platform::services();
                return s->permissions && s->permissions->isGranted(platform::PermissionKind::accessibility);
            }};
}

// Prefers the rows from PointerWindowIdentity and asks the window server only when there are none.
// With neither source the snapshot is marked unavailable instead of empty, so missing data is not
// mistaken for an application without windows.
WindowFocusSnapshot freshWindowSnapshot() {
    if (auto rows = PointerWindowIdentity::onScreenRows()) return WindowFocusSnapshot::parse(rows);
    const auto s = services();
    if (!s->windowServer) return WindowFocusSnapshot::unavailable();
    return WindowFocusSnapshot::parse(s->windowServer->windowList(
        platform::WindowListOption::onScreenOnly | platform::WindowListOption::excludeDesktopElements));
}

// True when the target's process is the same launch as before and the target is that process's
// first visible surface in the snapshot.
bool targetCurrent(const FocusRecoveryTarget& target) {
    if (!target.isUsable()) return false;
    const auto process = FocusRecoveryProcess::fromApplication(applicationOf(target.process.pid));
    if (!process || *process != target.process) return false;
    const auto snapshot = freshWindowSnapshot();
    if (!snapshot.surfaces) return false;
    for (const auto& s : *snapshot.surfaces) {
        // The first visible surface of the process decides, and later ones are not looked at. For
        // target window 7, surfaces 9 (hidden), 7 (visible) give true, while 9 (visible), 7
        // (visible) give false.
        if (s.pid == target.process.pid && s.visible) return s.id == target.window;
    }
    return false;
}

// Gives the search its preferred display. The result is empty if the pointer position is not
// finite or the count of displays is outside 1 to 128; a display whose bounds can't be read is
// left out.
std::optional<platform::Rect> pointerDisplayBounds() {
    const auto s = services();
    if (!s->inputEvents || !s->displays) return std::nullopt;
    const auto point = s->inputEvents->pointerLocation();
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    const auto ids = s->displays->activeDisplays();
    if (ids.empty() || ids.size() > 128) return std::nullopt;
    std::vector<platform::Rect> bounds;
    for (const auto id : ids) {
        if (const auto b = s->displays->displayBounds(id)) bounds.push_back(*b);
    }
    return displayBounds(point, bounds);
}

std::optional<FocusRecoveryTarget> FocusCandidateEnvironment::liveSearch(const std::set<std::uint32_t>& excludedWindows,
                                                                         const std::set<platform::ProcessID>& excludedPids,
                                                                         std::function<bool()> stillWanted, double deadline,
                                                                         const FocusHostRules& rules) {
    if (rules.isTestProcess() || !rules.isTrusted()) return std::nullopt;
    // The search ends at its own cap or at the session's deadline, whichever is earlier. At time
    // 100, a deadline of 104 gives 101.5 and a deadline of 101 stays 101.
    const double capped = std::min(monotonicNowSeconds() + searchCap, deadline);
    WindowMutationControl control(std::nullopt, nullptr, capped, WindowMutationControl::defaultClock(),
                                  WindowMutationControl::validationFromPredicate(stillWanted));
    const auto lookup = WindowLookupEnvironment::live();
    FocusCandidateEnvironment env;
    const auto s = services();
    env.ownPID = s->workspace ? s->workspace->currentProcessID() : 0;
    env.snapshot = freshWindowSnapshot;
    env.preferredDisplay = pointerDisplayBounds();
    env.process = [](platform::ProcessID pid) { return FocusRecoveryProcess::fromPid(pid); };
    env.eligible = [](platform::ProcessID pid) { return isEligible(applicationOf(pid)); };
    // Confirms that a window from the snapshot can also be found through accessibility, in the
    // same process launch. The lambda holds references to locals of this call, so env must not
    // outlive it.
    env.exact = [&](std::uint32_t window, const FocusRecoveryProcess& process) {
        if (!stillWanted()) return false;
        const auto current = FocusRecoveryProcess::fromApplication(applicationOf(process.pid));
        if (!current || *current != process) return false;
        const auto app = applicationElement(process.pid);
        return foundElement(WindowLookup::findWindowElement(window, app, lookup, control, false,
                                                            WindowLookupNode::minimumUsableSide)) != nullptr;
    };
    return scan(excludedWindows, excludedPids, env, control);
}

// ---- Activation steps

namespace FocusRecoveryActivationSteps {

// Reports whether no mouse button (0 to 31) and no key (0 to 127) is down, stopping at the first
// one that is. Without an input service it answers true. A held key therefore blocks every step
// behind the gate until it is released.
bool isInputIdle() {
    const auto s = services();
    if (!s->inputEvents) return true;
    for (std::uint32_t button = 0; button < 32; ++button) {
        if (s->inputEvents->buttonState(button)) return false;
    }
    for (std::uint16_t key = 0; key < 128; ++key) {
        if (s->inputEvents->keyState(key)) return false;
    }
    return true;
}

bool permits(const FocusRecoveryTarget& target, const FocusRecoveryContext& context, const std::function<bool()>& stillWanted,
             const FocusHostRules& rules) {
    // Checked before anything else, so in a test process no live window, input or permission state
    // is read.
    if (rules.isTestProcess()) return false;
    return permitsAfterTestHost(target, context, stillWanted, rules);
}

// Raises one exact window, then makes it main and focused. It runs on the native window queue and
// reports nothing back; whether it worked is found out by the separate verify steps.
void exactRaise(const FocusRecoveryTarget& target, const FocusRecoveryContext& context, const std::function<bool()>& isCurrent,
                const std::function<bool()>& stillWanted, double deadline, const FocusHostRules& rules) {
    if (rules.isTestProcess() || !isCurrent() || !permitsAfterTestHost(target, context, stillWanted, rules)) return;
    const auto app = applicationElement(target.process.pid);
    const auto lookup = WindowLookupEnvironment::live();
    WindowMutationControl control(target.process.pid, nullptr, deadline, WindowMutationControl::defaultClock(),
                                  WindowMutationControl::validationFromPredicate([&] {
                                      // The control asks this predicate whenever it is checked, so
                                      // the lookup as well as the writes stop once the gate
                                      // closes. Trust and the target are read again last, because
                                      // the gate itself takes time.
                                      return isCurrent() && permitsAfterTestHost(target, context, stillWanted, rules) &&
                                             rules.isTrusted() && targetCurrent(target);
                                  }));
    if (target.window == 0 || !control.isStillValid()) return;
    const auto found = WindowLookup::findWindowElement(target.window, app, lookup, control, false, WindowLookupNode::minimumUsableSide);
    const auto* element = foundElement(found);
    if (!element || !control.isStillValid()) return;
    const auto window = *element;
    // Run before each write. It reads the element afresh and requires the target's pid and window
    // id, so a write does not reach an element that has come to stand for something else. Validity
    // is checked on both sides of that read, which may be slow.
    const auto still = [&] {
        if (!control.isStillValid()) return false;
        const auto node = lookup.read(window);
        if (!node || node->pid != std::optional(target.process.pid) || node->id != std::optional<platform::WindowID>(target.window))
            return false;
        if (!WindowLookupNode::isStandardUsable(node, false, false, WindowLookupNode::minimumUsableSide)) return false;
        return control.isStillValid();
    };
    // The order is raise, main, focused, and a refused or failed step ends the sequence, so the
    // application is not told to focus a window that could not be raised. Only the last write's
    // result is dropped, as nothing follows it.
    if (!still() || AXLive::perform(window, "AXRaise", raiseTimeout) != AccessibilityError::success) return;
    if (!still() || AXLive::set(window, "AXMain", AccessibilityValue::boolean(true), raiseTimeout) != AccessibilityError::success)
        return;
    if (!still()) return;
    (void)AXLive::set(app, "AXFocusedWindow", AccessibilityValue::element(window), raiseTimeout);
}

FocusActivationEnvironment environment(const FocusRecoveryTarget& target, const FocusRecoveryContext& context,
                                       std::function<bool()> stillWanted, double deadline, const FocusHostRules& rules) {
    // Captures by value, as do the steps below: they run after this function has returned, some of
    // them on another thread.
    auto gate = [=] { return permits(target, context, stillWanted, rules); };
    FocusActivationEnvironment io;
    // Opening an application's executable through the workspace would start a second instance
    // here, so the running application is asked to come forward instead and the step replies once
    // that request was made.
    io.open = [=](FocusActivationEnvironment::IsCurrent isCurrent, std::function<void()> done) {
        if (!isCurrent() || !gate()) return;
        const auto app = targetApplication(target);
        if (!app) return;
        // Looking up the application takes time, so currency, trust and the gate are asked again
        // right before the request. On any refusal the step returns without calling done.
        if (!isCurrent() || !rules.isTrusted() || !permitsAfterTestHost(target, context, stillWanted, rules)) return;
        const auto s = services();
        if (!s->workspace) return;
        s->workspace->activate(app->pid);
        deliverOnMain(std::move(done));
    };
    io.activate = [=](FocusActivationEnvironment::IsCurrent isCurrent) {
        if (!isCurrent() || !gate()) return;
        const auto app = targetApplication(target);
        if (!app || !isCurrent()) return;
        (void)CooperativeAppActivation::activate(app->pid);
    };
    io.elevate = [=](FocusActivationEnvironment::IsCurrent isCurrent) {
        // The raise only starts when the queue reaches it, so exactRaise checks isCurrent and the
        // gate itself instead of relying on a check made here.
        nativeWindowQueue().async([=] { exactRaise(target, context, isCurrent, stillWanted, deadline, rules); });
    };
    io.verify = [=] {
        if (!gate()) return false;
        // Looks at the process alone. Whether the right window has focus is answered by
        // verifyAsync.
        return FocusRecoveryProcess::frontmost() == std::optional(target.process);
    };
    io.escalate = [=](FocusActivationEnvironment::IsCurrent isCurrent, std::function<void()> done) {
        const auto app = isCurrent() && gate() ? targetApplication(target) : std::nullopt;
        // done is called on this path too, at once and on the calling thread. On the other path it
        // follows on the main thread after the raise has been tried.
        if (!app || !isCurrent()) {
            done();
            return;
        }
        (void)CooperativeAppActivation::activate(app->pid);
        nativeWindowQueue().async([=] {
            exactRaise(target, context, isCurrent, stillWanted, deadline, rules);
            deliverOnMain(done);
        });
    };
    io.later = [](double delay, std::function<void()> block) { return WindowFocusNative::scheduleTimer(delay, std::move(block)); };
    io.deliver = [](std::function<void()> block) { deliverOnMain(std::move(block)); };
    io.verifyAsync = [=](std::function<void(bool)> completion) {
        nativeWindowQueue().async([=] {
            auto answer = [&]() -> bool {
                if (!gate()) return false;
                // With no window active an application still names its frontmost window focused:
                // the focus has not come back until the window server names a window active.
                if (const auto s = services(); s->windowSwitching && !s->windowSwitching->activeWindow()) return false;
                const auto app = applicationElement(target.process.pid);
                const auto lookup = WindowLookupEnvironment::live();
                const auto focused = lookup.focused(app);
                const auto* element = focused.get();
                // The gate is asked after each accessibility read, because the application may
                // take a while to answer and the user may have acted meanwhile.
                if (!element || !permitsAfterTestHost(target, context, stillWanted, rules)) return false;
                AXLive::setTimeout(*element, applicationTimeout);
                const auto node = lookup.read(*element);
                if (!node || !permitsAfterTestHost(target, context, stillWanted, rules)) return false;
                // The right application with another of its windows focused still counts as not
                // recovered.
                if (node->pid != std::optional(target.process.pid) || node->id != std::optional<platform::WindowID>(target.window))
                    return false;
                return WindowLookupNode::isStandardUsable(node, true, false, WindowLookupNode::minimumUsableSide);
            };
            // Each refusal above becomes false, so completion gets an answer on the main thread in
            // those cases as well.
            const bool result = answer();
            deliverOnMain([completion, result] { completion(result); });
        });
    };
    return io;
}

// Starts the activation and returns a handle that cancels it. The handle's closure shares
// ownership of the activation, which therefore lives at least as long as the handle does.
WindowFocusTimer activate(const FocusRecoveryTarget& target, double deadline, const FocusRecoveryContext& context,
                          std::function<bool()> stillWanted, std::function<void(bool)> completion, const FocusHostRules& rules) {
    auto activation = FocusActivation::create(
        environment(target, context, stillWanted, deadline, rules), deadline, [] { return monotonicNowSeconds(); },
        [=] { return permits(target, context, stillWanted, rules); }, std::move(completion));
    activation->start();
    return WindowFocusTimer{[activation] { activation->cancel(); }};
}

} // namespace FocusRecoveryActivationSteps

FocusRecoveryEnvironment FocusRecoveryEnvironment::live() { return liveWithRules(FocusHostRules::live()); }

// The rules are copied into the closures that need them, so the environment does not depend on the
// caller's object.
FocusRecoveryEnvironment FocusRecoveryEnvironment::liveWithRules(const FocusHostRules& rules) {
    FocusRecoveryEnvironment io;
    io.now = [] { return monotonicNowSeconds(); };
    io.front = [] { return FocusRecoveryProcess::frontmost(); };
    io.input = liveInputCounters;
    io.main = [](std::function<void()> work) { deliverOnMain(std::move(work)); };
    io.later = [](double delay, std::function<void()> work) { return WindowFocusNative::scheduleTimer(delay, std::move(work)); };
    io.install = [rules](std::function<void(FocusRecoveryEvent)> handler) -> std::function<void()> {
        // A test process gets no observation, but still a callable stop function, so the caller
        // need not tell the cases apart.
        if (rules.isTestProcess()) return [] {};
        auto observation = FocusNativeObservation::create(std::move(handler));
        observation->start(false);
        // The returned function owns the observation and is the way to stop it.
        return [observation] { observation->stop(); };
    };
    io.context = liveContext;
    io.candidate = [rules](std::set<std::uint32_t> windows, std::set<platform::ProcessID> pids, double deadline,
                           StillWanted stillWanted, std::function<void(std::optional<FocusRecoveryTarget>)> completion) {
        // The search may take up to its cap, so it is kept off the main thread. completion runs on
        // the main thread even when no target was found, and then receives an empty value.
        nativeWindowQueue().async([=] {
            auto target = FocusCandidateEnvironment::liveSearch(windows, pids, stillWanted, deadline, rules);
            deliverOnMain([completion, target] { completion(target); });
        });
    };
    // The qualified name is needed: inside this member function a plain targetCurrent would name
    // the environment's own field.
    io.targetCurrent = [](const FocusRecoveryTarget& target) { return morvane::targetCurrent(target); };
    io.activate = [rules](FocusRecoveryTarget target, double deadline, FocusRecoveryContext context, StillWanted stillWanted,
                          std::function<void(bool)> completion) {
        return FocusRecoveryActivationSteps::activate(target, deadline, context, std::move(stillWanted), std::move(completion), rules);
    };
    return io;
}

} // namespace morvane
