/*
 * One thread sleeps until an absolute deadline, runs the armed job with the lock released, then
 * sleeps again. arm() and cancel() change the shared state under mutex_ and notify, so a sleeping
 * loop() wakes and reads it afresh. Each arm() raises token_, which tells a replaced job from the
 * current one.
 */
#include "Platform/Host/StrictPeriodicTimer.hpp"

#include <pthread.h>

namespace morvane::platform {

StrictPeriodicTimer::StrictPeriodicTimer(std::string label) : label_(std::move(label)) {
    thread_ = std::thread([this] { loop(); });
}

StrictPeriodicTimer::~StrictPeriodicTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        armed_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t StrictPeriodicTimer::arm(double periodSeconds, std::function<void()> job) {
    std::uint64_t token = 0;
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
        period_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(periodSeconds));
        next_ = std::chrono::steady_clock::now();
        armed_ = true;
        token = ++token_;
    }
    cv_.notify_all();
    return token;
}

void StrictPeriodicTimer::cancel(std::uint64_t token) {
    {
        std::lock_guard lock(mutex_);
        if (token != token_ || !armed_) return;
        armed_ = false;
        job_ = nullptr;
    }
    cv_.notify_all();
}

bool StrictPeriodicTimer::isArmed() const {
    std::lock_guard lock(mutex_);
    return armed_;
}

void StrictPeriodicTimer::loop() {
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            cv_.wait(lock, [this] { return armed_ || stopping_; });
            continue;
        }
        const auto token = token_;
        // True means stopped, cancelled or re-armed, so nothing runs and the state is read again.
        if (cv_.wait_until(lock, next_, [this, token] { return stopping_ || !armed_ || token_ != token; })) continue;
        // Copied because arm() or cancel() may change job_ while the job runs unlocked.
        auto job = job_;
        const auto now = std::chrono::steady_clock::now();
        // With a 10 ms period, a deadline at 100 and now at 125, next_ becomes 110, then 110 + 10
        // * (1 + 1) = 130.
        next_ += period_;
        // Missed deadlines are skipped: the next run is the first deadline still ahead.
        if (next_ <= now) next_ += period_ * ((now - next_) / period_ + 1);
        lock.unlock();
        if (job) job();
        lock.lock();
    }
}

} // namespace morvane::platform
