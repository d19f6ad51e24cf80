#pragma once

#include <optional>

namespace morvane::platform {

// A kernel timer (a timerfd on the monotonic clock) for a thread that sleeps in poll() beside its
// other descriptors, set from any thread for a deadline in uptime seconds of the installed clock:
// whoever moves the deadline sets it, and the sleeping thread is not woken for that. It never goes
// off before its deadline (the wait is rounded up), a deadline already past goes off at once, and
// setting it again forgets an expiry not yet read.
class KernelTimer {
public:
    KernelTimer();
    ~KernelTimer();
    KernelTimer(const KernelTimer&) = delete;
    KernelTimer& operator=(const KernelTimer&) = delete;

    // -1 when none could be made.
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Goes off at `deadline`, or not at all for none.
    void setFor(std::optional<double> deadline) const;
    // Goes off every `seconds`, from `seconds` from now.
    void setEvery(double seconds) const;
    // Reads the expiries, so that poll() waits again; whether it had gone off.
    bool consume() const;

private:
    int fd_ = -1;
};

} // namespace morvane::platform
