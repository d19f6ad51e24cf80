#include "Platform/Host/Semaphore.hpp"

#include <algorithm>
#include <chrono>

namespace morvane::platform {

void Semaphore::signal() {
    // Notified under the lock: a waiter that takes this permit may destroy the semaphore as soon
    // as it returns, and must not find signal() still touching it.
    std::lock_guard lock(mutex_);
    ++permits_;
    cv_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return permits_ > 0; });
    --permits_;
}

bool Semaphore::wait(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    // Clamped so that an "endless" time-out cannot overflow the clock arithmetic.
    auto timeout = std::chrono::duration<double>(std::clamp(timeoutSeconds, 0.0, 1e9));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    if (!cv_.wait_until(lock, deadline, [this] { return permits_ > 0; })) return false;
    --permits_;
    return true;
}

bool Semaphore::tryWait() {
    std::lock_guard lock(mutex_);
    if (permits_ == 0) return false;
    --permits_;
    return true;
}

} // namespace morvane::platform
