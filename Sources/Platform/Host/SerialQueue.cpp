#include "Platform/Host/SerialQueue.hpp"

#include "Platform/Host/TimerThread.hpp"

#include <algorithm>
#include <future>

namespace morvane::platform {
namespace {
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

SerialQueue::SerialQueue(std::string label) : SerialQueue(std::move(label), GlobalPool::defaultIdleSeconds) {}

SerialQueue::SerialQueue(std::string label, double idleSeconds)
    : timerLink_(std::make_shared<TimerLink>()), worker_(std::move(label), 1, idleSeconds) {
    timerLink_->queue = this;
}

SerialQueue::~SerialQueue() {
    std::lock_guard lock(timerLink_->mutex);
    timerLink_->queue = nullptr;
    // worker_ then runs what is queued and joins.
}

void SerialQueue::async(Work work) { worker_.async(std::move(work)); }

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
    // This thread waits for the work anyway: its worker may start here, whatever thread this is.
    // (Left to the main loop, a wait on the event tap's thread while the program ends, with the
    // loop no longer running and the main thread joining that thread, would never end.)
    worker_.asyncStartingHere([&] {
        work();
        done.set_value();
    });
    future.wait();
}

void SerialQueue::drain() {
    sync([] {});
}

bool SerialQueue::isCurrent() const { return worker_.isCurrent(); }

} // namespace morvane::platform
