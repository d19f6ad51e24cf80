#include "Platform/Host/TimerThread.hpp"

#include "Platform/Host/Clock.hpp"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace morvane::platform {

TimerThread& TimerThread::shared() {
    static TimerThread* timers = new TimerThread(); // lives to process end
    return *timers;
}

TimerThread::TimerThread() {
    thread_ = std::thread([this] { loop(); });
    pthread_setname_np(thread_.native_handle(), "fenro.timers");
}

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

TimerHandle TimerThread::schedule(double delaySeconds, double intervalSeconds, Work work, Target target) {
    auto state = std::make_shared<TimerHandle::State>();
    state->work = std::move(work);
    state->interval = intervalSeconds;
    double deadline = clock().uptime() + std::max(0.0, delaySeconds);
    {
        std::lock_guard lock(mutex_);
        timers_.push(Entry{deadline, sequence_++, state, std::make_shared<Target>(std::move(target))});
    }
    cv_.notify_all();
    return TimerHandle(state);
}

void TimerThread::fire(const Entry& entry) {
    auto state = entry.state;
    // A repeating timer's firing still waiting in its queue absorbs this one.
    if (state->queued.exchange(true, std::memory_order_acq_rel)) return;
    bool delivered = (*entry.target)([state] {
        state->queued.store(false, std::memory_order_release);
        TimerHandle::State::run(*state);
    });
    if (!delivered) state->cancelled.store(true, std::memory_order_release);
}

void TimerThread::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Drop cancelled timers at the top so they cost no wake-ups.
        while (!timers_.empty() && timers_.top().state->cancelled.load(std::memory_order_acquire)) timers_.pop();
        if (timers_.empty()) {
            cv_.wait(lock);
            continue;
        }
        Clock& c = clock();
        double now = c.uptime();
        if (timers_.top().deadline > now) {
            double wait = timers_.top().deadline - now;
            if (c.isVirtual()) wait = std::min(wait, 0.001);
            cv_.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        std::vector<Entry> due;
        while (!timers_.empty() && timers_.top().deadline <= now) {
            Entry entry = timers_.top();
            timers_.pop();
            if (entry.state->cancelled.load(std::memory_order_acquire)) continue; // ends here
            if (entry.state->interval > 0) {
                timers_.push(Entry{std::max(entry.deadline + entry.state->interval, now), sequence_++, entry.state, entry.target});
            }
            due.push_back(std::move(entry));
        }
        lock.unlock();
        for (const auto& entry : due) fire(entry);
        lock.lock();
    }
}

} // namespace morvane::platform
