#include "Platform/Host/KernelTimer.hpp"

#include "Platform/Host/Clock.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvane::platform {
namespace {

// A wait of so many seconds, rounded up to the nanosecond; none is still a nanosecond, since an
// all-zero value would disarm the timer rather than set it off at once.
timespec waitOf(double seconds) {
    const double nanoseconds = std::ceil(std::clamp(seconds, 0.0, 1e9) * 1e9);
    const auto whole = static_cast<std::int64_t>(nanoseconds);
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(whole / 1'000'000'000);
    wait.tv_nsec = static_cast<long>(whole % 1'000'000'000);
    if (wait.tv_sec == 0 && wait.tv_nsec == 0) wait.tv_nsec = 1;
    return wait;
}

} // namespace

KernelTimer::KernelTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

KernelTimer::~KernelTimer() {
    if (fd_ >= 0) ::close(fd_);
}

void KernelTimer::setFor(std::optional<double> deadline) const {
    if (fd_ < 0) return;
    itimerspec spec{};
    // Relative to the installed clock read first: the timer starts after that reading, so it
    // cannot go off before the deadline, whatever that clock's offset from the monotonic one.
    if (deadline) spec.it_value = waitOf(*deadline - clock().uptime());
    ::timerfd_settime(fd_, 0, &spec, nullptr);
}

void KernelTimer::setEvery(double seconds) const {
    if (fd_ < 0) return;
    itimerspec spec{};
    spec.it_value = waitOf(seconds);
    spec.it_interval = spec.it_value;
    ::timerfd_settime(fd_, 0, &spec, nullptr);
}

bool KernelTimer::consume() const {
    if (fd_ < 0) return false;
    std::uint64_t expirations = 0;
    return ::read(fd_, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
}

bool FirstDeadlineTimer::setTo(std::optional<double> first) {
    const bool isVirtual = clock().isVirtual();
    if (!first) {
        if (armed_) {
            armed_ = false;
            timer_.setFor(std::nullopt);
        }
        return false;
    }
    if (armed_ && (isVirtual ? armedVirtual_ : !armedVirtual_ && armedDeadline_ == *first)) return false;
    armed_ = true;
    armedVirtual_ = isVirtual;
    armedDeadline_ = *first;
    if (!timer_) return true;
    if (isVirtual) {
        timer_.setEvery(0.001);
    } else {
        timer_.setFor(*first);
    }
    return false;
}

} // namespace morvane::platform
