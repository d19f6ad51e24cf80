#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "Platform/Host/TimerHandle.hpp"

namespace morvane::app {

// The pointer operations of the cursor guard. Main thread.
struct WindowSwitcherCursorEnvironment {
    std::function<void(bool)> setBackgroundCursorAuthority;
    std::function<bool()> isCursorVisible;
    std::function<std::int32_t()> currentCursorSeed;
    std::function<void()> clearObscuredCursorLatch;
    std::function<void()> forceShowHiddenCursor;
    std::function<void()> applyArrowCursor;
    std::function<double()> now;
    bool enableLiveTimer = false;

    // Does nothing; the pointer always counts as visible.
    static const WindowSwitcherCursorEnvironment& noop();
    // X11 keeps no per-client "hidden until moved" state the panel could be fighting, and the
    // panel sets its own arrow cursor through the toolkit: the live form is the inert one.
    static const WindowSwitcherCursorEnvironment& live() { return noop(); }
    // Names each hook for a look over the running program's composition (HookAudit).
    void auditHooks(HookAudit& audit) const;
};

// Keeps the arrow pointer over the switcher panel for the length of a session: claims the
// pointer while in the background, re-asserts the arrow when something else changed it, nudges a
// hidden pointer back and polls with a watchdog. Main thread only.
class WindowSwitcherCursorGuard {
public:
    static constexpr double watchdogInterval = 0.1;
    static constexpr double obscureNudgeCooldown = 0.2;
    static constexpr double explicitHideFollowUpDelay = 0.025;

    explicit WindowSwitcherCursorGuard(WindowSwitcherCursorEnvironment environment);
    ~WindowSwitcherCursorGuard();

    bool isSessionActive() const { return isSessionActive_; }
    std::uint64_t sessionRevision() const { return sessionRevision_; }
    std::optional<std::int32_t> lastAssertedSeed() const { return lastAssertedSeed_; }
    bool hasWatchdog() const { return static_cast<bool>(watchdogTimer_); }

    void beginSession();
    void endSession();
    void refreshForHUDUpdate() { assertArrowCursor(true); }
    void handlePointerActivityInsideHUD() {
        if (isSessionActive_) assertArrowCursor(false);
    }
    void reassertArrowCursor(bool force) { assertArrowCursor(force); }

private:
    void assertArrowCursor(bool force);
    void scheduleExplicitHideFollowUp();
    void startWatchdogIfNeeded();

    WindowSwitcherCursorEnvironment env_;
    bool isSessionActive_ = false;
    std::uint64_t sessionRevision_ = 0;
    std::optional<std::int32_t> lastAssertedSeed_;
    double lastObscureNudgeAt_ = -std::numeric_limits<double>::infinity();
    platform::TimerHandle pendingVisibilityFollowUp_;
    platform::TimerHandle watchdogTimer_;
    std::shared_ptr<WindowSwitcherCursorGuard*> self_ = std::make_shared<WindowSwitcherCursorGuard*>(this);
};

} // namespace morvane::app
