#include "Platform/Host/GlobalPool.hpp"

#include "Platform/Host/ProcessMemory.hpp"

#include <algorithm>
#include <pthread.h>

namespace morvane::platform {
namespace {
thread_local const GlobalPool* currentPool = nullptr;
thread_local bool startsNoWorkers = false;

std::mutex starterMutex;
GlobalPool::WorkerStarter& workerStarter() {
    static auto* starter = new GlobalPool::WorkerStarter;
    return *starter;
}

// Workers that ended after their idle seconds, each joined by the next one to end, and the last
// ones as main ends (or, failing that, as the process exits). A thread that ends unjoined keeps its stack until someone joins it,
// and is never seen to have ended by what runs after it (the exit's destructors of the tables it
// read). Joining one that has retired waits only for its last free-page return.
class RetiredWorkers {
public:
    static RetiredWorkers& shared() {
        // Never destroyed: a worker of a pool that lives to the end may retire while the process
        // exits, after the closing below has run.
        static RetiredWorkers* workers = new RetiredWorkers;
        return *workers;
    }

    // Called by a worker that has just left its pool's list, with itself: it joins those that
    // retired before it (never one after it, so no two wait on each other).
    void retire(std::thread self) {
        // The last joining, at exit, for a process whose main did not join them: it comes before
        // the destruction of whatever was made static before the first retirement.
        static Closing closing;
        std::vector<std::thread> earlier;
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                self.detach();
                return;
            }
            earlier.swap(retired_);
            retired_.push_back(std::move(self));
        }
        for (auto& thread : earlier) thread.join();
    }

    // Joins those that have retired so far; with `closing`, later ones let themselves go (the
    // process is ending, and nothing would join them).
    void joinAll(bool closing) {
        std::vector<std::thread> last;
        {
            std::lock_guard lock(mutex_);
            closed_ = closed_ || closing;
            last.swap(retired_);
        }
        for (auto& thread : last) {
            if (thread.get_id() == std::this_thread::get_id()) thread.detach();
            else thread.join();
        }
    }

private:
    struct Closing {
        ~Closing() { shared().joinAll(true); }
    };

    std::mutex mutex_;
    std::vector<std::thread> retired_;
    bool closed_ = false;
};
} // namespace

GlobalPool& GlobalPool::userInitiated() {
    static GlobalPool* pool = [] {
        std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        return new GlobalPool("fenro.user-initiated", std::clamp<std::size_t>(cores, 4, 8));
    }();
    return *pool;
}

GlobalPool::GlobalPool(std::string label, std::size_t threadCount, double idleSeconds)
    : label_(std::move(label)), maxThreads_(std::max<std::size_t>(threadCount, 1)) {
    state_->idleTimeout = std::chrono::duration<double>(std::max(idleSeconds, 0.0));
    threadName_ = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    threads_.reserve(maxThreads_);
}

GlobalPool::~GlobalPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        threads.swap(threads_);
    }
    state_->cv.notify_all();
    // Work queued behind a worker's start that was handed off and has not come yet: nobody else
    // would run it.
    if (threads.empty()) {
        for (;;) {
            Work work;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->queue.empty()) break;
                work = std::move(state_->queue.front());
                state_->queue.pop_front();
            }
            work();
        }
    }
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            // This worker runs on past its pool, and retires (to be joined) when its queue is done.
            std::lock_guard lock(state_->mutex);
            state_->released = std::move(thread);
        } else {
            thread.join();
        }
    }
}

void GlobalPool::async(Work work) { enqueue(std::move(work), startsNoWorkers); }

void GlobalPool::asyncStartingHere(Work work) { enqueue(std::move(work), false); }

void GlobalPool::enqueue(Work work, bool leaveStartToStarter) {
    if (!work) return;
    WorkerStarter starter;
    {
        std::unique_lock lock(state_->mutex);
        state_->queue.push_back(std::move(work));
        if (!needsWorker()) {
            // An idle worker is told once the lock is let go: told under it, it would wake only to
            // wait for the lock. The state is held here, as the worker may destroy the pool (and
            // the pool's hold on it) as soon as it has the work.
            const auto state = state_;
            lock.unlock();
            state->cv.notify_one();
            return;
        }
        if (leaveStartToStarter) {
            std::lock_guard starterLock(starterMutex);
            starter = workerStarter();
        }
        if (!starter) {
            startWorkerIfNeeded();
            return;
        }
        if (state_->startHandedOff) return;
        state_->startHandedOff = true;
    }
    // The pool is read only while it is not stopping: its destructor sets `stopping` under the
    // state's lock before it goes, and runs what is queued itself when no worker came.
    starter([state = state_, this] {
        std::lock_guard lock(state->mutex);
        state->startHandedOff = false;
        if (!state->stopping) startWorkerIfNeeded();
    });
}

bool GlobalPool::needsWorker() const {
    return state_->queue.size() > state_->idle && threads_.size() < maxThreads_ && !state_->stopping;
}

void GlobalPool::startWorkerIfNeeded() {
    if (needsWorker()) {
        threads_.emplace_back([state = state_, this] { loop(state); });
        pthread_setname_np(threads_.back().native_handle(), threadName_.c_str());
    } else {
        state_->cv.notify_one();
    }
}

void GlobalPool::setWorkerStarter(WorkerStarter starter) {
    std::lock_guard lock(starterMutex);
    workerStarter() = std::move(starter);
}

void GlobalPool::startNoWorkersOnThisThread(bool never) { startsNoWorkers = never; }

void GlobalPool::joinRetiredWorkers() { RetiredWorkers::shared().joinAll(true); }

bool GlobalPool::isCurrent() const { return currentPool == this; }

std::size_t GlobalPool::liveThreadCount() const {
    std::lock_guard lock(state_->mutex);
    return threads_.size();
}

void GlobalPool::loop(const std::shared_ptr<State>& state) {
    // Only compared, never followed once the pool is stopping: it may be gone while this worker
    // still runs.
    currentPool = this;
    std::thread retiring;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(state->mutex);
            ++state->idle;
            const bool woken = state->cv.wait_for(lock, state->idleTimeout, [&] { return state->stopping || !state->queue.empty(); });
            --state->idle;
            if (!woken) {
                // Nothing to do for a while: this worker ends, and the next work starts another.
                // While the pool is not stopping it is alive (its destructor sets `stopping` under
                // this lock before it touches the threads), so its list can be edited here.
                const auto self = std::find_if(threads_.begin(), threads_.end(),
                                               [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
                if (self != threads_.end()) {
                    retiring = std::move(*self);
                    threads_.erase(self);
                }
                break;
            }
            if (state->queue.empty()) break;
            work = std::move(state->queue.front());
            state->queue.pop_front();
        }
        work();
    }
    currentPool = nullptr;
    if (!retiring.joinable()) {
        std::lock_guard lock(state->mutex);
        if (state->released.get_id() == std::this_thread::get_id()) retiring = std::move(state->released);
    }
    if (retiring.joinable()) RetiredWorkers::shared().retire(std::move(retiring));
    // A worker ends after its idle seconds, at the end of a burst: what the burst freed goes back
    // to the system rather than staying resident in the allocator's heaps.
    ProcessMemory::releaseFreePages();
}

} // namespace morvane::platform
