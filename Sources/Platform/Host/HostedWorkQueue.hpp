#pragma once

#include "Platform/Host/TimerHandle.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace morvane::platform {

// A serial queue of work and timers that one thread runs at a time: a thread of its own, or a
// host, a thread that waits in poll() for work of its own anyway and also waits on the queue's two
// descriptors (work handed over from elsewhere, the first live deadline). Hosted, the queue costs
// no thread and no hand-off: work the host queues for itself runs as soon as the host is done with
// what it is doing, and a deadline wakes the host alone.
//
// Whoever changes the first deadline sets the kernel timer itself: a timer scheduled or cancelled
// wakes nothing, and a cancelled timer's deadline wakes no one.
//
// The own thread is started on the main thread, at once there and by way of the main loop from
// elsewhere (a thread with a rule against starting threads, such as the event tap's, never starts
// one); work handed over meanwhile follows the same way, so everything runs in the order it was
// handed over. Once a host has been promised (`expectHost`), no own thread starts: work waits for
// the host. When the host ends (`endHosting`) the queue goes on on its own thread.
class HostedWorkQueue {
public:
    using Work = std::function<void()>;

    // The queue that hands the person's swallowed clicks back (its own thread is "fenro.handback").
    static HostedWorkQueue& clickHandBack();
    // The queue that reads the window list for the window under the pointer (its own thread is
    // "fenro.input.windows"): hosted by the thread that reads the window server's notices, where a
    // read costs no thread of its own and comes after every notice already taken in.
    static HostedWorkQueue& windowReads();

    explicit HostedWorkQueue(std::string threadName);
    ~HostedWorkQueue();
    HostedWorkQueue(const HostedWorkQueue&) = delete;
    HostedWorkQueue& operator=(const HostedWorkQueue&) = delete;

    // Any thread: runs `work` on the queue's thread, in the order handed over, never inline.
    void async(Work work);
    // Any thread: has the own thread started when nothing runs the queue yet or is promised to.
    void prepare();
    // Any thread: runs `work` on the queue's thread `seconds` from now (the installed clock).
    TimerHandle after(double seconds, Work work);
    // Whether the calling thread is the one running the queue now.
    bool isCurrent() const;
    // Whether the calling thread is the queue's host: what it queues now runs on this thread as
    // soon as it is done with the event at hand.
    bool isHostHere() const;
    // Waits until the work handed over before the call has run, timers not counted (not on the
    // queue's thread).
    void drain();

    // ---- The host ----
    // Before the host's thread starts: it will run the queue, so no own thread is started.
    // False when the own thread runs it already (then it goes on doing so).
    bool expectHost();
    // On the host's thread, after `expectHost` answered true: from now this thread runs the queue.
    void beginHosting();
    // What the host waits on beside its own (POLLIN); after either is readable, `runReady`.
    std::array<int, 2> hostDescriptors() const;
    // The host queued work (or a timer) for itself, which no descriptor tells of, or a deadline
    // has come while it read events without sleeping: `runOwnWork` before it goes on.
    bool hasOwnWork() const;
    // The host, once a descriptor is readable: reads them, runs the work waiting and the timers
    // due, and returns; it never waits.
    void runReady();
    // The host, for `hasOwnWork`: the same without reading the descriptors.
    void runOwnWork();
    // The host's thread, at its end: the queue goes on on a thread of its own, started here.
    void endHosting();

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace morvane::platform
