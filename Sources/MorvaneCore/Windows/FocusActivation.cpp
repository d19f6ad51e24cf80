/*
 * Drives one activation attempt against a deadline, runs a service's install and undo as it starts
 * and stops, and folds bursts of read requests together. An attempt opens, activates and lifts the
 * target, verifies after a delay, and escalates at most once before a last verification. All three
 * classes hand their later steps to caller-supplied schedulers, so each step checks again that it
 * still applies before it acts.
 */
#include "MorvaneCore/Windows/FocusActivation.hpp"

#include <algorithm>

namespace morvane {

std::shared_ptr<FocusActivation> FocusActivation::create(FocusActivationEnvironment io, double deadline,
                                                         std::function<double()> now, std::function<bool()> current,
                                                         std::function<void(bool)> completion) {
    // The object must live in a shared_ptr, because the later steps call shared_from_this to keep
    // it alive until they run.
    auto activation = std::shared_ptr<FocusActivation>(new FocusActivation());
    activation->io_ = std::move(io);
    activation->deadline_ = deadline;
    activation->now_ = std::move(now);
    activation->current_ = std::move(current);
    activation->completion_ = std::move(completion);
    return activation;
}

bool FocusActivation::isLive() {
    // The flag and the clock are read again after current_(), since that call can take time or end
    // the attempt itself.
    return flag_->read() && deadline_ > now_() && current_() && flag_->read() && deadline_ > now_();
}

// The check handed to the steps may run on any thread: it holds only the thread-safe pieces.
FocusActivationEnvironment::IsCurrent FocusActivation::liveCheck() {
    return [flag = flag_, deadline = deadline_, now = now_, current = current_] {
        return flag->read() && deadline > now() && current() && flag->read() && deadline > now();
    };
}

void FocusActivation::schedule(std::function<void()> block, double delay) {
    const double remaining = deadline_ - now_();
    // The wait is clamped to the time left: a delay of 0.2 with 0.05 remaining becomes 0.05, and a
    // passed deadline gives 0.
    auto timer = io_.later(std::max(0.0, std::min(remaining, delay)), std::move(block));
    // If the attempt ended while the timer was being made, cancelTimers has already run and would
    // miss this one, so it is cancelled here.
    if (!flag_->read()) {
        if (timer.cancel) timer.cancel();
        return;
    }
    timers_.push_back(std::move(timer));
}

void FocusActivation::liftOnce() {
    if (!lifted_ && isLive()) {
        // Set before the call, so the start path and the open reply cannot both lift, even if
        // elevate leads back here.
        lifted_ = true;
        io_.elevate(liveCheck());
    }
}

void FocusActivation::start() {
    if (!isLive()) {
        finish(false);
        return;
    }
    auto self = shared_from_this();
    // The timeout is armed before any step, so an attempt whose steps never reply still ends with
    // false.
    schedule([self] { self->finish(false); }, deadline_ - now_());
    if (!isLive()) return finish(false);
    io_.open(liveCheck(), [self, deliver = io_.deliver] { deliver([self] { self->openDidReply(); }); });
    // Each step may take time or end the attempt, so liveness is checked before the next one
    // begins.
    if (!isLive()) return finish(false);
    io_.activate(liveCheck());
    if (!isLive()) return finish(false);
    liftOnce();
    if (!isLive()) return finish(false);
    schedule([self] { self->verify(true); }, proofDelay);
}

void FocusActivation::openDidReply() {
    // Replies that come after the end, or a second time, are dropped.
    if (!flag_->read() || openReplied_) return;
    openReplied_ = true;
    if (isLive()) {
        liftOnce();
    } else {
        finish(false);
    }
}

void FocusActivation::verify(bool allowEscalation) {
    if (!isLive()) return finish(false);
    // One verification runs at a time; its ticket ties the answer to this request.
    if (verificationTicket_) return;
    const auto ticket = ++nextTicket_;
    verificationTicket_ = ticket;
    auto self = shared_from_this();
    if (io_.verifyAsync) {
        io_.verifyAsync([self, ticket, allowEscalation, deliver = io_.deliver](bool result) {
            deliver([self, ticket, allowEscalation, result] { self->handleVerification(ticket, allowEscalation, result); });
        });
    } else {
        // Without any verify hook the result is false, which leads to escalation on the first
        // pass.
        const bool result = io_.verify && io_.verify();
        io_.deliver([self, ticket, allowEscalation, result] { self->handleVerification(ticket, allowEscalation, result); });
    }
}

void FocusActivation::handleVerification(std::uint64_t ticket, bool allowEscalation, bool result) {
    if (!flag_->read()) return;
    // An answer whose ticket was cleared by cancelTimers or replaced since is stale and must not
    // decide the outcome.
    if (verificationTicket_ != ticket) return;
    verificationTicket_.reset();
    // The pass after escalation is final. For example, a first false escalates, the reply
    // schedules finalVerify, and a true there finishes the attempt with success.
    if (!allowEscalation) return finish(result);
    if (!isLive()) return finish(false);
    if (result) return finish(true);
    if (isLive() && !escalated_) {
        escalated_ = true;
        auto self = shared_from_this();
        io_.escalate(liveCheck(), [self, deliver = io_.deliver] { deliver([self] { self->escalationDidReply(); }); });
        return;
    }
    finish(false);
}

void FocusActivation::escalationDidReply() {
    if (!flag_->read() || escalationReplied_) return;
    escalationReplied_ = true;
    if (isLive()) {
        auto self = shared_from_this();
        schedule([self] { self->finalVerify(); }, proofDelay);
    } else {
        finish(false);
    }
}

void FocusActivation::finalVerify() {
    if (isLive()) {
        verify(false);
    } else {
        finish(false);
    }
}

void FocusActivation::cancelTimers() {
    verificationTicket_.reset();
    // The list is emptied before the cancel calls, so one that leads back here finds nothing to
    // cancel twice.
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& timer : timers) if (timer.cancel) timer.cancel();
}

void FocusActivation::finish(bool check) {
    // Liveness has to be read before the flag is cleared, since isLive is false from then on.
    const bool ok = check && isLive();
    {
        // The test and the clearing happen under one lock, so only one of finish and cancel gets
        // past it and the completion runs at most once.
        std::lock_guard guard(flag_->lock);
        if (!flag_->value) return;
        flag_->value = false;
    }
    cancelTimers();
    // Cancelling timers may have used up the time, so success is confirmed once more, without the
    // flag that is now down.
    const bool outcome = ok && deadline_ > now_() && current_();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(outcome);
}

void FocusActivation::cancel() {
    {
        std::lock_guard guard(flag_->lock);
        if (!flag_->value) return;
        // Clearing the flag makes every live check fail at once; the timers and the completion are
        // left to the delivered block.
        flag_->value = false;
    }
    auto self = shared_from_this();
    io_.deliver([self] {
        self->cancelTimers();
        auto completion = std::move(self->completion_);
        self->completion_ = nullptr;
        if (completion) completion(false);
    });
}

// ---- FocusServiceLifecycle

FocusServiceLifecycle::FocusServiceLifecycle(std::function<void(std::function<void()>)> main, Install install)
    : main_(std::move(main)), install_(std::move(install)) {}

bool FocusServiceLifecycle::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

std::optional<FocusServiceLifecycle::Epoch> FocusServiceLifecycle::runningEpoch() const {
    std::lock_guard guard(lock_);
    if (!running_) return std::nullopt;
    return epoch_;
}

bool FocusServiceLifecycle::isCurrent(Epoch epoch) const {
    std::lock_guard guard(lock_);
    return running_ && epoch_ == epoch;
}

void FocusServiceLifecycle::start() {
    Epoch e;
    {
        std::lock_guard guard(lock_);
        if (running_) return;
        running_ = true;
        // Both start and stop raise the epoch, which outdates the blocks queued earlier. With
        // start (1), stop (2) and start (3) queued together, only the third block does anything.
        e = ++epoch_;
    }
    // Called outside the lock, because the block takes the lock itself and main_ may run it
    // directly.
    main_([self = shared_from_this(), e] { self->installIfCurrent(e); });
}

void FocusServiceLifecycle::stop() {
    Epoch e;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        e = ++epoch_;
    }
    main_([self = shared_from_this(), e] { self->uninstallIfCurrent(e); });
}

void FocusServiceLifecycle::installIfCurrent(Epoch e) {
    if (!isCurrent(e)) return;
    // An earlier resource can still be here when a quick stop and start outdated the queued
    // uninstall, so it is undone before the new install.
    auto previous = std::move(resource_);
    resource_.reset();
    if (previous && previous->second) previous->second();
    if (!isCurrent(e)) return;
    auto undo = install_ ? install_(e) : std::nullopt;
    // The install may itself have led to a stop. Its undo is kept only while the epoch still
    // holds, and otherwise run right away.
    if (isCurrent(e)) {
        if (undo) resource_ = std::make_pair(e, std::move(*undo));
    } else if (undo && *undo) {
        (*undo)();
    }
}

void FocusServiceLifecycle::uninstallIfCurrent(Epoch e) {
    {
        std::lock_guard guard(lock_);
        if (epoch_ != e || running_) return;
    }
    auto previous = std::move(resource_);
    resource_.reset();
    if (previous && previous->second) previous->second();
}

// ---- FocusReadCoalescer

std::shared_ptr<FocusReadCoalescer> FocusReadCoalescer::create(std::function<void(std::function<void()>)> schedule,
                                                               std::function<void()> read) {
    auto coalescer = std::shared_ptr<FocusReadCoalescer>(new FocusReadCoalescer());
    coalescer->schedule_ = std::move(schedule);
    coalescer->read_ = std::move(read);
    return coalescer;
}

void FocusReadCoalescer::request() {
    {
        std::lock_guard guard(lock_);
        if (!active_) return;
        // A drain is already scheduled or reading, so the request only leaves a mark. Five
        // requests before the drain starts cost one read; five during the read cost one more.
        if (pending_) {
            dirty_ = true;
            return;
        }
        pending_ = true;
    }
    auto self = shared_from_this();
    schedule_([self] { self->drain(); });
}

void FocusReadCoalescer::end() {
    std::lock_guard guard(lock_);
    // Stops further reads from starting but does not wait for one in progress.
    active_ = false;
    dirty_ = false;
}

void FocusReadCoalescer::drain() {
    {
        std::unique_lock guard(lock_);
        if (!active_) {
            pending_ = false;
            return;
        }
        // The coming read covers all requests made so far.
        dirty_ = false;
    }
    // Runs without the lock, so the read may call request() itself.
    read_();
    {
        std::lock_guard guard(lock_);
        if (!(active_ && dirty_)) {
            pending_ = false;
            return;
        }
        dirty_ = false;
    }
    auto self = shared_from_this();
    // pending_ stays true across this gap, so a new request marks dirty_ instead of scheduling a
    // second drain.
    schedule_([self] { self->drain(); });
}

} // namespace morvane
