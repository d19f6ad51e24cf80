#pragma once

#include "Platform/Host/Executor.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::platform {

// Up to a fixed number of worker threads taking work in submission order; unlike a SerialQueue,
// work items run concurrently. A worker starts when work finds no idle one, so a pool that was
// never busy holds no threads, and a worker that has had nothing to do for `idleSeconds` ends, so
// a pool that is no longer busy shrinks back to none. Work may block (a child process, a network
// request), so callers must not rely on a free thread being available at once.
class GlobalPool final : public Executor {
public:
    // Work the user started and waits for (an action, an export). Lives to process end.
    static GlobalPool& userInitiated();

    // How long a worker waits for work before it ends.
    // Short enough that the start-up work's workers are gone a few seconds after it, long enough
    // that a burst of work (a stroke's, a settings session's) keeps its worker.
    static constexpr double defaultIdleSeconds = 2.0;

    GlobalPool(std::string label, std::size_t threadCount, double idleSeconds = defaultIdleSeconds);
    // Runs what is queued, then joins. From one of its own workers (a job that drops the last
    // hold on the pool's owner) that worker finishes the queue itself, then retires as an idle one
    // does.
    ~GlobalPool() override;
    GlobalPool(const GlobalPool&) = delete;
    GlobalPool& operator=(const GlobalPool&) = delete;

    void async(Work work);
    // As `async`, but a worker that is needed starts here even on a thread that starts none: for
    // a caller that waits for the work anyway (a serial queue's `sync`), which must not wait on a
    // main loop that may no longer run.
    void asyncStartingHere(Work work);
    void execute(Work work) override { async(std::move(work)); }
    // The most workers the pool runs at once.
    std::size_t threadCount() const { return maxThreads_; }
    const std::string& label() const { return label_; }
    // The workers alive now (tests, diagnostics).
    std::size_t liveThreadCount() const;
    // Whether the calling thread is one of this pool's workers.
    bool isCurrent() const;
    // Joins the workers of every pool that have ended after their idle seconds and are not joined
    // yet (each is joined by the next to end); those that end later are let go, as nothing would
    // join them. Called as `main` ends, before the exit destroys the static tables those workers
    // read, so that everything the workers did is seen to come first.
    static void joinRetiredWorkers();

    // A thread that must never wait (the event tap's) starts no worker itself: starting a thread
    // takes the process's memory-map lock and, under a sanitizer, a lock other threads' starts and
    // ends hold for a long while. Work it hands to a pool with no idle worker is queued, and the
    // worker is started by the starter installed here (the main loop, while it runs); with none
    // installed, the worker starts where the work was handed, as on any other thread.
    using WorkerStarter = std::function<void(Work)>;
    static void setWorkerStarter(WorkerStarter starter);
    static void startNoWorkersOnThisThread(bool never = true);

private:
    // What the workers share, held by each of them as well as by the pool: a worker whose job
    // destroyed the pool still takes its next job from here.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Work> queue;
        std::size_t idle = 0; // workers waiting for work
        bool stopping = false;
        // How long a worker waits before it ends; here, as a worker may outlive its pool.
        std::chrono::duration<double> idleTimeout{0};
        // The worker whose job destroyed the pool, handed back to it to retire when it is done.
        std::thread released;
        // A worker's start handed to the starter and not yet made.
        bool startHandedOff = false;
    };
    void loop(const std::shared_ptr<State>& state);
    // Under state_->mutex: starts a worker when the queue holds more than the idle ones take.
    // Under the state's lock: each idle worker takes one item, and what is beyond them gets a
    // worker of its own while the pool has room.
    bool needsWorker() const;
    void startWorkerIfNeeded();
    void enqueue(Work work, bool leaveStartToStarter);

    std::string label_;
    std::string threadName_;
    std::size_t maxThreads_ = 1;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    // Guarded by state_->mutex; a worker that ends takes itself out under that lock, to be joined
    // by the next worker to end (or at exit).
    std::vector<std::thread> threads_;
};

} // namespace morvane::platform
