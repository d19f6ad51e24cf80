/*
 * Follows one activation from start to a single onFinish call. Notifications, the fallback timer
 * and the stage deadlines all lead to requestProbe, and handleProbeResult either reports the
 * answer or keeps waiting. A pending answer lets the primary stage pass into grace, and after the
 * last deadline it becomes a timeout. Recovery runs at most once, in the primary stage. Every
 * ending goes through report, which tears down timers and subscriptions before it tells the owner.
 */
#include "MorvaneCore/Switcher/TwoStageActivationWatcher.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {
constexpr RawStringCatalog<ActivationResolutionStage, 5> stages{
    {{{"primary", ""}, {"grace", ""}, {"failedEarly", ""}, {"timedOutAfterGrace", ""}, {"cancelled", ""}}}};

// NaN needs its own test: std::max(NaN, minimum) would return NaN, which would then reach the
// timers.
double atLeast(double value, double minimum) { return std::isnan(value) ? minimum : std::max(value, minimum); }
} // namespace

std::string_view toString(ActivationResolutionStage value) { return stages.raw(value); }
std::optional<ActivationResolutionStage> activationResolutionStageFromString(std::string_view raw) { return stages.parse(raw); }

ActivationTimingPolicy ActivationTimingPolicy::make(double primaryTimeout, double recoveryRetryDelay, double graceTimeout,
                                                    std::optional<double> fallbackCheckInterval) {
    // The fallback interval passes through unchanged; start ignores one that is not positive, and
    // startFallbackTimer applies its lower bound.
    return {atLeast(primaryTimeout, 0.01), atLeast(recoveryRetryDelay, 0), atLeast(graceTimeout, 0), fallbackCheckInterval};
}

ActivationTimingPolicy ActivationTimingPolicy::standard(bool isMinimizedOrHidden, bool isSelfActivation) {
    return make(isMinimizedOrHidden ? 1.4 : 0.9, 0.2, 3.0, isSelfActivation ? 0.08 : 0.14);
}

std::shared_ptr<TwoStageActivationWatcher> TwoStageActivationWatcher::make(Hooks hooks) {
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required, because the callbacks rely on weak_from_this.
    return std::shared_ptr<TwoStageActivationWatcher>(new TwoStageActivationWatcher(std::move(hooks)));
}

// Dropping the last reference ends the watch without calling onFinish; an owner that needs an
// outcome calls cancel first. After a report the unsubscriber list is already empty, so nothing is
// removed twice.
TwoStageActivationWatcher::~TwoStageActivationWatcher() {
    stageTimer_.cancel();
    recoveryTimer_.cancel();
    fallbackTimer_.cancel();
    for (auto& remove : unsubscribers_) remove();
}

platform::TimerHandle TwoStageActivationWatcher::schedule(double delay, void (TwoStageActivationWatcher::*handler)(), bool repeating) {
    std::weak_ptr<TwoStageActivationWatcher> weak = weak_from_this();
    auto work = [weak, handler] {
        // The locked pointer keeps the watcher alive until the handler returns, even if a callback
        // inside it drops the owner's reference.
        if (auto self = weak.lock()) ((*self).*handler)();
    };
    auto& loop = platform::MainLoop::shared();
    return repeating ? loop.every(delay, std::move(work)) : loop.after(delay, std::move(work));
}

void TwoStageActivationWatcher::start() {
    // A watcher serves one activation: a second start, or one after the finish, does nothing.
    if (phase_ != Phase::idle) return;
    startedAt_ = hooks_.now();
    phase_ = Phase::primary;
    if (hooks_.subscribe) {
        std::weak_ptr<TwoStageActivationWatcher> weak = weak_from_this();
        unsubscribers_.push_back(hooks_.subscribe([weak] {
            if (auto self = weak.lock()) self->requestProbe();
        }));
    }
    stageTimer_ = schedule(hooks_.timing.primaryTimeout, &TwoStageActivationWatcher::handlePrimaryTimeout);
    // The timed recovery is for accepted requests; a refused one recovers from handleProbeResult
    // instead. A delay that reaches the primary timeout sets no timer, since recovery is confined
    // to the primary stage.
    if (hooks_.initialRequestAccepted && hooks_.recover && hooks_.timing.recoveryRetryDelay < hooks_.timing.primaryTimeout) {
        recoveryTimer_ = schedule(std::max(hooks_.timing.recoveryRetryDelay, 0.01), &TwoStageActivationWatcher::handleRecoveryTimer);
    }
    if (hooks_.timing.fallbackCheckInterval && *hooks_.timing.fallbackCheckInterval > 0) startFallbackTimer(*hooks_.timing.fallbackCheckInterval);
    requestProbe();
}

void TwoStageActivationWatcher::cancel() {
    if (phase_ == Phase::finished) return;
    report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
}

void TwoStageActivationWatcher::startFallbackTimer(double interval) {
    fallbackTimer_.cancel();
    fallbackTimer_ = schedule(std::max(interval, 0.02), &TwoStageActivationWatcher::requestProbe, true);
}

void TwoStageActivationWatcher::requestProbe() {
    if (phase_ == Phase::idle || phase_ == Phase::finished) return;
    if (hooks_.isCurrent && !hooks_.isCurrent()) return report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
    // One probe runs at a time. Requests that arrive meanwhile collapse into a single follow-up:
    // three notifications during a probe cause one more probe, not three.
    if (probeInFlight_) {
        probePending_ = true;
        return;
    }
    // Set before the hook is called, because the hook may answer at once and handleProbeResult
    // clears the flag.
    probeInFlight_ = true;
    probePending_ = false;
    std::weak_ptr<TwoStageActivationWatcher> weak = weak_from_this();
    hooks_.probe([weak](ActivationProbeState state) {
        if (auto self = weak.lock()) self->handleProbeResult(state);
    });
}

void TwoStageActivationWatcher::handleProbeResult(const ActivationProbeState& state) {
    probeInFlight_ = false;
    // An answer that arrives after the finish is dropped, so a slow probe cannot cause a second
    // report.
    if (phase_ != Phase::primary && phase_ != Phase::grace) return;
    using K = ActivationProbeState::Kind;
    switch (state.kind) {
    case K::confirmed:
        return report(ActionExecutionResult::completed(), phase_ == Phase::grace ? ActivationResolutionStage::grace : ActivationResolutionStage::primary);
    case K::failed: return report(ActionExecutionResult::failed(state.message), ActivationResolutionStage::failedEarly);
    case K::cancelled: return report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
    case K::pending: break;
    }
    // Checked after the switch, so a confirmation that arrives with the deadline already past
    // still counts as success.
    if (graceDeadlineExpired_) return report(ActionExecutionResult::failed(timeoutMessage()), ActivationResolutionStage::timedOutAfterGrace);
    // A refused first request is retried as soon as the first probe saw no effect.
    if (phase_ == Phase::primary && !hooks_.initialRequestAccepted && !didRunRecovery_) handleRecoveryTimer();
    // The phase is read again because a recovery that answers at once may have finished the
    // watcher.
    if (phase_ != Phase::finished && probePending_) {
        probePending_ = false;
        requestProbe();
    }
}

void TwoStageActivationWatcher::handlePrimaryTimeout() {
    if (phase_ != Phase::primary) return;
    stageTimer_.cancel();
    stageTimer_ = {};
    if (hooks_.isCurrent && !hooks_.isCurrent()) return report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
    // Without a grace stage the phase stays primary and one more answer decides: confirmed reports
    // primary, pending reports timedOutAfterGrace.
    if (hooks_.timing.graceTimeout <= 0) {
        graceDeadlineExpired_ = true;
        return requestProbe();
    }
    phase_ = Phase::grace;
    if (hooks_.onEnterGrace) hooks_.onEnterGrace();
    // onEnterGrace may cancel the watcher; going on would start timers for a finished one.
    if (phase_ != Phase::grace) return;
    stageTimer_ = schedule(hooks_.timing.graceTimeout, &TwoStageActivationWatcher::handleGraceTimeout);
    if (hooks_.timing.fallbackCheckInterval && *hooks_.timing.fallbackCheckInterval > 0) {
        // Grace polls more slowly: an interval of 0.14 becomes 0.28, and 0.08 doubles to 0.16 and
        // is raised to 0.25.
        startFallbackTimer(std::max(2 * *hooks_.timing.fallbackCheckInterval, 0.25));
    }
    requestProbe();
}

void TwoStageActivationWatcher::handleGraceTimeout() {
    if (phase_ != Phase::grace) return;
    stageTimer_.cancel();
    stageTimer_ = {};
    graceDeadlineExpired_ = true;
    // If a probe is already running, its answer settles the matter and no further one is needed.
    if (!probeInFlight_) requestProbe();
}

void TwoStageActivationWatcher::handleRecoveryTimer() {
    if (phase_ != Phase::primary || didRunRecovery_ || !hooks_.recover) return;
    if (hooks_.isCurrent && !hooks_.isCurrent()) return report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
    // Set before the hook runs, so a probe answered during the recovery cannot start a second one.
    didRunRecovery_ = true;
    recoveryTimer_.cancel();
    recoveryTimer_ = {};
    std::weak_ptr<TwoStageActivationWatcher> weak = weak_from_this();
    hooks_.recover([weak](ActionExecutionResult result) {
        if (auto self = weak.lock()) self->handleRecoveryResult(result);
    });
}

void TwoStageActivationWatcher::handleRecoveryResult(const ActionExecutionResult& result) {
    if (phase_ == Phase::finished) return;
    if (result.isFailed()) return report(result, ActivationResolutionStage::failedEarly);
    if (std::holds_alternative<ActionExecutionResult::Cancelled>(result.value)) {
        return report(ActionExecutionResult::cancelled(), ActivationResolutionStage::cancelled);
    }
    // A successful recovery says just that the request was made again; a probe must still confirm
    // the effect. This also holds when the result arrives in the grace stage.
    requestProbe();
}

std::string TwoStageActivationWatcher::timeoutMessage() const {
    const std::string name = UnicodeText::trimmed(hooks_.appDisplayName);
    if (name.empty()) return LocalizationManager::shared().tr("switcher.error.activate_failed");
    return L10n::tr("switcher.error.activation_timeout_app_fmt", name);
}

void TwoStageActivationWatcher::report(ActionExecutionResult result, ActivationResolutionStage stage) {
    const double elapsedMs = std::max(0.0, (hooks_.now() - startedAt_) * 1000.0);
    // Teardown comes first so that the owner's callback sees a finished watcher, and a cancel
    // called from it returns without reporting again.
    teardown();
    if (hooks_.onFinish) hooks_.onFinish({std::move(result), stage, elapsedMs});
}

void TwoStageActivationWatcher::teardown() {
    phase_ = Phase::finished;
    stageTimer_.cancel();
    recoveryTimer_.cancel();
    fallbackTimer_.cancel();
    stageTimer_ = recoveryTimer_ = fallbackTimer_ = {};
    // The list is emptied before the removals run, so observerCount is already 0 if one of them
    // looks at it.
    for (auto& remove : std::exchange(unsubscribers_, {})) remove();
}

} // namespace morvane
