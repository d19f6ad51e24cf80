#include "Platform/Host/MainLoop.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <algorithm>
#include <chrono>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvane::platform {
namespace {

std::atomic<long> adoptedMainThread{0};

long currentTid() {
    thread_local long tid = static_cast<long>(syscall(SYS_gettid));
    return tid;
}

} // namespace

MainLoop& MainLoop::shared() {
    static MainLoop* loop = new MainLoop(); // lives to process end
    return *loop;
}

MainLoop::MainLoop() = default;

bool MainLoop::isMainThread() {
    long adopted = adoptedMainThread.load(std::memory_order_acquire);
    long tid = currentTid();
    return adopted != 0 ? tid == adopted : tid == static_cast<long>(SystemInfo::processIdentifier());
}

void MainLoop::adoptCurrentThread() { adoptedMainThread.store(currentTid(), std::memory_order_release); }

void MainLoop::post(Work work) {
    if (!work) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    cv_.notify_all();
    notifyDriver(true, false);
}

TimerHandle MainLoop::after(double delaySeconds, Work work) { return addTimer(delaySeconds, 0, std::move(work)); }

TimerHandle MainLoop::every(double intervalSeconds, Work work) {
    // A zero interval would spin the loop; the shortest period is one millisecond.
    return addTimer(intervalSeconds, std::max(intervalSeconds, 0.001), std::move(work));
}

TimerHandle MainLoop::addTimer(double delay, double interval, Work work) {
    auto state = TimerHandle::State::make();
    state->work = std::move(work);
    state->interval = interval;
    double deadline = clock().uptime() + std::max(0.0, delay);
    double first;
    {
        std::lock_guard lock(mutex_);
        timers_.push(Entry{deadline, sequence_++, state});
        // Read with the push: the driver is told without taking the lock once more for it.
        first = timers_.top().deadline;
    }
    cv_.notify_all();
    tellDriver(false, true, first);
    return TimerHandle(state);
}

void MainLoop::setDriver(Driver* driver) {
    {
        // Waits for a notice another thread is handing the old driver right now: once this
        // returns, the old driver is never called again and may be destroyed.
        std::lock_guard lock(driverMutex_);
        driver_ = driver;
    }
    // While the loop runs, it starts the pools' workers for the threads that must not wait.
    if (driver) GlobalPool::setWorkerStarter([this](GlobalPool::Work work) { post(std::move(work)); });
    else GlobalPool::setWorkerStarter({});
    notifyDriver(true, true);
}

void MainLoop::notifyDriver(bool wake, bool timersChanged) {
    std::optional<double> next;
    if (timersChanged) {
        std::lock_guard lock(mutex_);
        if (!timers_.empty()) next = timers_.top().deadline;
    }
    tellDriver(wake, timersChanged, next);
}

void MainLoop::tellDriver(bool wake, bool timersChanged, std::optional<double> next) {
    std::lock_guard lock(driverMutex_);
    if (!driver_) return;
    if (wake) driver_->wake();
    if (timersChanged) driver_->timersChanged(next);
}

bool MainLoop::popReady(Work& out, double now, std::shared_ptr<const Dispatcher>& dispatcher) {
    std::lock_guard lock(mutex_);
    dispatcher = dispatcher_;
    if (!queue_.empty()) {
        out = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    while (!timers_.empty()) {
        Entry top = timers_.top();
        if (top.state->cancelled.load(std::memory_order_acquire)) {
            timers_.pop();
            continue;
        }
        if (top.deadline > now) return false;
        timers_.pop();
        if (top.state->interval > 0) {
            double next = std::max(top.deadline + top.state->interval, now);
            timers_.push(Entry{next, sequence_++, top.state});
        }
        auto state = top.state;
        out = [state] { TimerHandle::State::run(*state); };
        return true;
    }
    return false;
}

void MainLoop::setDispatcher(Dispatcher dispatcher) {
    auto shared = dispatcher ? std::make_shared<const Dispatcher>(std::move(dispatcher)) : nullptr;
    std::lock_guard lock(mutex_);
    dispatcher_ = std::move(shared);
}

std::size_t MainLoop::runPending() {
    std::size_t count = 0;
    std::size_t budget;
    {
        std::lock_guard lock(mutex_);
        budget = queue_.size() + timers_.size();
    }
    double now = clock().uptime();
    Work work;
    std::shared_ptr<const Dispatcher> dispatcher;
    // Only what was ready on entry runs here, so work that re-posts itself cannot starve the caller.
    // The dispatcher is read with each piece, so a change takes effect from the next one.
    while (count < budget && popReady(work, now, dispatcher)) {
        if (dispatcher && *dispatcher) {
            (*dispatcher)(work);
        } else {
            work();
        }
        work = nullptr;
        dispatcher = nullptr; // a replaced one's last holder lets it go here, not under the lock
        ++count;
    }
    if (count > 0) notifyDriver(false, true);
    return count;
}

std::size_t MainLoop::runUntilIdle() {
    std::size_t total = 0;
    for (;;) {
        std::size_t n = runPending();
        if (n == 0) return total;
        total += n;
    }
}

void MainLoop::runFor(double seconds) {
    Clock& c = clock();
    double end = c.uptime() + std::max(0.0, seconds);
    // Only a VirtualClock can be advanced from here; another virtual clock is waited on for real.
    if (auto* vc = c.isVirtual() ? dynamic_cast<VirtualClock*>(&c) : nullptr) {
        for (;;) {
            runUntilIdle();
            auto next = nextTimerDeadline();
            double now = c.uptime();
            if (!next || *next > end) {
                if (end > now) vc->advance(end - now);
                runUntilIdle();
                return;
            }
            if (*next > now) vc->advance(*next - now);
        }
    }
    for (;;) {
        runUntilIdle();
        double now = c.uptime();
        if (now >= end) return;
        std::unique_lock lock(mutex_);
        double wakeAt = end;
        if (!timers_.empty()) wakeAt = std::min(wakeAt, timers_.top().deadline);
        if (queue_.empty()) {
            cv_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, wakeAt - now)));
        }
    }
}

bool MainLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeoutSeconds);
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        if (queue_.empty()) cv_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void MainLoop::run() {
    {
        std::lock_guard lock(mutex_);
        quit_ = false;
    }
    for (;;) {
        runUntilIdle();
        std::unique_lock lock(mutex_);
        if (quit_) return;
        if (!queue_.empty()) continue;
        if (timers_.empty()) {
            cv_.wait(lock);
        } else {
            double wait = timers_.top().deadline - clock().uptime();
            // On a virtual clock nothing advances time here; poll so that a test advancing it is seen.
            if (clock().isVirtual()) wait = std::min(wait, 0.01);
            if (wait > 0) cv_.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
}

void MainLoop::quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

std::optional<double> MainLoop::nextTimerDeadline() const {
    std::lock_guard lock(mutex_);
    // Cancelled timers at the top are dropped here so the answer is the next one that will run.
    while (!timers_.empty()) {
        if (!timers_.top().state->cancelled.load(std::memory_order_acquire)) return timers_.top().deadline;
        timers_.pop();
    }
    return std::nullopt;
}

std::optional<double> MainLoop::liveTimerDeadline() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    if (!timers_.top().state->cancelled.load(std::memory_order_acquire)) return timers_.top().deadline;
    std::optional<double> next;
    for (const auto& entry : timers_.entries()) {
        if (entry.state->cancelled.load(std::memory_order_acquire)) continue;
        if (!next || entry.deadline < *next) next = entry.deadline;
    }
    return next;
}

std::size_t MainLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MainLoop::reset() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    timers_ = {};
    dispatcher_.reset();
}

} // namespace morvane::platform
