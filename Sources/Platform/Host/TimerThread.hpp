#pragma once

#include "Platform/Host/TimerHandle.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morvane::platform {

// Keeps the deadlines of the timers of serial queues (the main loop keeps its own) on one thread
// and hands each firing to the timer's queue. Deadlines are uptime seconds of the installed clock;
// on a virtual clock the thread looks every millisecond whether a test advanced it.
//
// The thread sleeps on a kernel timer set to the earliest deadline of a timer still live. Whoever
// changes that deadline sets the kernel timer itself, on its own thread: a timer scheduled or
// cancelled wakes nothing, and a cancelled timer's deadline never wakes the thread (a timer armed
// at every press and cancelled at its release would otherwise cost a wake-up seconds later).
class TimerThread {
public:
    using Work = std::function<void()>;
    // Sends one firing to the timer's queue; answers false once that queue is gone, which ends
    // the timer.
    using Target = std::function<bool(Work)>;

    static TimerThread& shared();

    TimerHandle schedule(double delaySeconds, double intervalSeconds, Work work, Target target);

    // How many times the thread has woken from its sleep so far.
    std::uint64_t wakeUps() const;

    // For tests on a virtual clock: returns once the thread has read the clock after this call
    // and handed every firing then due to its queue (a fixed pause would lose the race on a
    // loaded machine). Wakes the thread once or twice.
    void settleForTesting();

    TimerThread();
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

private:
    // What the thread and the timers' handles share: a handle may be cancelled after the thread
    // is gone.
    struct Core;
    std::shared_ptr<Core> core_;
    std::thread thread_;
};

} // namespace morvane::platform
