#pragma once

#include "Platform/Host/TimerHandle.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morvane::platform {

// Keeps the deadlines of the timers of serial queues (the main loop keeps its own) on one thread
// and hands each firing to the timer's queue. Deadlines are uptime seconds of the installed clock;
// on a virtual clock the thread looks every millisecond whether a test advanced it.
class TimerThread {
public:
    using Work = std::function<void()>;
    // Sends one firing to the timer's queue; answers false once that queue is gone, which ends
    // the timer.
    using Target = std::function<bool(Work)>;

    static TimerThread& shared();

    TimerHandle schedule(double delaySeconds, double intervalSeconds, Work work, Target target);

    TimerThread();
    ~TimerThread();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

private:
    struct Entry {
        double deadline;
        std::uint64_t sequence;
        std::shared_ptr<TimerHandle::State> state;
        std::shared_ptr<Target> target;
        bool operator>(const Entry& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    void loop();
    void fire(const Entry& entry);

    std::mutex mutex_;
    std::condition_variable cv_;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> timers_;
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace morvane::platform
