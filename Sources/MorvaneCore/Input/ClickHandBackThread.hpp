#pragma once

#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <functional>

namespace morvane {

// Where swallowed clicks are handed back: the replay queue, each click's press, its hold and its
// release, and the checks that its events came back through the tap. A click is the person's
// input, so nothing on the way waits for the main thread.
//
// The thread that reads the input hosts it when the backend offers that (the X backend's tap
// thread does): the press goes out from the thread that read the release, with no hand-off, and a
// click's release wakes that thread alone. Otherwise it runs on a thread of its own, which input
// delivery has started on the main thread when delivery starts, so that a session's first click
// finds it running however busy the main thread is by then; the event tap's thread starts no
// thread itself. Either way it waits without a timeout while nothing is due (no idle wake-ups),
// and a cancelled deadline wakes nothing.
class ClickHandBackThread {
public:
    using Work = std::function<void()>;

    static ClickHandBackThread& shared();

    // Any thread: runs `work` where clicks are handed back, in the order handed over, never inline.
    void async(Work work) { queue().async(std::move(work)); }
    // Any thread: has the own thread started when nothing runs the queue yet or is promised to.
    void prepare() { queue().prepare(); }
    // Any thread: runs `work` there `seconds` from now (the installed clock).
    platform::TimerHandle after(double seconds, Work work) { return queue().after(seconds, std::move(work)); }
    bool isCurrent() const { return queue().isCurrent(); }
    // The calling thread hosts the hand-back: what it hands over runs here, right after the
    // event at hand.
    bool isHostedHere() const { return queue().isHostHere(); }
    // Waits until the work handed over before the call has run, timers not counted (tests; not
    // where clicks are handed back).
    void drain() { queue().drain(); }

private:
    static platform::HostedWorkQueue& queue() { return platform::HostedWorkQueue::clickHandBack(); }
};

} // namespace morvane
