#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Switcher/TwoStageActivationWatcher.hpp"
#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "Platform/AccessibilityElement.hpp"
#include "Platform/AccessibilityError.hpp"
#include "Platform/Workspace.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace morvane {

// The platform calls of activation and of the row actions, replaceable one by one. Every
// operation may run on the activation queue unless it says main thread.
struct WindowSwitcherActionEnvironment {
    std::function<bool()> isSelfCheckHost;
    std::function<bool()> isAccessibilityTrusted;
    std::function<std::optional<platform::RunningApplication>(platform::ProcessID)> application;
    std::function<std::optional<platform::ProcessID>()> frontmostPID;
    // The front application read afresh on the main thread (the UI snapshot refreshed with it);
    // none falls back to `frontmostPID`.
    std::function<std::optional<platform::ProcessID>()> syncFrontmostPID;
    std::function<bool(platform::ProcessID, platform::ProcessID)> isRelated;
    // Brings the window forward (its space first), unhiding and unminimizing as needed.
    std::function<bool(platform::ProcessID, platform::WindowID, const std::function<bool()>& stillWanted)> activateWindow;
    std::function<bool(platform::ProcessID)> activateApplication;
    std::function<std::optional<platform::WindowID>(platform::ProcessID)> focusedWindowID;
    std::function<bool(platform::ProcessID)> hide;
    std::function<bool(platform::ProcessID)> unhide;
    // A polite quit: the windows are asked to close, then the checked process to end.
    std::function<bool(platform::ProcessID)> terminate;
    std::function<std::optional<platform::AccessibilityElement>(platform::ProcessID, platform::WindowID)> findWindow;
    std::function<std::optional<bool>(const platform::AccessibilityElement&)> readMinimized;
    std::function<ActionExecutionResult(const platform::AccessibilityElement&)> minimizeWindow;
    std::function<ActionExecutionResult(const platform::AccessibilityElement&)> restoreWindow;
    std::function<ActionExecutionResult(const platform::AccessibilityElement&)> closeWindow;
    // Yes, no, or none when undecided.
    std::function<std::optional<bool>(platform::ProcessID, platform::WindowID)> windowStillListed;
    std::function<bool(platform::WindowID, platform::ProcessID)> isInactiveSpaceWindow;
    // Shows the desktop of a window that lives on another one and asks for the window there;
    // whether the request went out.
    std::function<bool(platform::ProcessID, platform::WindowID)> bringAcrossSpaces;
    // The window the window server calls active (none: no window is); empty where it cannot tell.
    std::function<std::optional<platform::WindowID>()> activeWindow;
    // Whether the window manager takes activation requests at all (false: a request for a window
    // is dropped unanswered); empty counts as yes.
    std::function<bool()> windowManagerTakesActivation;
    // The accessibility recovery of a window request the window manager left unanswered.
    struct RecoveryWindow {
        platform::AccessibilityElement element;
        bool minimized = false;
    };
    // The application's window with this number, its usable windows looked at before its
    // minimized ones; none when it has no such window.
    std::function<std::optional<RecoveryWindow>(platform::ProcessID, platform::WindowID)> findRecoveryWindow;
    std::function<platform::AccessibilityError(const platform::AccessibilityElement&)> unminimize;
    // The process whose activation brings this one forward (its owner, else itself); none when the
    // main thread gave no answer in time or the application is gone.
    std::function<std::optional<platform::ProcessID>(platform::ProcessID)> activationHost;
    std::function<bool(platform::ProcessID)> isFrontmost;
    // Asks for the application to be the front one through its accessibility element.
    std::function<platform::AccessibilityError(platform::ProcessID)> setFrontmost;
    // Raises the window, makes it main and the application's focused window, asking before each.
    std::function<void(const platform::AccessibilityElement&, platform::ProcessID, const std::function<bool()>& stillWanted)> raiseWindow;
    // On screen, yet its main flag cannot be set: such a window never becomes the focused one.
    std::function<bool(platform::ProcessID, platform::WindowID)> isOnScreenFixedMainWindow;
    // Registers for "an application was activated"; answers the removal.
    TwoStageActivationWatcher::Subscribe subscribeActivations;
    std::function<double()> now;
    std::function<void(double)> sleep;
    // The program's own process and application; main thread.
    std::function<platform::ProcessID()> ownPID;
    std::function<bool()> isOwnApplicationHidden;
    std::function<void()> unhideOwnApplication;
    // Asks the window manager to make one of our own windows the active one; whether it took the
    // request.
    std::function<bool(platform::WindowID)> activateOwnWindow;

    static WindowSwitcherActionEnvironment live();
};

// The program's own settings window, the only own window the switcher brings forward, as its
// owner describes it. Every operation on the main thread.
struct SwitcherSettingsWindow {
    platform::WindowID windowID = 0;
    // False once the window is gone (closed and released).
    std::function<bool()> exists;
    std::function<bool()> isVisible;
    std::function<bool()> isMiniaturized;
    // The window, or a dialog attached to it, holds the keyboard focus.
    std::function<bool()> isKey;
    std::function<void()> deminiaturize;
    std::function<void()> makeKeyAndOrderFront;
};

// Brings a committed row to the front with two-stage confirmation, and runs the row actions
// (close, minimize or restore, hide or unhide, quit) with verification. Entry points on the main
// thread; background steps on one serial activation queue; every request reports exactly one
// result on the main thread.
namespace WindowSwitcherActionExecutor {
using Completion = std::function<void(ActionExecutionResult)>;

// Replaces the environment (tests). The cooldown after an activation is forgotten with it: it was
// a time on the old environment's clock.
void setEnvironment(WindowSwitcherActionEnvironment environment);
void activate(const WindowSwitcherItem& item, const UUID& operationID, Completion completion);
// `settingsWindow`: the program's own settings window when one is open; a row of our own process
// is activated only when it is that window.
void activate(const WindowSwitcherItem& item, const UUID& operationID, const std::optional<SwitcherSettingsWindow>& settingsWindow,
              Completion completion);
void cancelActivations();
bool isActivationInFlight();
void performInline(WindowSwitcherInlineAction action, const WindowSwitcherItem& item, Completion completion);
void prewarmCandidate(const WindowSwitcherItem& item);
// Runs the check up to 20 times 20 ms apart; a completed or submitted result becomes completed
// once a check succeeds, a completed one submitted when none does.
ActionExecutionResult pollVerification(ActionExecutionResult result, const std::function<bool()>& check,
                                       const std::function<void(double)>& sleep);
} // namespace WindowSwitcherActionExecutor

// At most one prewarm of a process every 4 s, 64 processes remembered.
class CandidatePrewarmLimiter {
public:
    static constexpr double minimumInterval = 4.0;
    static constexpr std::size_t capacity = 64;
    static CandidatePrewarmLimiter& shared();
    bool shouldWarm(platform::ProcessID pid, double now);
    std::size_t size() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<platform::ProcessID, double> lastWarmedAt_;
};

} // namespace morvane
