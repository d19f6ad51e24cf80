#include "Platform/Host/SerialQueue.hpp"

#include "Platform/Host/TimerThread.hpp"

#include <algorithm>
#include <future>
#include <pthread.h>

namespace morvane::platform {
namespace {
thread_local const SerialQueue* currentQueue = nullptr;

template <class Link>
TimerThread::Target targetFor(std::shared_ptr<Link> link) {
    return [link = std::move(link)](TimerThread::Work firing) {
        std::lock_guard lock(link->mutex);
        if (!link->queue) return false;
        link->queue->async(std::move(firing));
        return true;
    };
}
} // namespace

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    timerLink_ = std::make_shared<TimerLink>();
    timerLink_->queue = this;
    thread_ = std::thread([this] { loop(); });
    std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(timerLink_->mutex);
        timerLink_->queue = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

void SerialQueue::async(Work work) {
    if (!work) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    cv_.notify_one();
}

TimerHandle SerialQueue::after(double delaySeconds, Work work) {
    return TimerThread::shared().schedule(delaySeconds, 0, std::move(work), targetFor(timerLink_));
}

TimerHandle SerialQueue::every(double intervalSeconds, Work work) {
    // A zero interval would spin; the shortest period is one millisecond, as on the main loop.
    double interval = std::max(intervalSeconds, 0.001);
    return TimerThread::shared().schedule(intervalSeconds, interval, std::move(work), targetFor(timerLink_));
}

void SerialQueue::sync(const Work& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    async([&] {
        work();
        done.set_value();
    });
    future.wait();
}

void SerialQueue::drain() {
    sync([] {});
}

bool SerialQueue::isCurrent() const { return currentQueue == this; }

void SerialQueue::loop() {
    currentQueue = this;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return; // stopping and drained
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

} // namespace morvane::platform
