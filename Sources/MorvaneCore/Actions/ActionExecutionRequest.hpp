#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace morvane {

class ActionExecutionPermit;

// The one-shot record every action travels in. The submitter makes and binds it and may withdraw
// it until the action really starts; the dispatcher claims it once and gets a permit; the service
// that touches the system begins the permit right before its first visible effect. Thread-safe:
// every operation takes the request's own lock, which is never held while calling out (validity,
// forwarding). The state is also readable without the lock: every change of it is made under the
// lock, so a reader that only looks (is it over, has it begun) takes none.
class ActionExecutionRequest : public std::enable_shared_from_this<ActionExecutionRequest> {
public:
    using Validity = std::function<bool()>;
    using PermitID = std::uint64_t;

    // `validity` answers whether the action is still wanted; it is called without the lock, from
    // whichever thread checks. `issuedAt` is on the monotonicNowSeconds clock.
    static std::shared_ptr<ActionExecutionRequest> make(std::optional<double> issuedAt = std::nullopt,
                                                        std::optional<std::uint32_t> expectedWindowID = std::nullopt,
                                                        Validity validity = [] { return true; });

    const std::optional<double> issuedAt;
    const std::optional<std::uint32_t> expectedWindowID;

    // created → queued; false in any other state.
    bool bind();
    // `cancelled` when the request is withdrawn, invalid or over; nothing when it may go on.
    std::optional<ActionExecutionResult> cancellationResult();
    // The one claim of a queued, still valid request.
    std::shared_ptr<ActionExecutionPermit> claim();
    // claimed(permitID) → begun after a last validity check. A repeated call by the owner after a
    // successful start answers `allowRepeat`.
    bool beginClaimed(PermitID permitID, bool allowRepeat);
    // Withdraws the request. Always records the stop; true when the request is (now) cancelled,
    // false when it had already begun or finished.
    bool cancel();
    bool hasBegun() const;
    // Cancelled or finished: nothing more will run under this request.
    bool isOver() const;
    bool isCancelled() const;
    // A stop was asked for, or the request is cancelled or finished. Emitters poll it while waiting.
    bool shouldStop() const;
    // Marks the request finished, whatever its state, then forwards the result (lock released).
    void finishThenForward(const ActionExecutionResult& result,
                           const std::function<void(const ActionExecutionResult&)>& forward);

    ActionExecutionRequest(const ActionExecutionRequest&) = delete;
    ActionExecutionRequest& operator=(const ActionExecutionRequest&) = delete;

private:
    enum class State { claimed, begun, created, queued, cancelled, finished };

    ActionExecutionRequest(std::optional<double> issuedAt, std::optional<std::uint32_t> expectedWindowID, Validity validity);
    static bool isOverState(State state) { return state == State::cancelled || state == State::finished; }
    bool isOverLocked() const { return isOverState(state_.load(std::memory_order_relaxed)); }
    State loadState() const { return state_.load(std::memory_order_acquire); }
    // Under `mutex_`.
    void setState(State state) { state_.store(state, std::memory_order_release); }

    const Validity validity_;
    mutable std::mutex mutex_;
    // Changed only under `mutex_`.
    std::atomic<State> state_{State::created};
    // The permit of claimed and begun: set once, under `mutex_`, before the state claimed.
    std::atomic<PermitID> owner_{0};
    bool began_ = false;
    bool stopIntent_ = false;
};

// The claim on a request; made only by ActionExecutionRequest::claim.
class ActionExecutionPermit {
public:
    ActionExecutionPermit(std::shared_ptr<ActionExecutionRequest> request, ActionExecutionRequest::PermitID id)
        : request_(std::move(request)), id_(id) {}

    // Called right before the first externally visible effect; nothing visible may happen when it
    // answers false. Repeating it after a successful start answers true again.
    bool begin() { return request_->beginClaimed(id_, true); }

    const std::shared_ptr<ActionExecutionRequest>& request() const { return request_; }
    ActionExecutionRequest::PermitID id() const { return id_; }

private:
    std::shared_ptr<ActionExecutionRequest> request_;
    ActionExecutionRequest::PermitID id_;
};

using ActionPermitPtr = std::shared_ptr<ActionExecutionPermit>;
using ActionRequestPtr = std::shared_ptr<ActionExecutionRequest>;

} // namespace morvane
