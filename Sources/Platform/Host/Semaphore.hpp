#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace morvane::platform {

// A counting semaphore. Time-outs are real seconds, whatever clock is installed: a thread that
// waits must never wait longer than it was promised.
class Semaphore {
public:
    explicit Semaphore(std::size_t initialPermits = 0) : permits_(initialPermits) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Returns one permit, waking one waiter.
    void signal();
    // Takes a permit, waiting for as long as it takes.
    void wait();
    // Takes a permit, waiting at most `timeoutSeconds`; false when none came in time.
    bool wait(double timeoutSeconds);
    // Takes a permit only when one is free now.
    bool tryWait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::size_t permits_;
};

} // namespace morvane::platform
