#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"

#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <atomic>
#include <string>

namespace morvane {

namespace {
std::atomic<EventTapRunLoopThread*> started{nullptr};
}

EventTapRunLoopThread::EventTapRunLoopThread()
    : queue_(std::make_unique<platform::SerialQueue>(std::string(ApplicationIdentity::bundleIdentifier) + ".eventtap")) {}

EventTapRunLoopThread& EventTapRunLoopThread::shared() {
    // Function-local statics start exactly one thread however many callers race here.
    static auto* instance = [] {
        auto* thread = new EventTapRunLoopThread();
        started.store(thread, std::memory_order_release);
        return thread;
    }();
    return *instance;
}

bool EventTapRunLoopThread::isTapThread() {
    auto* thread = started.load(std::memory_order_acquire);
    return thread && thread->queue_->isCurrent();
}

void EventTapRunLoopThread::perform(std::function<void()> work) { queue_->async(std::move(work)); }

void EventTapRunLoopThread::performAndWait(const std::function<void()>& work) { queue_->sync(work); }

} // namespace morvane
