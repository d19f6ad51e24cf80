#include "Platform/X11/X11DueWait.hpp"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace morvane::platform::x11 {

// The steady clock counts as CLOCK_MONOTONIC does, so its time points set the timer as they are.
X11DueWait::X11DueWait() : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

X11DueWait::~X11DueWait() {
    if (timer_ >= 0) ::close(timer_);
}

X11DueWait::Woken X11DueWait::wait(xcb_connection_t* c, Clock::time_point at, Clock::time_point now) {
    pollfd fds[2]{{xcb_get_file_descriptor(c), POLLIN, 0}, {timer_, POLLIN, 0}};
    nfds_t count = 2;
    int timeout = -1;
    if (timer_ >= 0 && set_ != at) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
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
    if (timer_ < 0 || !set_) {
        // No timer: the wait's own timeout, as a last resort.
        count = 1;
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
    }
    const int ready = poll(fds, count, timeout);
    if (ready < 0) return errno == EINTR ? Woken::due : Woken::failed;
    if (ready == 0) return Woken::due;
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto read = ::read(timer_, &expirations, sizeof expirations);
        set_.reset();
    }
    return fds[0].revents != 0 ? Woken::event : Woken::due;
}

} // namespace morvane::platform::x11
