/*
 * Every path here ends in the injected environment hooks, so the guard itself holds only session
 * state: an active flag, a revision number, the last cursor seed and two timers. Starting or
 * ending a session raises the revision and cancels both timers, and the timer callbacks compare
 * the revision they captured before touching the pointer. Updates, pointer activity and the
 * watchdog meet in one method, which uses the seed to skip work when nothing has changed the
 * cursor.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherCursorGuard.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

namespace morvane::app {

const WindowSwitcherCursorEnvironment& WindowSwitcherCursorEnvironment::noop() {
    // Allocated once and not deleted, so the reference stays usable while other statics are being
    // destroyed.
    static const auto* environment = new WindowSwitcherCursorEnvironment{
        .setBackgroundCursorAuthority = inertHook<void(bool)>("an X11 client sets the pointer over its own windows without claiming it"),
        .isCursorVisible = inertAnswer<bool()>(true, "X11 keeps no per-client hidden-until-moved pointer: it counts as visible"),
        .currentCursorSeed = inertAnswer<std::int32_t()>(std::int32_t{1}, "the panel's arrow is set once through the toolkit; no change of it is followed"),
        .clearObscuredCursorLatch = inertHook<void()>("X11 keeps no per-client hidden-until-moved pointer to clear"),
        .forceShowHiddenCursor = inertHook<void()>("X11 keeps no per-client hidden pointer to show again"),
        .applyArrowCursor = inertHook<void()>("the panel sets its own arrow pointer through the toolkit"),
        .now = [] { return platform::clock().uptime(); },
        .enableLiveTimer = false,
    };
    return *environment;
}

WindowSwitcherCursorGuard::WindowSwitcherCursorGuard(WindowSwitcherCursorEnvironment environment) : env_(std::move(environment)) {}

WindowSwitcherCursorGuard::~WindowSwitcherCursorGuard() {
    pendingVisibilityFollowUp_.cancel();
    watchdogTimer_.cancel();
}

void WindowSwitcherCursorGuard::beginSession() {
    ++sessionRevision_;
    pendingVisibilityFollowUp_.cancel();
    pendingVisibilityFollowUp_ = {};
    watchdogTimer_.cancel();
    watchdogTimer_ = {};
    // Beginning again without an end restarts the timers but does not claim authority twice, so
    // the single release in endSession balances it.
    if (!isSessionActive_) {
        isSessionActive_ = true;
        env_.setBackgroundCursorAuthority(true);
    }
    assertArrowCursor(true);
    startWatchdogIfNeeded();
}

void WindowSwitcherCursorGuard::endSession() {
    ++sessionRevision_;
    pendingVisibilityFollowUp_.cancel();
    pendingVisibilityFollowUp_ = {};
    watchdogTimer_.cancel();
    watchdogTimer_ = {};
    lastAssertedSeed_.reset();
    // Minus infinity lets the first hidden pointer of the next session be nudged without waiting
    // out the cooldown.
    lastObscureNudgeAt_ = -std::numeric_limits<double>::infinity();
    if (isSessionActive_) {
        isSessionActive_ = false;
        env_.setBackgroundCursorAuthority(false);
    }
}

void WindowSwitcherCursorGuard::assertArrowCursor(bool force) {
    if (!isSessionActive_) return;
    if (!env_.isCursorVisible()) {
        const double t = env_.now();
        // The cooldown limits only the nudge, not the arrow: after a nudge at 5.0 s, a watchdog
        // tick at 5.1 s skips this block but still applies the arrow below.
        if (t - lastObscureNudgeAt_ >= obscureNudgeCooldown) {
            lastObscureNudgeAt_ = t;
            env_.clearObscuredCursorLatch();
            scheduleExplicitHideFollowUp();
        }
    } else if (!force && lastAssertedSeed_ && env_.currentCursorSeed() == *lastAssertedSeed_) {
        return;
    }
    env_.applyArrowCursor();
    // Read after applying, so the guard's own change is not taken for someone else's on the next
    // check.
    lastAssertedSeed_ = env_.currentCursorSeed();
}

void WindowSwitcherCursorGuard::scheduleExplicitHideFollowUp() {
    pendingVisibilityFollowUp_.cancel();
    pendingVisibilityFollowUp_ = {};
    if (!env_.enableLiveTimer) return;
    // self_ dies with the guard, so a callback that outlives it fails to lock and returns.
    std::weak_ptr<WindowSwitcherCursorGuard*> weak = self_;
    pendingVisibilityFollowUp_ = platform::MainLoop::shared().after(explicitHideFollowUpDelay, [weak, revision = sessionRevision_] {
        const auto self = weak.lock();
        if (!self) return;
        auto& guard = **self;
        if (!guard.isSessionActive_ || guard.sessionRevision_ != revision) return;
        guard.pendingVisibilityFollowUp_ = {};
        // A pointer still hidden after the delay was not merely obscured, so clearing the latch
        // was not enough and it is shown by force.
        if (guard.env_.isCursorVisible()) return;
        guard.env_.forceShowHiddenCursor();
        guard.env_.applyArrowCursor();
        guard.lastAssertedSeed_ = guard.env_.currentCursorSeed();
    });
}

void WindowSwitcherCursorGuard::startWatchdogIfNeeded() {
    if (!env_.enableLiveTimer || watchdogTimer_) return;
    std::weak_ptr<WindowSwitcherCursorGuard*> weak = self_;
    watchdogTimer_ = platform::MainLoop::shared().every(watchdogInterval, [weak, revision = sessionRevision_] {
        const auto self = weak.lock();
        if (!self) return;
        auto& guard = **self;
        if (guard.isSessionActive_ && guard.sessionRevision_ == revision) return guard.assertArrowCursor(false);
        guard.watchdogTimer_.cancel();
        guard.watchdogTimer_ = {};
    });
}

} // namespace morvane::app
