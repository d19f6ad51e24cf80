#include "Platform/X11/X11DueWait.hpp"

#include "Platform/X11/X11ReplyTurns.hpp"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace morvane::platform::x11 {

// The steady clock counts as CLOCK_MONOTONIC does, so its time points set the timer as they are.
X11DueWait::X11DueWait() : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

// The nudge's descriptor is the watch's: another thread may still write to it after the unwatch.
X11DueWait::~X11DueWait() {
    if (watched_) ReaderNudge::unwatch(watched_);
    std::free(seen_);
    if (timer_ >= 0) ::close(timer_);
}

X11DueWait::Woken X11DueWait::wait(xcb_connection_t* c, std::optional<Clock::time_point> at, Clock::time_point now) {
    if (watched_ != c) {
        if (watched_) ReaderNudge::unwatch(watched_);
        nudge_ = ReaderNudge::watch(c);
        watched_ = nudge_ >= 0 ? c : nullptr;
    }
    if (at && timer_ >= 0 && set_ != at) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at->time_since_epoch()).count();
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        // Setting it again also forgets an expiry of the time set before that was never read.
        if (timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) {
            set_ = at;
            ++settings_;
        } else {
            set_.reset();
        }
    }
    enum Slot { connection, timer, nudge, side0, side1, slots };
    pollfd fds[slots]{{xcb_get_file_descriptor(c), POLLIN, 0}, {-1, POLLIN, 0}, {watched_ ? nudge_ : -1, POLLIN, 0},
                      {side_[0], POLLIN, 0}, {side_[1], POLLIN, 0}};
    int timeout = -1;
    if (at) {
        if (timer_ >= 0 && set_) {
            fds[timer].fd = timer_;
        } else {
            // No timer: the wait's own timeout, as a last resort.
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*at - now).count());
        }
    }
    // A last look at libxcb's queue once the sleep is announced: an event another thread read in
    // after it nudges this one.
    if (watched_) ReaderNudge::asleep(c, true);
    if (auto* queued = lookAtQueue(c)) {
        if (watched_) ReaderNudge::asleep(c, false);
        seen_ = queued;
        return Woken::event;
    }
    if (beforeSleep_) beforeSleep_();
    const int ready = poll(fds, slots, timeout);
    if (watched_) ReaderNudge::asleep(c, false);
    if (ready < 0) return errno == EINTR ? Woken::due : Woken::failed;
    if (ready == 0) return Woken::due;
    if ((fds[timer].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto read = ::read(timer_, &expirations, sizeof expirations);
        set_.reset();
    }
    if ((fds[nudge].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(nudge_, &count, sizeof count);
    }
    if (fds[connection].revents != 0) return Woken::event;
    if ((fds[side0].revents | fds[side1].revents) != 0) return Woken::side;
    // Nudged: what another thread read in is in libxcb's queue, looked at first.
    return Woken::due;
}

} // namespace morvane::platform::x11
