/*
 * Declares the timing, the probe answers and the final outcome of a watched activation, and the
 * watcher that connects them. The owner fills Hooks with the actions and callbacks, creates the
 * watcher with make and calls start once. From then on the watcher asks through probe, may retry
 * through recover, and hands a TwoStageActivationOutcome to onFinish. The timers, flags and phase
 * are private state without locks, so hook completions must come back on the main thread.
 */
#pragma once

#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// How long an activation may take.
struct ActivationTimingPolicy {
    double primaryTimeout = 0.9;
    double recoveryRetryDelay = 0.2;
    // Counted from the end of the primary stage: with 0.9 and 3.0 the last deadline falls at 3.9.
    // Zero or less skips the stage.
    double graceTimeout = 3.0;
    // Empty, zero or negative means no regular polling; probes then come from notifications, a
    // recovery result and the deadlines.
    std::optional<double> fallbackCheckInterval;

    static ActivationTimingPolicy make(double primaryTimeout, double recoveryRetryDelay, double graceTimeout,
                                       std::optional<double> fallbackCheckInterval);
    static ActivationTimingPolicy standard(bool isMinimizedOrHidden, bool isSelfActivation);
    bool operator==(const ActivationTimingPolicy&) const = default;
};

// These name how the watch ended. failedEarly covers a failure reported by a probe or the recovery
// in either stage, grace included.
enum class ActivationResolutionStage { primary, grace, failedEarly, timedOutAfterGrace, cancelled };
std::string_view toString(ActivationResolutionStage value);
std::optional<ActivationResolutionStage> activationResolutionStageFromString(std::string_view raw);

// One answer of a probe: whether the activation took effect.
struct ActivationProbeState {
    enum class Kind { failed, confirmed, pending, cancelled };
    Kind kind = Kind::pending;
    std::string message;
    static ActivationProbeState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static ActivationProbeState confirmed() { return {Kind::confirmed, {}}; }
    static ActivationProbeState pending() { return {Kind::pending, {}}; }
    static ActivationProbeState cancelled() { return {Kind::cancelled, {}}; }
    // The message counts for failures alone; two answers of another kind are equal whatever text
    // they hold.
    bool operator==(const ActivationProbeState& other) const { return kind == other.kind && (kind != Kind::failed || message == other.message); }
};

struct TwoStageActivationOutcome {
    ActionExecutionResult result;
    ActivationResolutionStage stage = ActivationResolutionStage::primary;
    double elapsedMs = 0;
    bool operator==(const TwoStageActivationOutcome&) const = default;
};

// Turns an activation request into one definite answer: probes (on notifications and on a timer)
// through a primary and a grace stage, with one recovery attempt. Main thread only; the owner
// keeps it alive, and timers and completions refer to it weakly.
class TwoStageActivationWatcher : public std::enable_shared_from_this<TwoStageActivationWatcher> {
public:
    // Moves forward only. Primary can go straight to finished, and finished is final.
    enum class Phase { idle, primary, grace, finished };
    using ProbeCompletion = std::function<void(ActivationProbeState)>;
    using RecoverCompletion = std::function<void(ActionExecutionResult)>;
    // Registers `onEvent` for the activation notifications (the application became active, a
    // window became key, the workspace activated an application); answers the removal.
    using Subscribe = std::function<std::function<void()>(std::function<void()> onEvent)>;

    // now and probe are called without a test and must be set. subscribe, isCurrent, recover,
    // onEnterGrace and onFinish may be left empty.
    struct Hooks {
        std::string appDisplayName;
        ActivationTimingPolicy timing;
        // False makes the recovery wait for the first pending probe answer instead of the retry
        // delay.
        bool initialRequestAccepted = true;
        Subscribe subscribe;
        // A clock in seconds; the elapsed time is the difference of two readings times 1000.
        std::function<double()> now;
        // Asked before a new probe, at the primary timeout and before the recovery; false ends the
        // watch as cancelled.
        std::function<bool()> isCurrent;
        // Has to answer through its completion, at once or later. While an answer is outstanding
        // no other probe starts, and the grace deadline waits for it.
        std::function<void(ProbeCompletion)> probe;
        std::function<void(RecoverCompletion)> recover;
        std::function<void()> onEnterGrace;
        std::function<void(const TwoStageActivationOutcome&)> onFinish;
    };

    static std::shared_ptr<TwoStageActivationWatcher> make(Hooks hooks);
    ~TwoStageActivationWatcher();

    void start();
    void cancel();
    Phase phase() const { return phase_; }
    bool isFinished() const { return phase_ == Phase::finished; }
    std::size_t observerCount() const { return unsubscribers_.size(); }

private:
    explicit TwoStageActivationWatcher(Hooks hooks) : hooks_(std::move(hooks)) {}
    void requestProbe();
    void handleProbeResult(const ActivationProbeState& state);
    void handlePrimaryTimeout();
    void handleGraceTimeout();
    void handleRecoveryTimer();
    void handleRecoveryResult(const ActionExecutionResult& result);
    void startFallbackTimer(double interval);
    void report(ActionExecutionResult result, ActivationResolutionStage stage);
    void teardown();
    std::string timeoutMessage() const;
    platform::TimerHandle schedule(double delay, void (TwoStageActivationWatcher::*handler)(), bool repeating = false);

    Hooks hooks_;
    Phase phase_ = Phase::idle;
    double startedAt_ = 0;
    bool probeInFlight_ = false;
    // Another probe was asked for while one was running; it starts after a pending answer.
    bool probePending_ = false;
    bool didRunRecovery_ = false;
    // Once set, the next pending answer ends the watch as a timeout.
    bool graceDeadlineExpired_ = false;
    std::vector<std::function<void()>> unsubscribers_;
    platform::TimerHandle stageTimer_, recoveryTimer_, fallbackTimer_;
};

} // namespace morvane
