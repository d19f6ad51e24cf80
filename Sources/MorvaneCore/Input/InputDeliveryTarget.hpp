#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane {

// What a press was aimed at: captured on the tap thread when the trigger goes down, checked again
// before the gesture's action or the replayed click runs. Copied by value. Coordinates are
// window-server coordinates.
struct InputDeliveryTarget {
    // The frontmost application process at capture.
    FocusRecoveryProcess front;
    // The captured application's name: its bundle identifier when known.
    std::optional<std::string> bundle;
    // The capture point; empty when captured without a point.
    std::optional<platform::Point> point;
    // The window captured under the point and the process that owns it.
    std::optional<platform::WindowID> window;
    std::optional<FocusRecoveryProcess> owner;
    // Still the same front process, owner and window.
    std::function<bool()> current;
    // The stricter re-check of keyboard-directed actions.
    std::function<bool()> shortcutCurrent;
    // The delivery epoch the controller stamped at capture; empty until stamped.
    std::optional<UUID> listener;
    // The frame of the window first hit at the point.
    std::optional<platform::Rect> frame;
    std::function<bool()> mayReportVacancy;
    // The application whose window is under the pointer.
    std::optional<std::string> hoveredBundle;
    std::optional<platform::ProcessID> hoveredPID;
    // The owner may receive application-directed actions.
    bool ownerCanActivate = false;
    // Drawn over the bare desktop with no application window in front (none open or active):
    // `front` stands for this process, and there is no window, owner or application name, so the
    // global rules apply. Only actions that need no application run for it.
    bool desktop = false;
    // Drawn over one of this program's own ordinary windows (the settings window), which lies on
    // top there: there is no window or owner, and a window action acts on that window (the
    // window manager finds it at the point). With `desktop` (this program in front) shortcuts go
    // to it as well; nothing else runs for it that a desktop stroke does not run.
    bool ownWindow = false;
};

// What a delivery carries out.
struct InputDeliveryPayload {
    // An action with the rectangle and points of the gesture that triggered it.
    struct Action {
        ActionModel action;
        platform::Rect rect;
        std::vector<platform::Point> points;
        bool operator==(const Action&) const = default;
    };
    // A click to replay: button (0 left, 1 right, 2 and up the others) at a point. The click state
    // of the swallowed press travels as a hint recorded just before the submission
    // (SyntheticMouseEventFactory::recordPhysicalClickHint); the modifier flags follow from the
    // trigger (SyntheticMouseEventFactory::intentionalModifierFlags).
    struct Click {
        std::uint32_t button = 0;
        platform::Point point;
        bool operator==(const Click&) const = default;
    };
    std::variant<Action, Click> value = Click{};

    static InputDeliveryPayload action(ActionModel action, platform::Rect rect, std::vector<platform::Point> points) {
        return {Action{std::move(action), rect, std::move(points)}};
    }
    static InputDeliveryPayload click(std::uint32_t button, platform::Point point) { return {Click{button, point}}; }

    // click: button <= 31 and a finite point; action: a finite rectangle of non-negative size and
    // finite points (an empty list is fine).
    bool isWellFormed() const;
    bool isClick() const { return std::holds_alternative<Click>(value); }

    bool operator==(const InputDeliveryPayload&) const = default;
};

// The operations of input delivery. Live: InputDeliveryNative::environment().
struct InputDeliveryEnvironment {
    using Completion = std::function<void(const ActionExecutionResult&)>;
    // Monotonic seconds (the clock of monotonicNowSeconds).
    std::function<double()> now;
    // Captures the target at a point (window-server coordinates), or without one; `listener` empty.
    std::function<std::optional<InputDeliveryTarget>(std::optional<platform::Point>)> capture;
    // The desktop target at a point when no application window is in front and no window is under
    // the point; none otherwise. `listener` empty.
    std::function<std::optional<InputDeliveryTarget>(platform::Point)> captureDesktop;
    // Runs a block on the main thread, never inline.
    std::function<void(std::function<void()>)> main;
    // Runs a block on the thread that hands swallowed clicks back, never inline and never waiting
    // for the main thread. Missing: `main`.
    std::function<void(std::function<void()>)> handBack;
    // Whether the calling thread is the one `handBack` runs its blocks on (it hosts them, and
    // runs them once it is done with the event at hand). Missing: never.
    std::function<bool()> handBackHere;
    // Called when delivery starts, on the thread that starts it: the live one has the hand-back's
    // thread running from then on, so that a session's first click finds it as every later one
    // does (the event tap's thread starts no thread). Missing: nothing.
    std::function<void()> started;
    // Executes a payload for an expected process, under the request, and reports once: an action
    // on the main thread, a click on the hand-back thread.
    std::function<void(const InputDeliveryPayload&, std::optional<platform::ProcessID>, const ActionRequestPtr&, Completion)> submit;
    // Says, on the main thread, why an action was not run at all (the failure toast and the
    // delivery log): the result is the failure that stands for it.
    std::function<void(const ActionModel&, const ActionExecutionResult&)> refused;
};

// Work a newer capture replaces, or that was cancelled, must not start: the background read
// checks `isActive` before it begins.
class InputCaptureLease {
public:
    bool isActive() const {
        std::lock_guard guard(lock_);
        return active_;
    }
    void release() {
        std::lock_guard guard(lock_);
        active_ = false;
    }

private:
    mutable std::mutex lock_;
    bool active_ = true;
};

} // namespace morvane
