#pragma once

#include <functional>
#include <memory>

namespace morvane {

namespace platform {
class SerialQueue;
}

// The engine's own thread: tapped events are handled here, one at a time. Started on first use,
// it runs for the life of the process.
class EventTapRunLoopThread {
public:
    static EventTapRunLoopThread& shared();

    // Whether the caller runs on the tap thread; false before the thread exists.
    static bool isTapThread();

    // Runs `work` on the tap thread, after what was queued before it.
    void perform(std::function<void()> work);
    // Runs `work` on the tap thread and waits for it (inline when already there).
    void performAndWait(const std::function<void()>& work);

private:
    EventTapRunLoopThread();
    std::unique_ptr<platform::SerialQueue> queue_;
};

} // namespace morvane
