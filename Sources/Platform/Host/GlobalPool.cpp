#include "Platform/Host/GlobalPool.hpp"

#include <algorithm>
#include <pthread.h>

namespace morvane::platform {
namespace {
thread_local const GlobalPool* currentPool = nullptr;
}

GlobalPool& GlobalPool::userInitiated() {
    static GlobalPool* pool = [] {
        std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        return new GlobalPool("fenro.user-initiated", std::clamp<std::size_t>(cores, 4, 8));
    }();
    return *pool;
}

GlobalPool::GlobalPool(std::string label, std::size_t threadCount)
    : label_(std::move(label)), maxThreads_(std::max<std::size_t>(threadCount, 1)) {
    threadName_ = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    threads_.reserve(maxThreads_);
}

GlobalPool::~GlobalPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& thread : threads) {
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

void GlobalPool::async(Work work) {
    if (!work) return;
    // Told under the lock: once the work can be taken, the pool may be destroyed (a serial queue
    // ends as soon as its last job ran), and a notice sent after unlocking would touch a destroyed
    // condition variable.
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Each idle worker takes one item; what is beyond them gets a worker of its own while the
    // pool has room.
    if (queue_.size() > idle_ && threads_.size() < maxThreads_ && !stopping_) {
        threads_.emplace_back([this] { loop(); });
        pthread_setname_np(threads_.back().native_handle(), threadName_.c_str());
    } else {
        cv_.notify_one();
    }
}

bool GlobalPool::isCurrent() const { return currentPool == this; }

void GlobalPool::loop() {
    currentPool = this;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

} // namespace morvane::platform
