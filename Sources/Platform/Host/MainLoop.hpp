#pragma once

#include "Platform/Host/Executor.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

namespace morvane::platform {

// The main thread's FIFO of work and timers. Work posted from any thread runs in order on the
// thread that drives the loop. The loop is driven either by a host event loop (through a Driver,
// e.g. Qt's) or by the calls below (tests, headless runs).
class MainLoop final : public Executor {
public:
    using Work = std::function<void()>;

    class Driver {
    public:
        virtual ~Driver() = default;
        // Both are called from any thread, under the loop's driver lock (so that a driver being
        // detached is never called after setDriver(nullptr) returned): they must be quick and must
        // not call back into the loop, beyond reading liveTimerDeadline().
        // New work is ready: arrange for runPending() to be called soon on the main thread.
        virtual void wake() = 0;
        // The earliest timer deadline changed (uptime seconds of the installed clock), or none.
        virtual void timersChanged(std::optional<double> nextDeadline) = 0;
    };

    static MainLoop& shared();

    MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Thread-safe. Runs `work` on the main loop after everything posted before it.
    void post(Work work);
    void execute(Work work) override { post(std::move(work)); }
    // Thread-safe. Runs `work` once, `delay` seconds from now on the installed clock.
    TimerHandle after(double delaySeconds, Work work);
    // Thread-safe. Runs `work` every `interval` seconds until cancelled.
    TimerHandle every(double intervalSeconds, Work work);

    // Whether the calling thread is the main thread: the process's initial thread unless another
    // thread adopted the role.
    static bool isMainThread();
    static void adoptCurrentThread();

    void setDriver(Driver* driver);

    // Runs every piece of work the loop takes (an application's guard around each dispatch, say);
    // empty: the work runs as it is. Thread-safe; takes effect from the next piece of work.
    using Dispatcher = std::function<void(const Work&)>;
    void setDispatcher(Dispatcher dispatcher);

    // Runs the work that is ready now and the timers that are due; returns how many ran.
    std::size_t runPending();
    // Repeats runPending() until nothing is ready.
    std::size_t runUntilIdle();
    // Runs for `seconds` of clock time. On a virtual clock time is advanced from deadline to
    // deadline, so timers fire in order without real waiting; otherwise it waits for real.
    void runFor(double seconds);
    // Runs until `done()` is true or `realTimeoutSeconds` of real time passed; true when done.
    // For tests whose work comes back from real threads.
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 5.0);
    // Blocking loop for headless runs; returns after quit().
    void run();
    void quit();

    std::optional<double> nextTimerDeadline() const;
    // Thread-safe. The earliest deadline of a timer not cancelled, dropping none (so that no
    // timer's work is destroyed on the calling thread).
    std::optional<double> liveTimerDeadline() const;
    // Thread-safe. Timers of this loop were cancelled on another thread: the driver waits for
    // the first live deadline from now on, without the main thread waking at theirs.
    void timersCancelled() { notifyDriver(false, true); }
    std::size_t pendingCount() const;
    // Drops every queued work item and timer, and the dispatcher (test isolation).
    void reset();

private:
    struct Entry {
        double deadline;
        std::uint64_t sequence;
        std::shared_ptr<TimerHandle::State> state;
        bool operator>(const Entry& other) const {
            return deadline != other.deadline ? deadline > other.deadline : sequence > other.sequence;
        }
    };

    TimerHandle addTimer(double delay, double interval, Work work);
    void notifyDriver(bool wake, bool timersChanged);
    // The same, with the first deadline already read (`next`, for a change of the timers).
    void tellDriver(bool wake, bool timersChanged, std::optional<double> next);
    // Pops the next piece of ready work (queued work first, then due timers), and reads the
    // dispatcher to run it with under the same lock.
    bool popReady(Work& out, double now, std::shared_ptr<const Dispatcher>& dispatcher);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Work> queue_;
    // The heap's own entries can be read through (a cancelled one stays until the main thread
    // drops it).
    struct TimerQueue : std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> {
        const std::vector<Entry>& entries() const { return c; }
    };
    mutable TimerQueue timers_;
    std::uint64_t sequence_ = 0;
    // Guards driver_ and every call into it; never taken together with mutex_.
    std::mutex driverMutex_;
    Driver* driver_ = nullptr;
    std::shared_ptr<const Dispatcher> dispatcher_;
    bool quit_ = false;
};

} // namespace morvane::platform
