#include "MorvaneCore/Input/ClickHandBackThread.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace morvane {

ClickHandBackThread& ClickHandBackThread::shared() {
    static auto* thread = new ClickHandBackThread(); // lives to process end
    return *thread;
}

ClickHandBackThread::~ClickHandBackThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ClickHandBackThread::startIfNeeded() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { loop(); });
    pthread_setname_np(thread_.native_handle(), "fenro.handback");
}

void ClickHandBackThread::push(Work work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ClickHandBackThread::async(Work work) {
    if (running_.load(std::memory_order_acquire) && viaMain_.load(std::memory_order_acquire) == 0) {
        push(std::move(work));
        return;
    }
    if (platform::MainLoop::isMainThread() && viaMain_.load(std::memory_order_acquire) == 0) {
        startIfNeeded();
        push(std::move(work));
        running_.store(true, std::memory_order_release);
        return;
    }
    // Queued here only once the main loop has started the thread, after any work that went that
    // way before it.
    viaMain_.fetch_add(1, std::memory_order_acq_rel);
    platform::MainLoop::shared().post([this, work = std::move(work)]() mutable {
        startIfNeeded();
        push(std::move(work));
        running_.store(true, std::memory_order_release);
        viaMain_.fetch_sub(1, std::memory_order_acq_rel);
    });
}

void ClickHandBackThread::prepare() {
    if (running_.load(std::memory_order_acquire) || viaMain_.load(std::memory_order_acquire) != 0) return;
    async([] {});
}

platform::TimerHandle ClickHandBackThread::after(double seconds, Work work) {
    auto state = std::make_shared<platform::TimerHandle::State>();
    state->work = std::move(work);
    const double deadline = platform::clock().uptime() + std::max(0.0, seconds);
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        timers_.push(Timer{deadline, sequence_++, state});
        started = thread_.joinable();
    }
    if (started) {
        wake_.notify_one();
    } else {
        prepare(); // the thread, once started, keeps the deadline
    }
    return platform::TimerHandle(state);
}

bool ClickHandBackThread::isCurrent() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void ClickHandBackThread::drain() {
    if (!running_.load(std::memory_order_acquire) && viaMain_.load(std::memory_order_acquire) == 0) return;
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    async([done] { done->set_value(); });
    future.wait();
}

void ClickHandBackThread::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Cancelled timers at the top cost no wake-up.
        while (!timers_.empty() && timers_.top().state->cancelled.load(std::memory_order_acquire)) timers_.pop();
        platform::Clock& clock = platform::clock();
        const double now = clock.uptime();
        if (!timers_.empty() && timers_.top().deadline <= now) {
            const auto state = timers_.top().state;
            timers_.pop();
            lock.unlock();
            platform::TimerHandle::State::run(*state);
            lock.lock();
            continue;
        }
        if (!work_.empty()) {
            Work work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            work = nullptr; // what it held goes here, not under the lock
            lock.lock();
            continue;
        }
        if (timers_.empty()) {
            wake_.wait(lock);
            continue;
        }
        double wait = timers_.top().deadline - now;
        // A test's virtual clock moves without telling anyone: looked at every millisecond.
        if (clock.isVirtual()) wait = std::min(wait, 0.001);
        wake_.wait_for(lock, std::chrono::duration<double>(wait));
    }
}

} // namespace morvane
