/*
 * Keeps the state of a one-shot request as it goes from created through queued, claimed and begun
 * to finished, with cancellation possible until it has begun. Changes are made under the mutex,
 * while quick looks read the atomic state alone. The validity callback runs unlocked, so the code
 * that asks it looks at the state again afterwards.
 */
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"

#include "Platform/Host/RecycledBlocks.hpp"

#include <atomic>

namespace morvane {
namespace {

// Counting starts at 1, so no permit carries 0, the owner value of an unclaimed request.
ActionExecutionRequest::PermitID nextPermitID() {
    static std::atomic<ActionExecutionRequest::PermitID> counter{0};
    return ++counter;
}

} // namespace

ActionExecutionRequest::ActionExecutionRequest(std::optional<double> issuedAt, std::optional<std::uint32_t> expectedWindowID,
                                               Validity validity)
    : issuedAt(issuedAt), expectedWindowID(expectedWindowID), validity_(std::move(validity)) {}

std::shared_ptr<ActionExecutionRequest> ActionExecutionRequest::make(std::optional<double> issuedAt,
                                                                     std::optional<std::uint32_t> expectedWindowID,
                                                                     Validity validity) {
    // One allocation for the request and its count, as make_shared makes, which cannot reach the
    // private constructor itself.
    struct Made : ActionExecutionRequest {
        Made(std::optional<double> at, std::optional<std::uint32_t> window, Validity check)
            : ActionExecutionRequest(at, window, std::move(check)) {}
    };
    return std::make_shared<Made>(issuedAt, expectedWindowID, std::move(validity));
}

bool ActionExecutionRequest::bind() {
    std::lock_guard lock(mutex_);
    // Makes a request usable for one run only: a second bind finds it queued or later and fails.
    if (state_ != State::created) return false;
    setState(State::queued);
    return true;
}

std::optional<ActionExecutionResult> ActionExecutionRequest::cancellationResult() {
    // Looking takes no lock; only the change to cancelled does (asked on every check of a
    // click's hand-back, which nearly always finds it valid).
    const State before = loadState();
    if (isOverState(before)) return ActionExecutionResult::cancelled();
    // Once begun, an action is no longer stopped by validity, so the callback is not even asked.
    if (before == State::begun) return std::nullopt;
    const bool valid = validity_ ? validity_() : true;
    if (valid) {
        // The callback may have taken a while or cancelled the request itself, so a valid answer
        // does not settle the matter alone.
        if (isOverState(loadState())) return ActionExecutionResult::cancelled();
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    if (isOverLocked()) return ActionExecutionResult::cancelled();
    // Another thread may have begun the action while validity was being asked; a late "invalid"
    // must not turn a begun request into a cancelled one.
    if (state_ == State::begun) return std::nullopt;
    setState(State::cancelled);
    return ActionExecutionResult::cancelled();
}

std::shared_ptr<ActionExecutionPermit> ActionExecutionRequest::claim() {
    if (cancellationResult()) return nullptr;
    std::lock_guard lock(mutex_);
    // Of two threads that both passed the check above, the second finds the state claimed and gets
    // null. An unbound request also fails here.
    if (state_ != State::queued) return nullptr;
    const PermitID owner = nextPermitID();
    // The relaxed store suffices because the release store of the state follows it: a reader that
    // sees claimed also sees this owner.
    owner_.store(owner, std::memory_order_relaxed);
    setState(State::claimed);
    // A click's hand-back claims one: from a recycled block.
    return std::allocate_shared<ActionExecutionPermit>(platform::RecyclingAllocator<ActionExecutionPermit>{},
                                                       shared_from_this(), owner);
}

// With owner 7 in state claimed, permit 7 begins and gets true; calling again, it gets
// `allowRepeat`. Any other ID gets false in both states.
bool ActionExecutionRequest::beginClaimed(PermitID permitID, bool allowRepeat) {
    {
        // A first look without the lock: the owner is set once, before the state that says
        // there is one is published.
        const State before = loadState();
        const PermitID owner = owner_.load(std::memory_order_relaxed);
        if (before == State::begun) return allowRepeat && owner == permitID;
        if (before != State::claimed || owner != permitID) return false;
    }
    const bool valid = validity_ ? validity_() : true;
    std::lock_guard lock(mutex_);
    // Everything is decided anew under the lock, since a cancel or another begin may have come in
    // during the validity call.
    const PermitID owner = owner_.load(std::memory_order_relaxed);
    if (state_ == State::begun) return allowRepeat && owner == permitID;
    if (state_ != State::claimed || owner != permitID) return false;
    if (!valid) {
        setState(State::cancelled);
        return false;
    }
    setState(State::begun);
    // Kept apart from the state, which later moves on to finished and no longer tells whether the
    // action ever started.
    began_ = true;
    return true;
}

bool ActionExecutionRequest::cancel() {
    std::lock_guard lock(mutex_);
    // Recorded even when the answer is false: a begun action cannot be cancelled, but emitters
    // polling `shouldStop` can still break off midway.
    stopIntent_ = true;
    switch (state_) {
    case State::created:
    case State::queued:
    case State::claimed: setState(State::cancelled); return true;
    case State::cancelled: return true;
    case State::begun:
    case State::finished: return false;
    }
    return false;
}

bool ActionExecutionRequest::hasBegun() const {
    std::lock_guard lock(mutex_);
    return began_;
}

bool ActionExecutionRequest::isOver() const { return isOverState(loadState()); }

bool ActionExecutionRequest::isCancelled() const { return loadState() == State::cancelled; }

bool ActionExecutionRequest::shouldStop() const {
    std::lock_guard lock(mutex_);
    return stopIntent_ || isOverLocked();
}

void ActionExecutionRequest::finishThenForward(const ActionExecutionResult& result,
                                               const std::function<void(const ActionExecutionResult&)>& forward) {
    {
        std::lock_guard lock(mutex_);
        // Also replaces cancelled, so `isCancelled` answers false from here on, while `isOver`
        // stays true.
        setState(State::finished);
    }
    // Called after the lock is released, because the mutex is not recursive and a destination
    // asking `hasBegun` would otherwise deadlock.
    if (forward) forward(result);
}

} // namespace morvane
