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

// A kernel timer kept set to the first deadline of a thread's timers, set only when that deadline
// changes (a timer scheduled behind the first costs no system call). On virtual time it goes off
// every millisecond instead, while timers wait: a test moves that clock without telling anyone.
// Used under its owner's lock.
class FirstDeadlineTimer {
public:
    // To the first live deadline, or unset for none. True when the deadline changed and there is
    // no kernel timer: the owner's thread, whose own wait then runs to the deadline, must be woken
    // to take it.
    bool setTo(std::optional<double> first);
    // Whatever woke the thread: a one-shot expiry may have been read, so the next `setTo` sets it
    // again.
    void forget() { armed_ = armed_ && armedVirtual_; }
    int fd() const { return timer_.fd(); }
    explicit operator bool() const { return static_cast<bool>(timer_); }
    bool consume() const { return timer_.consume(); }

private:
    KernelTimer timer_;
    bool armed_ = false;
    double armedDeadline_ = 0;
    bool armedVirtual_ = false;
};

} // namespace morvane::platform
