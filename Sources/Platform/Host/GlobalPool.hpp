#pragma once

#include "Platform/Host/Executor.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::platform {

// Up to a fixed number of worker threads taking work in submission order; unlike a SerialQueue,
// work items run concurrently. A worker starts when work finds no idle one, so a pool that was
// never busy holds no threads. Work may block (a child process, a network request), so callers
// must not rely on a free thread being available at once.
class GlobalPool final : public Executor {
public:
    // Work the user started and waits for (an action, an export). Lives to process end.
    static GlobalPool& userInitiated();

    GlobalPool(std::string label, std::size_t threadCount);
    ~GlobalPool() override; // runs what is queued, then joins
    GlobalPool(const GlobalPool&) = delete;
    GlobalPool& operator=(const GlobalPool&) = delete;

    void async(Work work);
    void execute(Work work) override { async(std::move(work)); }
    // The most workers the pool runs at once.
    std::size_t threadCount() const { return maxThreads_; }
    const std::string& label() const { return label_; }
    // Whether the calling thread is one of this pool's workers.
    bool isCurrent() const;

private:
    void loop();

    std::string label_;
    std::string threadName_;
    std::size_t maxThreads_ = 1;
    std::size_t idle_ = 0; // workers waiting for work; guarded by mutex_
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace morvane::platform
