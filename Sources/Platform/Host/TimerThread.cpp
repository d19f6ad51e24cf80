#include "Platform/Host/TimerThread.hpp"

#include "Platform/Host/Clock.hpp"

#include "Platform/Host/KernelTimer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace morvane::platform {

struct TimerThread::Core {
    struct Entry {
        double deadline;
        std::uint64_t sequence;
        std::shared_ptr<TimerHandle::State> state;
        std::shared_ptr<Target> target;
        bool operator>(const Entry& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    std::mutex mutex;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> timers;
    std::uint64_t sequence = 0;
    bool stopping = false;
    // The kernel timer the thread sleeps on.
    FirstDeadlineTimer timer;
    // Wakes the thread to stop, or, without a kernel timer, to wait for a new first deadline.
    int wake = -1;
    std::atomic<std::uint64_t> wakeUps{0};
    // Loops the thread has finished, firings handed over included.
    std::atomic<std::uint64_t> passes{0};

    Core() : wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Core() {
        if (wake >= 0) ::close(wake);
    }

    void wakeThread() const {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    // Under `mutex`: cancelled timers at the top go (they cost no wake-up), and the kernel timer
    // is set to the first live deadline, or unset when none is left.
    // `byTheThread`: the thread itself, about to wait, so it needs no waking.
    void rearm(bool byTheThread = false) {
        while (!timers.empty() && timers.top().state->cancelled.load(std::memory_order_acquire)) timers.pop();
        const bool needsWaking = timer.setTo(timers.empty() ? std::nullopt : std::optional<double>(timers.top().deadline));
        // Without a kernel timer the thread's own wait runs to the first deadline: it is woken to
        // take the new one.
        if (needsWaking && !byTheThread) wakeThread();
    }

    void cancelled() {
        std::lock_guard lock(mutex);
        rearm();
    }

    void fire(const Entry& entry) {
        auto state = entry.state;
        // A repeating timer's firing still waiting in its queue absorbs this one.
        if (state->queued.exchange(true, std::memory_order_acq_rel)) return;
        bool delivered = (*entry.target)([state] {
            state->queued.store(false, std::memory_order_release);
            TimerHandle::State::run(*state);
        });
        if (!delivered) state->cancelled.store(true, std::memory_order_release);
    }

    void loop() {
        pollfd waits[2] = {{timer.fd(), POLLIN, 0}, {wake, POLLIN, 0}};
        std::unique_lock lock(mutex);
        while (!stopping) {
            rearm(true);
            // Without a kernel timer (none could be made) the wait itself runs to the deadline.
            int timeout = -1;
            if (!timer && !timers.empty()) {
                const double wait = clock().isVirtual() ? 0.001 : timers.top().deadline - clock().uptime();
                timeout = static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, 3'600'000.0));
            }
            lock.unlock();
            const int ready = ::poll(waits, 2, timeout);
            wakeUps.fetch_add(1, std::memory_order_relaxed);
            if (ready > 0 && (waits[0].revents & POLLIN)) timer.consume();
            if (ready > 0 && (waits[1].revents & POLLIN)) {
                std::uint64_t count = 0;
                (void)!::read(wake, &count, sizeof count);
            }
            lock.lock();
            // Whatever woke the thread, the kernel timer is set again below.
            timer.forget();
            const double now = clock().uptime();
            std::vector<Entry> due;
            while (!timers.empty() && timers.top().deadline <= now) {
                Entry entry = timers.top();
                timers.pop();
                if (entry.state->cancelled.load(std::memory_order_acquire)) continue; // ends here
                if (entry.state->interval > 0) {
                    timers.push(Entry{std::max(entry.deadline + entry.state->interval, now), sequence++, entry.state, entry.target});
                }
                due.push_back(std::move(entry));
            }
            if (!due.empty()) {
                lock.unlock();
                for (const auto& entry : due) fire(entry);
                lock.lock();
            }
            passes.fetch_add(1, std::memory_order_release);
        }
    }
};

TimerThread& TimerThread::shared() {
    static TimerThread* timers = new TimerThread(); // lives to process end
    return *timers;
}

TimerThread::TimerThread() : core_(std::make_shared<Core>()) {
    thread_ = std::thread([core = core_] { core->loop(); });
    pthread_setname_np(thread_.native_handle(), "fenro.timers");
}

TimerThread::~TimerThread() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
    }
    core_->wakeThread();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t TimerThread::wakeUps() const { return core_->wakeUps.load(std::memory_order_relaxed); }

void TimerThread::settleForTesting() {
    // Two rounds: the pass that ends the first may have read the clock before this call; the
    // one that ends the second began after the first ended, so it read it after.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t before = core_->passes.load(std::memory_order_acquire);
        core_->wakeThread();
        while (core_->passes.load(std::memory_order_acquire) == before && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

TimerHandle TimerThread::schedule(double delaySeconds, double intervalSeconds, Work work, Target target) {
    // A cancel sets the kernel timer to the next live deadline: this one's wakes no one.
    auto state = TimerHandle::State::notifyingOnCancel(core_);
    state->work = std::move(work);
    state->interval = intervalSeconds;
    auto shared = std::allocate_shared<Target>(RecyclingAllocator<Target>{}, std::move(target));
    const double deadline = clock().uptime() + std::max(0.0, delaySeconds);
    {
        std::lock_guard lock(core_->mutex);
        core_->timers.push(Core::Entry{deadline, core_->sequence++, state, std::move(shared)});
        core_->rearm();
    }
    return TimerHandle(state);
}

} // namespace morvane::platform
