/*
 * Repeats a read until the awaited change is seen, then runs the focus move, or gives up once the
 * reads, the deadline or the validity check run out. The start arms one timer for the deadline and
 * makes the first attempt; a read that sees nothing schedules the next one. Every way out leads to
 * the finish step, whose body runs once. The gate's own state has no lock, so read completions
 * must arrive on the gate's thread too.
 */
#include "MorvaneCore/Windows/WindowFocusGate.hpp"

#include "Platform/Host/MainLoop.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace morvane {

namespace WindowFocusNative {

WindowFocusTimer scheduleTimer(double delay, std::function<void()> action) {
    if (std::isnan(delay) || delay < 0) delay = 0;
    // The main loop's timers may be armed and cancelled from any thread; the extra flag makes a
    // cancel that races the firing keep the action from running.
    struct State {
        std::mutex lock;
        bool cancelled = false;
    };
    auto state = std::make_shared<State>();
    auto handle = platform::MainLoop::shared().after(delay, [state, action = std::move(action)] {
        {
            std::lock_guard guard(state->lock);
            if (state->cancelled) return;
            // Firing sets the same flag as cancelling, so a later cancel returns early. The action
            // runs after the lock is released and may therefore cancel its own timer without a
            // deadlock.
            state->cancelled = true;
        }
        if (action) action();
    });
    return WindowFocusTimer{[state, handle] {
        {
            std::lock_guard guard(state->lock);
            if (state->cancelled) return;
            state->cancelled = true;
        }
        handle.cancel();
    }};
}

} // namespace WindowFocusNative

std::shared_ptr<WindowFocusGate> WindowFocusGate::create(WindowFocusEnvironment io, double deadline) {
    return std::shared_ptr<WindowFocusGate>(new WindowFocusGate(std::move(io), deadline));
}

bool WindowFocusGate::stillValid() const { return io_.now() < deadline_ && io_.current(); }

void WindowFocusGate::start() {
    if (started_) return;
    started_ = true;
    if (active_ && stillValid()) {
        auto self = shared_from_this();
        schedule(deadline_ - io_.now(), [self] { self->finish(false); });
        attempt();
    } else {
        finish(false);
    }
}

void WindowFocusGate::schedule(double delay, std::function<void()> action) {
    auto timer = io_.later(std::max(0.0, delay), std::move(action));
    // If the gate ended while the timer was being made, the finish step has already emptied the
    // list, so the timer is cancelled here.
    if (active_) {
        timers_.push_back(std::move(timer));
    } else {
        if (timer.cancel) timer.cancel();
    }
}

void WindowFocusGate::attempt() {
    if (active_ && stillValid() && attempts_ < maximumReads) {
        ++attempts_;
        const auto ticket = ++nextTicket_;
        ticket_ = ticket;
        auto self = shared_from_this();
        io_.read([self, ticket](bool seen) { self->handleRead(seen, ticket); });
        return;
    }
    finish(false);
}

void WindowFocusGate::handleRead(bool seen, std::uint64_t ticket) {
    // A completion called twice, or one that arrives after the end, no longer matches the ticket
    // and is dropped.
    if (!active_ || ticket_ != ticket) return;
    ticket_.reset();
    if (active_ && stillValid()) {
        if (seen) {
            finish(true);
            return;
        }
        const double wait = std::clamp(deadline_ - io_.now(), 0.0, retryInterval);
        auto self = shared_from_this();
        schedule(wait, [self] { self->attempt(); });
        return;
    }
    finish(false);
}

void WindowFocusGate::finish(bool success) {
    if (!active_) return;
    active_ = false;
    ticket_.reset();
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& timer : timers) if (timer.cancel) timer.cancel();
    // Validity is tested again, so a change seen just as the deadline passes still counts as a
    // failure.
    const bool outcome = success && stillValid();
    if (outcome && io_.focus) io_.focus();
    if (io_.onOutcome) io_.onOutcome(outcome);
    if (io_.done) io_.done();
}

} // namespace morvane
