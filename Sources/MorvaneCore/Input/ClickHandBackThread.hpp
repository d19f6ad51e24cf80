#pragma once

#include "Platform/Host/TimerHandle.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morvane {

// The thread that hands swallowed clicks back: the replay queue, each click's press, its hold and
// its release, and the checks that its events came back through the tap. A click is the person's
// input, so nothing on the way waits for the main thread: once started, the thread lives to the
// end of the process, waiting without a timeout while nothing is due (no idle wake-ups), and it
// keeps its own deadlines, so that a click's release wakes this thread alone.
//
// Input delivery has it started on the main thread when delivery starts, so that a session's
// first click finds it running however busy the main thread is by then. The event tap's thread
// starts no thread itself: work handed over before any start goes by way of the main loop, which
// starts it; later work goes by way of the main loop too while earlier work still waits there, so
// everything runs in the order it was handed over.
class ClickHandBackThread {
public:
    using Work = std::function<void()>;

    static ClickHandBackThread& shared();

    // Any thread: runs `work` on the thread, in the order handed over, never inline.
    void async(Work work);
    // Any thread: has the thread started when it is not running yet, at once on the main thread,
    // soon through the main loop elsewhere. Nothing once it runs.
    void prepare();
    // Any thread: runs `work` on the thread `seconds` from now (the installed clock).
    platform::TimerHandle after(double seconds, Work work);
    bool isCurrent() const;
    // Waits until the work handed over before the call has run, timers not counted (tests; not
    // on the thread itself).
    void drain();

    ClickHandBackThread() = default;
    ~ClickHandBackThread();
    ClickHandBackThread(const ClickHandBackThread&) = delete;
    ClickHandBackThread& operator=(const ClickHandBackThread&) = delete;

private:
    struct Timer {
        double deadline = 0;
        std::uint64_t sequence = 0;
        std::shared_ptr<platform::TimerHandle::State> state;
        bool operator>(const Timer& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    // Main thread (or a thread with no rule against starting one).
    void startIfNeeded();
    void push(Work work);
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> work_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
    std::uint64_t sequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
    std::atomic<bool> running_{false};
    // Work on its way through the main loop, not yet queued here.
    std::atomic<std::size_t> viaMain_{0};
};

} // namespace morvane
