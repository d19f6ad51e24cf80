/*
 * Decides, between one accessibility call and the next, whether a window change may go on. A check
 * looks at the recorded failure first, then at the request and the deadline, and last at the
 * validation callback; claim() adds the permit and marks the run as committed. The first failure
 * recorded stays, so later checks answer false and refusalOutcome() reports that reason. The mutex
 * covers only the flags and the failure: the callback, the clock and the permit run with it
 * released, so they can call back into the control without a deadlock.
 */
#include "MorvaneCore/Windows/WindowMutationControl.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"

namespace morvane {

WindowMutationControl::WindowMutationControl(std::optional<platform::ProcessID> pid_, ActionPermitPtr permit_,
                                             double deadline_, Clock now, Validation validation)
    : pid(pid_), permit(std::move(permit_)), deadline(deadline_), now_(now ? std::move(now) : defaultClock()),
      validation_(std::move(validation)) {}

std::shared_ptr<WindowMutationControl> WindowMutationControl::standalone(std::optional<platform::ProcessID> pid) {
    return std::make_shared<WindowMutationControl>(pid, nullptr, monotonicNowSeconds() + standaloneSeconds);
}

WindowMutationControl::Clock WindowMutationControl::defaultClock() { return [] { return monotonicNowSeconds(); }; }

WindowMutationControl::Validation WindowMutationControl::validationFromPredicate(std::function<bool()> predicate) {
    return [predicate = std::move(predicate)]() -> std::optional<ActionExecutionResult> {
        if (predicate()) return std::nullopt;
        return ActionExecutionResult::failed(windowOutcomeText("action.element.changed"));
    };
}

bool WindowMutationControl::isRequestStopped() const {
    // The request's lock is taken inside shouldStop(), never while ours is held.
    return permit && permit->request() && permit->request()->shouldStop();
}

bool WindowMutationControl::isStoppedOrLate() {
    if (isRequestStopped()) {
        recordFailure(ActionExecutionResult::cancelled());
        return true;
    }
    // The deadline itself is already late: with a deadline of 10.0 and a clock at 10.0, 10.0 >
    // 10.0 is false and the timeout is recorded. A NaN deadline fails the same way.
    if (!(deadline > now_())) {
        recordFailure(ActionExecutionResult::failed(windowOutcomeText("action.window.check_timeout")));
        return true;
    }
    return false;
}

bool WindowMutationControl::isStillValid() {
    {
        // This scope must close before the next check, because recordFailure() takes the same
        // non-recursive mutex.
        std::lock_guard guard(lock_);
        if (failure_) return false;
    }
    if (isStoppedOrLate()) return false;
    std::optional<ActionExecutionResult> verdict;
    if (validation_) verdict = validation_();
    // A stop during the validation wins over what the validation found, and a validation that ran
    // past the deadline proves nothing.
    if (isStoppedOrLate()) return false;
    if (verdict) {
        recordFailure(*verdict);
        return false;
    }
    // Another thread can have recorded a failure while the validation ran unlocked, so the answer
    // is read afresh.
    std::lock_guard guard(lock_);
    return !failure_;
}

bool WindowMutationControl::validate(std::optional<platform::ProcessID> owner) {
    if (!isStillValid()) return false;
    if (pid && *pid > 0 && owner && *owner == *pid) return true;
    recordFailure(ActionExecutionResult::failed(windowOutcomeText("action.element.changed")));
    return false;
}

bool WindowMutationControl::claim() {
    if (!isStillValid()) return false;
    bool alreadyCommitted = false;
    {
        std::lock_guard guard(lock_);
        alreadyCommitted = committed_;
        if (!alreadyCommitted) {
            if (committing_) return false; // another thread is claiming
            committing_ = true;
        }
    }
    // A second claim neither begins the permit again nor fails.
    if (alreadyCommitted) return isStillValid();
    // begin() runs without the lock; committing_ holds the place meanwhile, so a concurrent claim
    // cannot begin the permit a second time. A control without a permit counts as begun.
    const bool began = !permit || permit->begin();
    {
        std::lock_guard guard(lock_);
        committing_ = false;
        if (began) committed_ = true;
    }
    if (!began) {
        recordFailure(ActionExecutionResult::cancelled());
        return false;
    }
    // Time has passed in begin(), so the run is checked once more. When this answers false,
    // committed() is nevertheless true: the permit has been begun and stays so.
    return isStillValid();
}

void WindowMutationControl::recordFailure(const ActionExecutionResult& result) {
    std::lock_guard guard(lock_);
    if (!failure_) failure_ = result;
}

std::optional<ActionExecutionResult> WindowMutationControl::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

bool WindowMutationControl::committed() const {
    std::lock_guard guard(lock_);
    return committed_;
}

// claimed_ belongs to this step alone; claim() works with committing_ and committed_. Nothing
// resets it, so one control serves one operation.
bool WindowMutationControl::beginUse() {
    std::lock_guard guard(lock_);
    if (claimed_) return false;
    claimed_ = true;
    return true;
}

ActionExecutionResult WindowMutationControl::refusalOutcome() const {
    std::lock_guard guard(lock_);
    return failure_.value_or(ActionExecutionResult::cancelled());
}

} // namespace morvane
