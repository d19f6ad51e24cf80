#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "Platform/Identifiers.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace morvane {

// The single-use guard of one change of another application's window. The operations of the run
// ask it between their accessibility calls whether the run is still valid, claim from it once the
// right to make the irreversible call, and leave in it the first reason for stopping. Shared by
// reference between the steps of the run; usable from any thread.
class WindowMutationControl {
public:
    using Clock = std::function<double()>;
    // No result: the target is still the one meant; a result: why it is not.
    using Validation = std::function<std::optional<ActionExecutionResult>()>;

    // How long a control made without a caller's deadline stays valid.
    static constexpr double standaloneSeconds = 1.5;

    WindowMutationControl(std::optional<platform::ProcessID> pid, ActionPermitPtr permit, double deadline,
                          Clock now = defaultClock(), Validation validation = {});
    // No permit, the default validation and clock, a deadline 1.5 s from now.
    static std::shared_ptr<WindowMutationControl> standalone(std::optional<platform::ProcessID> pid = std::nullopt);
    // The continuous monotonic clock (monotonicNowSeconds).
    static Clock defaultClock();
    // true → still valid; false → failed with "Target window changed".
    static Validation validationFromPredicate(std::function<bool()> predicate);

    const std::optional<platform::ProcessID> pid;
    const ActionPermitPtr permit;
    const double deadline;

    // The checkpoint between accessibility calls; records the reason when it answers false.
    bool isStillValid();
    // isStillValid, and the given process is the control's (a control without a positive pid
    // never matches).
    bool validate(std::optional<platform::ProcessID> owner);
    // The right to perform the irreversible call: begins the permit once; concurrent claims are
    // exclusive (the loser answers false without recording anything).
    bool claim();

    // Keeps the first failure only.
    void recordFailure(const ActionExecutionResult& result);
    std::optional<ActionExecutionResult> failure() const;
    bool committed() const;
    // The first-use step of an operation: false when an earlier operation already used the control.
    bool beginUse();
    // The recorded failure, or `cancelled` when none is recorded.
    ActionExecutionResult refusalOutcome() const;

    WindowMutationControl(const WindowMutationControl&) = delete;
    WindowMutationControl& operator=(const WindowMutationControl&) = delete;

private:
    bool isRequestStopped() const;
    // A stopped request or a passed deadline, recorded.
    bool isStoppedOrLate();

    const Clock now_;
    const Validation validation_;

    mutable std::mutex lock_;
    bool claimed_ = false;
    bool committed_ = false;
    bool committing_ = false;
    std::optional<ActionExecutionResult> failure_;
};

using WindowMutationControlPtr = std::shared_ptr<WindowMutationControl>;

} // namespace morvane
