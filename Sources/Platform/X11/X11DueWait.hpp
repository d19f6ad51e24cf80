#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace morvane::platform::x11 {

// How the thread that reads a connection waits for its next event while some work of its own is
// due at a time (a stroke's preview held back for its write, the moves of a held button to be read):
// beside the connection it waits on a timer that is set once for each due time, not with every
// wait. A wait with a timeout sets and cancels a kernel timer each time, which during a stroke is
// once a pointer move (and on a virtual machine each of those reprograms the processor's timer),
// while the due time itself changes once a write and almost never comes: the next move comes first.
//
// One thread: the reader of the connection.
class X11DueWait {
public:
    using Clock = std::chrono::steady_clock;
    X11DueWait();
    ~X11DueWait();
    X11DueWait(const X11DueWait&) = delete;
    X11DueWait& operator=(const X11DueWait&) = delete;

    // The next event of `c`. While `due()` names a time, `run(now)` is called once it has come,
    // unless an event comes first (then it is returned, and the work waits for a later call);
    // `run` makes its work not due, or due later. With nothing due it waits on the connection alone.
    // Null when the connection broke.
    template <class Due, class Run>
    xcb_generic_event_t* next(xcb_connection_t* c, Due&& due, Run&& run) {
        for (;;) {
            const std::optional<Clock::time_point> at = due();
            if (!at) break;
            if (auto* queued = xcb_poll_for_queued_event(c)) return queued;
            const auto now = Clock::now();
            if (*at <= now) {
                run(now);
                continue;
            }
            switch (wait(c, *at, now)) {
            case Woken::event:
                if (auto* event = xcb_poll_for_event(c)) return event;
                if (xcb_connection_has_error(c)) return nullptr;
                break;
            case Woken::due:
                break;
            case Woken::failed:
                return xcb_wait_for_event(c);
            }
        }
        return xcb_wait_for_event(c);
    }

    // Tests: how often the timer was set.
    std::uint64_t timerSettings() const { return settings_; }

private:
    enum class Woken { event, due, failed };
    // Waits for the connection to be readable or `at` to come (the timer set for it only when it
    // is not set so already).
    Woken wait(xcb_connection_t* c, Clock::time_point at, Clock::time_point now);

    int timer_ = -1;
    std::optional<Clock::time_point> set_;
    std::uint64_t settings_ = 0;
};

} // namespace morvane::platform::x11
