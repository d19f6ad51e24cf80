#include "Platform/Host/HostedWorkQueue.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/KernelTimer.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morvane::platform {

struct HostedWorkQueue::Core : std::enable_shared_from_this<Core> {
    enum class Runner { none, own, hostComing, host };
    struct Timer {
        double deadline = 0;
        std::uint64_t sequence = 0;
        std::shared_ptr<TimerHandle::State> state;
        bool operator>(const Timer& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    explicit Core(std::string threadName) : name(std::move(threadName)), wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Core() {
        if (wake >= 0) ::close(wake);
    }

    const std::string name;
    mutable std::mutex mutex;
    std::deque<Work> work;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    std::uint64_t sequence = 0;
    Runner runner = Runner::none;
    std::thread::id runnerThread;
    std::thread own;
    bool stopping = false;
    // Work waits that its runner queued itself (no descriptor tells of it).
    std::atomic<bool> pending{false};
    // Work on its way through the main loop, not yet queued here.
    std::atomic<std::size_t> viaMain{0};
    // What the runner sleeps on: work handed over from elsewhere, and the first live deadline.
    const int wake;
    FirstDeadlineTimer timer;
    // The first live deadline, for a host busy with a run of its own events (none: infinity).
    std::atomic<double> firstDeadline{std::numeric_limits<double>::infinity()};
    // The runner is inside `runReady`, which sets the kernel timer once at its end.
    bool running = false;
    // The queue whose `runReady` the calling thread is in (set and cleared with `running`): a
    // cancel made by the work it runs, as a click's are, needs no lock to know it is left to the
    // end of the run.
    static inline thread_local const Core* runningHere = nullptr;

    bool runs() const { return runner == Runner::own || runner == Runner::host; }
    bool onRunner() const { return runs() && runnerThread == std::this_thread::get_id(); }

    // Who runs the queue, mirrored at every change of `runner` and `runnerThread` (under
    // `mutex`), for the questions asked at every click that change nothing: whether anything runs
    // it, whether the caller does, whether the caller hosts it.
    std::atomic<bool> hasRunner{false};
    std::atomic<std::thread::id> runningThread{};
    std::atomic<std::thread::id> hostThread{};
    void setRunnerLocked(Runner next, std::thread::id thread) {
        runner = next;
        runnerThread = thread;
        hasRunner.store(runner != Runner::none, std::memory_order_release);
        runningThread.store(runs() ? runnerThread : std::thread::id{}, std::memory_order_release);
        hostThread.store(runner == Runner::host ? runnerThread : std::thread::id{}, std::memory_order_release);
    }

    void wakeRunner() const {
        const std::uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    // Under `mutex`.
    void pushLocked(Work item) {
        work.push_back(std::move(item));
        pending.store(true, std::memory_order_release);
        if (!onRunner()) wakeRunner();
    }

    // Under `mutex`: cancelled timers at the top go (they cost no wake-up), and the kernel timer
    // is set to the first live deadline, or unset when none is left. `byRunner`: the runner
    // itself, about to wait, so it needs no waking.
    void rearm(bool byRunner) {
        while (!timers.empty() && timers.top().state->cancelled.load(std::memory_order_acquire)) timers.pop();
        const std::optional<double> first = timers.empty() ? std::nullopt : std::optional<double>(timers.top().deadline);
        firstDeadline.store(first.value_or(std::numeric_limits<double>::infinity()), std::memory_order_release);
        // Without a kernel timer the own thread's wait itself runs to the first deadline: it is
        // woken to take the new one (a host is never given a queue without a kernel timer).
        if (timer.setTo(first) && !byRunner) wakeRunner();
    }

    // Under `mutex`, with nothing running the queue.
    void startOwnLocked() {
        own = std::thread([core = shared_from_this()] { core->ownLoop(); });
        pthread_setname_np(own.native_handle(), name.c_str());
        setRunnerLocked(Runner::own, own.get_id());
    }

    // The runner: what is ready runs, timers due first; it never waits. `woken`: a descriptor
    // woke it (otherwise it runs what it queued itself, and neither needs reading).
    void runReady(bool woken) {
        if (woken && wake >= 0) {
            std::uint64_t count = 0;
            (void)!::read(wake, &count, sizeof count);
        }
        const bool expired = woken && timer.consume();
        std::unique_lock lock(mutex);
        // A one-shot kernel timer that went off is set no more.
        if (expired) timer.forget();
        running = true;
        runningHere = this;
        for (;;) {
            while (!timers.empty() && timers.top().state->cancelled.load(std::memory_order_acquire)) timers.pop();
            if (!timers.empty() && timers.top().deadline <= clock().uptime()) {
                const auto state = timers.top().state;
                timers.pop();
                lock.unlock();
                TimerHandle::State::run(*state);
                lock.lock();
                continue;
            }
            if (!work.empty()) {
                Work item = std::move(work.front());
                work.pop_front();
                lock.unlock();
                item();
                item = nullptr; // what it held goes here, not under the lock
                lock.lock();
                continue;
            }
            break;
        }
        running = false;
        runningHere = nullptr;
        pending.store(false, std::memory_order_release);
        rearm(true);
    }

    void ownLoop() {
        pollfd waits[2] = {{wake, POLLIN, 0}, {timer.fd(), POLLIN, 0}};
        const nfds_t count = timer ? 2 : 1;
        for (;;) {
            runReady(true);
            int timeout = -1;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                if (pending.load(std::memory_order_acquire)) continue;
                // Without a kernel timer (none could be made) the wait itself runs to the deadline.
                if (!timer && !timers.empty()) {
                    const double wait = clock().isVirtual() ? 0.001 : timers.top().deadline - clock().uptime();
                    timeout = static_cast<int>(std::clamp(std::ceil(wait * 1000.0), 0.0, 3'600'000.0));
                }
            }
            (void)::poll(waits, count, timeout);
        }
    }

    void cancelled() {
        if (runningHere == this) return; // set at the end of the run
        std::lock_guard lock(mutex);
        const bool byRunner = onRunner();
        if (byRunner && running) return; // set at the end of the run
        rearm(byRunner);
    }
};

HostedWorkQueue& HostedWorkQueue::clickHandBack() {
    static auto* queue = new HostedWorkQueue("fenro.handback"); // lives to process end
    return *queue;
}

HostedWorkQueue& HostedWorkQueue::windowReads() {
    static auto* queue = new HostedWorkQueue("fenro.input.windows"); // lives to process end
    return *queue;
}

HostedWorkQueue::HostedWorkQueue(std::string threadName) : core_(std::make_shared<Core>(std::move(threadName))) {}

HostedWorkQueue::~HostedWorkQueue() {
    std::thread own;
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        own = std::move(core_->own);
    }
    core_->wakeRunner();
    if (own.joinable()) own.join();
}

void HostedWorkQueue::async(Work work) {
    auto& core = *core_;
    if (core.viaMain.load(std::memory_order_acquire) == 0) {
        std::lock_guard lock(core.mutex);
        if (core.runner != Core::Runner::none) {
            core.pushLocked(std::move(work));
            return;
        }
        if (MainLoop::isMainThread()) {
            core.startOwnLocked();
            core.pushLocked(std::move(work));
            return;
        }
    }
    // Queued here only once the main loop has started the thread, after any work that went that
    // way before it.
    core.viaMain.fetch_add(1, std::memory_order_acq_rel);
    MainLoop::shared().post([core = core_, work = std::move(work)]() mutable {
        std::lock_guard lock(core->mutex);
        if (core->runner == Core::Runner::none) core->startOwnLocked();
        core->pushLocked(std::move(work));
        core->viaMain.fetch_sub(1, std::memory_order_acq_rel);
    });
}

void HostedWorkQueue::prepare() {
    if (core_->hasRunner.load(std::memory_order_acquire)) return;
    if (core_->viaMain.load(std::memory_order_acquire) != 0) return;
    async([] {});
}

TimerHandle HostedWorkQueue::after(double seconds, Work work) {
    // A cancel sets the kernel timer to the next live deadline: this one's wakes no one.
    auto state = TimerHandle::State::notifyingOnCancel(core_);
    state->work = std::move(work);
    const double deadline = clock().uptime() + std::max(0.0, seconds);
    bool nobody = false;
    {
        std::lock_guard lock(core_->mutex);
        core_->timers.push(Core::Timer{deadline, core_->sequence++, state});
        if (core_->onRunner()) {
            // Set once the runner is done with what it runs now (the press of a click goes out
            // before its deadlines are set); outside that, a host is told to look before it waits.
            if (!core_->running) core_->pending.store(true, std::memory_order_release);
        } else {
            core_->rearm(false);
        }
        nobody = core_->runner == Core::Runner::none;
    }
    if (nobody) prepare(); // the thread, once started, keeps the deadline
    return TimerHandle(state);
}

bool HostedWorkQueue::isCurrent() const {
    return core_->runningThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool HostedWorkQueue::isHostHere() const {
    return core_->hostThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void HostedWorkQueue::drain() {
    {
        std::lock_guard lock(core_->mutex);
        if (core_->runner == Core::Runner::none && core_->viaMain.load(std::memory_order_acquire) == 0) return;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    async([done] { done->set_value(); });
    future.wait();
}

bool HostedWorkQueue::expectHost() {
    std::lock_guard lock(core_->mutex);
    if (core_->runner != Core::Runner::none || !core_->timer || core_->wake < 0) return false;
    core_->setRunnerLocked(Core::Runner::hostComing, {});
    return true;
}

void HostedWorkQueue::beginHosting() {
    std::lock_guard lock(core_->mutex);
    if (core_->runner != Core::Runner::hostComing) return;
    core_->setRunnerLocked(Core::Runner::host, std::this_thread::get_id());
    // What was handed over before runs before the host first waits.
    core_->pending.store(true, std::memory_order_release);
}

std::array<int, 2> HostedWorkQueue::hostDescriptors() const { return {core_->wake, core_->timer.fd()}; }

bool HostedWorkQueue::hasOwnWork() const {
    if (core_->pending.load(std::memory_order_acquire)) return true;
    // A host reading a run of events that are already queued does not sleep: a deadline come
    // meanwhile is its to look at too.
    const double first = core_->firstDeadline.load(std::memory_order_acquire);
    return first != std::numeric_limits<double>::infinity() && first <= clock().uptime();
}

void HostedWorkQueue::runReady() { core_->runReady(true); }

void HostedWorkQueue::runOwnWork() { core_->runReady(false); }

void HostedWorkQueue::endHosting() {
    std::lock_guard lock(core_->mutex);
    if (core_->runner != Core::Runner::host && core_->runner != Core::Runner::hostComing) return;
    core_->setRunnerLocked(Core::Runner::none, {});
    if (core_->stopping) return;
    // What waits, and what comes (a stop's last hand-back among it), has a thread again.
    core_->startOwnLocked();
    core_->wakeRunner();
}

} // namespace morvane::platform
