#pragma once

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace morvane::platform::x11 {

// How the thread that reads a connection waits for its next event while some work of its own is
// due at a time (a stroke's preview held back for its write, the moves of a held button to be read),
// or while it also runs a queue of other work (`host`): beside the connection it waits on a timer
// that is set once for each due time, not with every wait, and on the queue's descriptors. A wait
// with a timeout sets and cancels a kernel timer each time, which during a stroke is once a
// pointer move (and on a virtual machine each of those reprograms the processor's timer), while
// the due time itself changes once a write and almost never comes: the next move comes first.
//
// Its sleeps in poll() are watched (see `ReaderNudge`): another thread's use of the connection,
// which may take events into libxcb's queue unseen by poll(), wakes it.
//
// One thread: the reader of the connection.
class X11DueWait {
public:
    using Clock = std::chrono::steady_clock;
    X11DueWait();
    ~X11DueWait();
    X11DueWait(const X11DueWait&) = delete;
    X11DueWait& operator=(const X11DueWait&) = delete;

    // From now on every wait also watches `descriptors` (POLLIN), and `next` calls its `side`
    // work when one of them is readable.
    void host(std::array<int, 2> descriptors) { side_ = descriptors; }

    // The next event of `c`. While `due()` names a time, `run(now)` is called once it has come,
    // unless an event comes first (then it is returned, and the work waits for a later call);
    // `run` makes its work not due, or due later. With nothing due and nothing hosted it waits on
    // the connection alone. Null when the connection broke.
    template <class Due, class Run> xcb_generic_event_t* next(xcb_connection_t* c, Due&& due, Run&& run) {
        return next(c, due, run, [] {});
    }
    template <class Due, class Run, class Side> xcb_generic_event_t* next(xcb_connection_t* c, Due&& due, Run&& run, Side&& side) {
        for (;;) {
            const std::optional<Clock::time_point> at = due();
            if (!at && !hosts()) break;
            const auto now = at ? Clock::now() : Clock::time_point{};
            if (at && *at <= now) {
                // An event already read in comes before the work.
                if (auto* queued = lookAtQueue(c)) return queued;
                run(now);
                continue;
            }
            // The wait looks at libxcb's queue itself once its sleep is announced: a look here
            // as well would be one more round of libxcb's lock at every wake.
            switch (wait(c, at, now)) {
            case Woken::event:
                if (auto* event = std::exchange(seen_, nullptr)) return event;
                if (auto* event = xcb_poll_for_event(c)) return event;
                if (xcb_connection_has_error(c)) return nullptr;
                break;
            case Woken::side:
                side();
                break;
            case Woken::due:
                break;
            case Woken::failed:
                return xcb_wait_for_event(c);
            }
        }
        return xcb_wait_for_event(c);
    }

    // Tests: how often the timer was set, and libxcb's queue looked at.
    std::uint64_t timerSettings() const { return settings_; }
    std::uint64_t queueLooks() const { return looks_; }
    // Tests: the descriptor another thread's use of the watched connection writes to.
    int nudgeForTesting() const { return nudge_; }
    // Tests: runs on the reading thread between its last look at libxcb's queue and its sleep.
    void beforeSleepForTesting(std::function<void()> hook) { beforeSleep_ = std::move(hook); }

private:
    enum class Woken { event, due, side, failed };
    bool hosts() const { return side_[0] >= 0 || side_[1] >= 0; }
    xcb_generic_event_t* lookAtQueue(xcb_connection_t* c) {
        ++looks_;
        return xcb_poll_for_queued_event(c);
    }
    // Waits for the connection to be readable, `at` to come (the timer set for it only when it is
    // not set so already), or a hosted descriptor to be readable; `now` only counts with `at`.
    // An event already in libxcb's queue is returned (`seen_`) without a sleep.
    Woken wait(xcb_connection_t* c, std::optional<Clock::time_point> at, Clock::time_point now);

    int timer_ = -1;
    std::optional<Clock::time_point> set_;
    std::uint64_t settings_ = 0;
    std::uint64_t looks_ = 0;
    // Written when another thread used the connection while this one slept; the watch's, which
    // keeps it open (-1 while nothing is watched).
    int nudge_ = -1;
    xcb_connection_t* watched_ = nullptr;
    std::array<int, 2> side_{-1, -1};
    // An event found in libxcb's queue at the last look before a sleep.
    xcb_generic_event_t* seen_ = nullptr;
    std::function<void()> beforeSleep_;
};

} // namespace morvane::platform::x11
