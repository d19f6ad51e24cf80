#include "Platform/Host/TimerThread.hpp"

#include "Platform/Host/Clock.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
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
    // The kernel timer the thread sleeps on, and what it is set to (`armed` false: unset).
    int timer = -1;
    int stop = -1;
    bool armed = false;
    double armedDeadline = 0;
    bool armedVirtual = false;
    std::atomic<std::uint64_t> wakeUps{0};

    Core() : timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)), stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Core() {
        if (timer >= 0) ::close(timer);
        if (stop >= 0) ::close(stop);
    }

    // Under `mutex`: cancelled timers at the top go (they cost no wake-up), and the kernel timer
    // is set to the first live deadline, or unset when none is left. Set only when that deadline
    // changed: a timer scheduled behind the first costs no system call.
    void rearm() {
        while (!timers.empty() && timers.top().state->cancelled.load(std::memory_order_acquire)) timers.pop();
        Clock& c = clock();
        const bool isVirtual = c.isVirtual();
        if (timers.empty()) {
            if (!armed) return;
            armed = false;
            const itimerspec off{};
            timerfd_settime(timer, 0, &off, nullptr);
            return;
        }
        const double deadline = timers.top().deadline;
        // On virtual time the thread looks every millisecond (a test moves the clock); it keeps
        // looking while timers wait.
        if (armed && (isVirtual ? armedVirtual : !armedVirtual && armedDeadline == deadline)) return;
        armed = true;
        armedVirtual = isVirtual;
        armedDeadline = deadline;
        itimerspec when{};
        if (isVirtual) {
            when.it_value.tv_nsec = 1'000'000;
            when.it_interval.tv_nsec = 1'000'000;
            timerfd_settime(timer, 0, &when, nullptr);
            return;
        }
        // The installed clock's uptime is the monotonic clock's; the deadline is taken relative to
        // it all the same, so a clock that differs by an offset keeps its deadlines. The installed
        // clock is read first and the kernel timer rounded up: it never fires before the deadline
        // (which would wake the thread for nothing due).
        const double uptimeNow = c.uptime();
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double monotonicNow = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
        const double at = std::max(deadline + (monotonicNow - uptimeNow), 1e-9);
        auto seconds = static_cast<time_t>(std::floor(at));
        auto nanoseconds = static_cast<long>(std::ceil((at - std::floor(at)) * 1e9));
        if (nanoseconds >= 1'000'000'000L) {
            ++seconds;
            nanoseconds -= 1'000'000'000L;
        }
        when.it_value.tv_sec = seconds;
        when.it_value.tv_nsec = std::max(1L, nanoseconds);
        timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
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
        pollfd waits[2] = {{timer, POLLIN, 0}, {stop, POLLIN, 0}};
        std::unique_lock lock(mutex);
        while (!stopping) {
            rearm();
            // Without a kernel timer (none could be made) the wait itself runs to the deadline.
            int timeout = -1;
            if (timer < 0 && !timers.empty()) {
                const double wait = clock().isVirtual() ? 0.001 : timers.top().deadline - clock().uptime();
                timeout = static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, 3'600'000.0));
            }
            lock.unlock();
            const int ready = ::poll(waits, 2, timeout);
            wakeUps.fetch_add(1, std::memory_order_relaxed);
            std::uint64_t expirations = 0;
            if (ready > 0 && (waits[0].revents & POLLIN)) (void)!::read(timer, &expirations, sizeof expirations);
            lock.lock();
            // Whatever woke the thread, the kernel timer is set again below.
            armed = armed && armedVirtual;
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
            if (due.empty()) continue;
            lock.unlock();
            for (const auto& entry : due) fire(entry);
            lock.lock();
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
    const std::uint64_t one = 1;
    (void)!::write(core_->stop, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

std::uint64_t TimerThread::wakeUps() const { return core_->wakeUps.load(std::memory_order_relaxed); }

TimerHandle TimerThread::schedule(double delaySeconds, double intervalSeconds, Work work, Target target) {
    auto state = std::make_shared<TimerHandle::State>();
    state->work = std::move(work);
    state->interval = intervalSeconds;
    // A cancel sets the kernel timer to the next live deadline: this one's wakes no one.
    state->onCancel = [weak = std::weak_ptr<Core>(core_)] {
        if (auto core = weak.lock()) core->cancelled();
    };
    auto shared = std::make_shared<Target>(std::move(target));
    const double deadline = clock().uptime() + std::max(0.0, delaySeconds);
    {
        std::lock_guard lock(core_->mutex);
        core_->timers.push(Core::Entry{deadline, core_->sequence++, state, std::move(shared)});
        core_->rearm();
    }
    return TimerHandle(state);
}

} // namespace morvane::platform
