#pragma once

#include "Platform/InputEvents.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane::platform::x11 {

// What one of our XTest posts produces when the server echoes it.
enum class EchoKind : std::uint8_t { buttonPress, buttonRelease, keyPress, keyRelease, motion };

// The events this process posted and still expects back. Every client's XTest input comes from
// the same device, so this ledger is the only way to tell our own posts apart: each post expects
// exactly one raw echo, and a press our own passive grab catches also a grab echo. An entry that
// expects more than really comes would eat a user's event as ours, so posts that produce no event
// (a motion to where the pointer already is) are not entered, and entries expire. Thread-safe.
class X11PostLedger {
public:
    struct Entry {
        EchoKind kind = EchoKind::motion;
        // The X button or keycode; 0 for motion.
        std::uint32_t detail = 0;
        bool expectsGrabEcho = false;
        // Whether taps see the echo: false for the helper events of a post (the modifier keys it
        // presses, the motion before a click).
        bool delivered = true;
        InputEvent event;
        EventTapLocation location = EventTapLocation::hid;
        // Uptime seconds.
        double postedAt = 0;
        bool rawSeen = false;
        // The sequence of the answer to our grab sent right behind the post, when one was: a grab
        // echo the server made before it had that answer needs no other.
        std::optional<std::uint32_t> answeredBy;
    };
    // What an echo turned out to be.
    struct Match {
        bool delivered = true;
        bool expectsGrabEcho = false;
        InputEvent event;
        EventTapLocation location = EventTapLocation::hid;
        std::optional<std::uint32_t> answeredBy;
    };

    // Seconds after which an echo that never came is given up.
    static constexpr double expiry = 1.0;

    void expect(Entry entry);
    // A raw event arrived: the oldest matching post, when it is ours.
    std::optional<Match> matchRaw(EchoKind kind, std::uint32_t detail, double now);
    // An event of our passive grab arrived.
    std::optional<Match> matchGrab(EchoKind kind, std::uint32_t detail, double now);
    // Whether a post of that kind still expects the echo of our passive grab.
    bool awaitsGrabEcho(EchoKind kind) const;
    // The newest post of that kind and detail still waiting for its grab echo was answered by the
    // request `sequence`.
    void noteAnswer(EchoKind kind, std::uint32_t detail, std::uint32_t sequence);
    std::size_t pendingCount() const;

private:
    void expire(double now); // caller holds the lock
    // Whether no post waits for its echo, without the lock: the user's own events, most of what
    // comes, find the ledger empty. An entry is made before its post is sent, and its echo is read
    // after the server sent it: the store is seen by the reader of that echo.
    bool looksEmpty() const { return count_.load(std::memory_order_acquire) == 0; }
    void noteCount() { count_.store(entries_.size(), std::memory_order_release); } // caller holds the lock

    mutable std::mutex mutex_;
    // Oldest first. A few at a time, in a list that keeps its room: a deque holds one entry a
    // block (they are large) and cost an allocation at every post.
    std::vector<Entry> entries_;
    std::atomic<std::size_t> count_{0}; // entries_.size(), as last changed
};

} // namespace morvane::platform::x11
