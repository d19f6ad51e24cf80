/*
 * Moves focus to another window when the front application has been left without one. An event or
 * a direct request captures the front process and input state, then hops to the main thread, where
 * a session with a lease and a series of timed attempts begins. An attempt that finds no window of
 * the origin on screen asks for a candidate, activates it and waits for the verdict. One session
 * exists at a time, and a newer one ends the older. Replies can arrive late or twice, so epochs,
 * session identity and tickets decide whether each still counts.
 */
#include "MorvaneCore/Windows/FocusRecoveryCoordinator.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane {

namespace {
// Minus infinity lies before every cutoff and makes the time elapsed since it infinite, so the age
// and spacing tests need no special case for a missing time.
constexpr double never = -std::numeric_limits<double>::infinity();
bool usable(const std::optional<FocusRecoveryProcess>& p) { return p && p->isValid(); }
} // namespace

// ---- FocusRecoveryLease

FocusRecoveryLease::FocusRecoveryLease(FocusRecoveryProcess origin, std::vector<std::uint32_t> input, double deadline,
                                       FocusRecoveryEnvironment io, FocusServiceLifecycle::Epoch epoch,
                                       std::shared_ptr<FocusServiceLifecycle> service)
    : origin_(origin), input_(std::move(input)), deadline_(deadline), io_(std::move(io)), epoch_(epoch),
      service_(std::move(service)) {}

// Takes the lock itself, so callers must not hold it. Besides the origin it accepts the target,
// once one is set.
bool FocusRecoveryLease::accepts(const std::optional<FocusRecoveryProcess>& process) const {
    std::lock_guard guard(lock_);
    if (!process || !active_) return false;
    return *process == origin_ || (target_ && *process == *target_);
}

// The clock and the front process are asked again after the input was read, so a change during
// these calls is noticed. The lock is not held across the callbacks.
bool FocusRecoveryLease::isValid() const {
    if (!service_->isCurrent(epoch_)) return false;
    if (!(deadline_ > io_.now())) return false;
    if (!accepts(io_.front())) return false;
    if (io_.input() != input_) return false;
    if (!service_->isCurrent(epoch_)) return false;
    if (!(deadline_ > io_.now())) return false;
    return accepts(io_.front());
}

void FocusRecoveryLease::deactivate() {
    std::lock_guard guard(lock_);
    active_ = false;
}

void FocusRecoveryLease::setTarget(const FocusRecoveryProcess& target) {
    std::lock_guard guard(lock_);
    // A lease that has ended takes no target, so a late reply cannot widen what it accepts.
    if (active_) target_ = target;
}

// ---- FocusRecoveryCoordinator

const std::vector<double>& FocusRecoveryCoordinator::eventDelays() {
    static const std::vector<double> delays{0.05, 0.15, 0.3, 0.5, 0.8, 1.2};
    return delays;
}

FocusRecoveryCoordinator::FocusRecoveryCoordinator(FocusRecoveryEnvironment io)
    : io_(std::move(io)), lastImplicit_(never), vacancyAt_(never) {}

std::shared_ptr<FocusRecoveryCoordinator> FocusRecoveryCoordinator::create(FocusRecoveryEnvironment io) {
    auto coordinator = std::shared_ptr<FocusRecoveryCoordinator>(new FocusRecoveryCoordinator(std::move(io)));
    // The service reaches the coordinator weakly, so that it does not keep it alive.
    std::weak_ptr<FocusRecoveryCoordinator> owner = coordinator;
    // Made here and not in the constructor, because the weak pointer needs the shared owner to
    // exist first.
    coordinator->service_ = std::make_shared<FocusServiceLifecycle>(
        coordinator->io_.main, [owner](FocusServiceLifecycle::Epoch epoch) -> std::optional<std::function<void()>> {
            if (auto self = owner.lock()) return self->install(epoch);
            return std::nullopt;
        });
    return coordinator;
}

FocusRecoveryCoordinator::~FocusRecoveryCoordinator() {
    if (service_) service_->stop();
}

// One bad value refuses the whole list. The result is sorted without duplicates, so {0.3, 0.05,
// 0.3} becomes {0.05, 0.3}, and schedule can read the largest delay from its end.
std::optional<std::vector<double>> FocusRecoveryCoordinator::sanitizedDelays(const std::vector<double>& delays) {
    if (delays.empty() || delays.size() > 32) return std::nullopt;
    for (double d : delays) {
        if (!std::isfinite(d) || d < 0 || d > 4) return std::nullopt;
    }
    std::vector<double> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

void FocusRecoveryCoordinator::schedule(bool explicitRequest, std::optional<std::uint32_t> excludingWindowId,
                                        std::optional<platform::ProcessID> excludingPid, const std::vector<double>& delays) {
    const auto epoch = service_->runningEpoch();
    if (!epoch) return;
    const auto sanitized = sanitizedDelays(delays);
    if (!sanitized) return;
    // Front process and input are taken at the time of the call, not on the main thread, so that
    // begin can tell whether the user has moved on in between.
    const auto front = io_.front();
    if (!usable(front)) return;
    const double now = io_.now();
    auto input = io_.input();
    const double largest = std::max(0.0, sanitized->back());
    // The session outlives its last attempt by the slack, which leaves that attempt time to search
    // and activate. With the event delays the last attempt is due at 1.2 s.
    const double deadline = now + largest + deadlineSlack;
    if (!std::isfinite(now) || !std::isfinite(deadline)) return;
    Request request{*epoch, *front, std::move(input), explicitRequest, excludingWindowId, deadline, now, excludingPid, *sanitized};
    std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
    io_.main([weak, request] {
        if (auto self = weak.lock()) self->begin(request);
    });
}

void FocusRecoveryCoordinator::begin(const Request& r) {
    if (!service_->isCurrent(r.epoch)) return;
    // The service may be running while its install on the main thread is still to come; requests
    // are dropped until then.
    if (installedEpoch_ != r.epoch) return;
    if (!(io_.now() < r.deadline)) return;
    if (io_.front() != std::optional<FocusRecoveryProcess>(r.front)) return;
    if (io_.input() != r.input) return;
    // Old exclusions go before new ones are added, so those gathered under a different input state
    // do not mix with this request's.
    prune();
    if (r.explicitRequest) {
        vacancyAt_ = r.now;
        vacancyInput_ = r.input;
        vacatedOrigin_ = r.front;
    }
    if (r.window && *r.window != 0) windows_[*r.window] = r.now;
    if (r.pid && *r.pid > 0) pids_[*r.pid] = r.now;
    // An implicit request gives way to a running session and keeps its distance from the previous
    // implicit one. Its exclusions are already recorded above, so the running session's later
    // attempts respect them. An explicit request replaces the session.
    if (!r.explicitRequest) {
        if (session_ && session_->deadline > io_.now()) return;
        if (r.now - lastImplicit_ < implicitSpacing) return;
        lastImplicit_ = r.now;
    }
    const auto intent = ++intent_;
    endSession();
    // Ending the old session runs cancel handlers, which may call back in here. A changed intent
    // means that a newer request or a cancel came through, and this one must not start.
    if (intent_ != intent || !service_->isCurrent(r.epoch)) return;
    auto session = std::make_shared<Session>();
    session->id = ++nextId_;
    session->lease = std::make_shared<FocusRecoveryLease>(r.front, r.input, r.deadline, io_, r.epoch, service_);
    session->deadline = r.deadline;
    // Has to be set before the first keepTimer, which cancels the timer of any session that is not
    // the current one.
    session_ = session;
    std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
    keepTimer(session, r.deadline - io_.now(), [weak, session] {
        if (auto self = weak.lock(); self && self->session_ == session) self->endSession();
    });
    for (double d : r.delays) {
        if (session_ != session) break;
        // Delays count from the request, not from this moment. A request at 10.0 with delay 0.05
        // that begins at 10.02 waits 0.03 s; one that begins at 10.1 runs its attempt without
        // waiting.
        const double wait = std::max(0.0, r.now + d - io_.now());
        keepTimer(session, wait, [weak, session] {
            if (auto self = weak.lock()) self->runAttempt(session);
        });
    }
}

void FocusRecoveryCoordinator::keepTimer(const std::shared_ptr<Session>& session, double delay, std::function<void()> work) {
    auto timer = io_.later(delay, std::move(work));
    // The work may already have run inside the call and ended the session. Its timer is then
    // cancelled, because endSession could no longer find it.
    if (session_ == session) {
        session->timers.push_back(std::move(timer));
    } else {
        if (timer.cancel) timer.cancel();
    }
}

// The session is detached and its lease ended before any handler is called. A handler that calls
// back in finds no session to end twice, and a search still under way sees its lease invalid.
void FocusRecoveryCoordinator::endSession() {
    if (!session_) return;
    auto session = std::move(session_);
    session_ = nullptr;
    session->lease->deactivate();
    auto timers = std::move(session->timers);
    session->timers.clear();
    auto attempt = std::move(session->attempt);
    session->attempt.reset();
    for (auto& timer : timers) if (timer.cancel) timer.cancel();
    if (attempt && attempt->cancel) attempt->cancel();
}

// Leaves the vacated origin in place, but as the vacancy time is now minus infinity, the next
// prune drops it.
void FocusRecoveryCoordinator::clearVacancy() {
    windows_.clear();
    pids_.clear();
    vacancyAt_ = never;
    vacancyInput_.reset();
}

void FocusRecoveryCoordinator::prune() {
    const double cutoff = io_.now() - exclusionLifetime;
    // A different input state means the user has acted since the vacancy, so all that is
    // remembered of it is forgotten at once, however recent.
    if (vacancyInput_ && *vacancyInput_ != io_.input()) {
        clearVacancy();
        vacatedOrigin_.reset();
    }
    if (vacancyAt_ <= cutoff) vacatedOrigin_.reset();
    // An entry exactly as old as the lifetime is dropped too, which matches the strict comparison
    // in runAttempt.
    std::erase_if(windows_, [cutoff](const auto& entry) { return entry.second <= cutoff; });
    std::erase_if(pids_, [cutoff](const auto& entry) { return entry.second <= cutoff; });
}

void FocusRecoveryCoordinator::runAttempt(const std::shared_ptr<Session>& session) {
    if (session_ != session) return;
    if (!session->lease->isValid()) return endSession();
    // An earlier attempt is still searching or activating; this one is skipped, not postponed.
    if (session->busy) return;
    prune();
    // Without an excluded window, an excluded process or a recent vacancy there is nothing to
    // recover from.
    if (windows_.empty() && pids_.empty() && !(vacancyAt_ > io_.now() - exclusionLifetime)) return endSession();
    auto context = io_.context();
    context.allowDesktop = true;
    // Reading the context may call back in and end or replace the session.
    if (session_ != session) return;
    if (session->lease->isValid() && context.front && *context.front == session->lease->origin()) {
        if (context.presence != WindowPresence::empty) return; // a later attempt looks again
        session->busy = true;
        // Tickets and session ids come from one counter, so a ticket is not handed out twice and
        // an old reply cannot match a new wait.
        const auto ticket = ++nextId_;
        session->ticket = ticket;
        std::set<std::uint32_t> windows;
        for (const auto& [id, _] : windows_) windows.insert(id);
        std::set<platform::ProcessID> pids;
        for (const auto& [pid, _] : pids_) pids.insert(pid);
        std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
        auto lease = session->lease;
        // The search gets the lease and not the coordinator, so it can notice the end of the
        // session from any thread. The reply returns through main before it touches session state.
        io_.candidate(std::move(windows), std::move(pids), session->deadline, [lease] { return lease->isValid(); },
                      [weak, session, ticket, context, main = io_.main](std::optional<FocusRecoveryTarget> target) {
                          main([weak, session, ticket, context, target] {
                              if (auto self = weak.lock()) self->receiveCandidate(session, ticket, context, target);
                          });
                      });
        return;
    }
    // The front process is no longer the origin, or the lease ran out while the context was read,
    // so later attempts have no purpose.
    endSession();
}

void FocusRecoveryCoordinator::receiveCandidate(const std::shared_ptr<Session>& session, std::uint64_t ticket,
                                                const FocusRecoveryContext& context, std::optional<FocusRecoveryTarget> target) {
    if (session->ticket != ticket || session_ != session) return;
    if (!session->lease->isValid()) return endSession();
    session->ticket.reset();
    // The search took time, so the target is tested again. Finding none ends the session; unlike a
    // failed activation, it is not tried again at the next delay.
    if (!target || !target->isUsable() || !io_.targetCurrent(*target) || session_ != session || !session->lease->isValid())
        return endSession();
    // Must come before the activation. With origin A and target B, the lease would otherwise turn
    // invalid the moment B came to the front, and the activation would stop itself.
    session->lease->setTarget(target->process);
    const auto next = ++nextId_;
    session->ticket = next;
    std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
    auto lease = session->lease;
    auto handle = io_.activate(*target, session->deadline, context, [lease] { return lease->isValid(); },
                               [weak, session, next, main = io_.main](bool success) {
                                   main([weak, session, next, success] {
                                       if (auto self = weak.lock()) self->receiveActivation(session, next, success);
                                   });
                               });
    // The verdict may have arrived before the call returned. The ticket is then gone, and the
    // handle is cancelled instead of being stored on a finished wait.
    if (session_ == session && session->ticket == next) {
        session->attempt = std::move(handle);
    } else {
        if (handle.cancel) handle.cancel();
    }
}

void FocusRecoveryCoordinator::receiveActivation(const std::shared_ptr<Session>& session, std::uint64_t ticket, bool success) {
    if (session_ != session || session->ticket != ticket) return;
    session->ticket.reset();
    // Clearing busy is what lets the remaining timed attempts search again after a failure.
    session->busy = false;
    session->attempt.reset();
    if (!success && session->lease->isValid()) return; // the remaining attempts search again
    endSession();
}

void FocusRecoveryCoordinator::cancel() {
    const auto epoch = service_->runningEpoch();
    if (!epoch) return;
    std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
    io_.main([weak, e = *epoch] {
        if (auto self = weak.lock()) self->cancelEpoch(e);
    });
}

void FocusRecoveryCoordinator::cancelEpoch(FocusServiceLifecycle::Epoch epoch) {
    if (!service_->isCurrent(epoch)) return;
    // Also stops a begin that is just ending its old session, since it compares the intent
    // afterwards.
    ++intent_;
    clearVacancy();
    endSession();
}

std::optional<std::function<void()>> FocusRecoveryCoordinator::install(FocusServiceLifecycle::Epoch epoch) {
    if (!service_->isCurrent(epoch)) return std::nullopt;
    clearVacancy();
    lastImplicit_ = never;
    // From here on begin accepts requests of this epoch.
    installedEpoch_ = epoch;
    std::weak_ptr<FocusRecoveryCoordinator> weak = weak_from_this();
    auto stop = io_.install([weak, epoch, main = io_.main](FocusRecoveryEvent event) {
        if (!weak.lock()) return;
        main([weak, epoch, event] {
            auto self = weak.lock();
            // Events can wait for the main thread across a stop or restart; those of an older
            // epoch are dropped.
            if (self && self->service_->isCurrent(epoch)) self->handle(event);
        });
    });
    return std::function<void()>([weak, epoch, stop] {
        // An older stop must not wipe the state of a newer install, hence the comparison. The
        // event source is stopped outside this test, so that happens even when the coordinator is
        // gone.
        if (auto self = weak.lock(); self && self->installedEpoch_ == epoch) {
            self->installedEpoch_.reset();
            self->clearVacancy();
            self->endSession();
        }
        if (stop) stop();
    });
}

void FocusRecoveryCoordinator::handle(const FocusRecoveryEvent& event) {
    const auto& d = eventDelays();
    if (const auto* e = std::get_if<FocusRecoveryEvent::VacatedWindow>(&event.value)) {
        schedule(true, e->id, std::nullopt, d);
    } else if (const auto* e = std::get_if<FocusRecoveryEvent::ProcessTerminated>(&event.value)) {
        prune();
        const auto& p = e->process;
        if (!p.isValid()) return;
        const auto front = io_.front();
        // The same pid with another launch time is a new process that took over the number, so the
        // report concerns one that is long gone from the front.
        if (front && front->pid == p.pid && front->launched != p.launched) return;
        // A termination matters when the process left the vacancy, started the running session or
        // is still in front. Others leave the session alone.
        const bool relevant = (vacatedOrigin_ && *vacatedOrigin_ == p) || (session_ && session_->lease->origin() == p) ||
                              (front && *front == p);
        if (relevant) schedule(true, std::nullopt, p.pid, d);
    } else if (const auto* e = std::get_if<FocusRecoveryEvent::Activated>(&event.value)) {
        // The origin or the chosen target coming forward is expected; any other application means
        // the user or the system chose differently.
        if (session_ && !session_->lease->accepts(e->process)) endSession();
    } else if (std::holds_alternative<FocusRecoveryEvent::WindowDestroyed>(event.value)) {
        prune();
        // The event does not name the window, so no window can be excluded. The recorded vacancy
        // is what lets runAttempt continue.
        vacancyAt_ = io_.now();
        vacancyInput_ = io_.input();
        vacatedOrigin_ = io_.front();
        schedule(false, std::nullopt, std::nullopt, d);
    } else {
        // A plain check records no vacancy. Its attempts go on just while an earlier vacancy or
        // exclusion is still fresh.
        schedule(false, std::nullopt, std::nullopt, d);
    }
}

} // namespace morvane
