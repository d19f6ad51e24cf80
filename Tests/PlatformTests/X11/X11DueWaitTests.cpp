#include "Platform/X11/X11DueWait.hpp"
#include "Support/X11ClientMessage.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace morvane::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::X11TestSession;
using Clock = X11DueWait::Clock;

// A window of `c`'s own, and a way to send it an event from another connection.
struct Target {
    xcb_connection_t* owner;
    xcb_window_t window;
    explicit Target(xcb_connection_t* c) : owner(c), window(xcb_generate_id(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    void sendFrom(xcb_connection_t* sender, std::uint32_t tag) const {
        testing::sendClientMessage(sender, window, XCB_ATOM_NOTICE, tag);
        xcb_flush(sender);
    }
};

// A server of its own, the reader's connection and another one.
struct Display {
    std::unique_ptr<X11TestSession> session = X11TestSession::start({.windowManager = false});
    xcb_connection_t* c = session ? xcb_connect(session->display().c_str(), nullptr) : nullptr;
    xcb_connection_t* other = session ? xcb_connect(session->display().c_str(), nullptr) : nullptr;
    std::optional<Target> target = ready() ? std::optional<Target>(std::in_place, c) : std::nullopt;
    bool ready() const { return session && c && !xcb_connection_has_error(c) && other && !xcb_connection_has_error(other); }
    ~Display() {
        if (other) xcb_disconnect(other);
        if (c) xcb_disconnect(c);
    }
};

// The same, with a descriptor of side work for the reader to host (so that it sleeps in poll()).
struct HostingDisplay : Display {
    int side = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ready() const { return Display::ready() && side >= 0; }
    ~HostingDisplay() {
        if (side >= 0) ::close(side);
    }
};

std::uint32_t tagOf(xcb_generic_event_t* event) {
    EXPECT_NE(event, nullptr);
    if (!event) return 0;
    EXPECT_EQ(event->response_type & 0x7F, XCB_CLIENT_MESSAGE);
    const auto tag = reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0];
    std::free(event);
    return tag;
}

TEST(X11DueWait, DueWorkRunsOnTimeWithNoEventAndAnEarlierEventComesFirst) {
    Display display;
    ASSERT_TRUE(display.ready());
    xcb_connection_t *c = display.c, *other = display.other;
    const Target& target = *display.target;
    X11DueWait wait;

    // Nothing comes: the work runs at its time (and here sends the event that ends the wait).
    const auto start = Clock::now();
    std::optional<Clock::time_point> due = start + 40ms, ranAt;
    const auto dueNow = [&] { return due; };
    const auto runOnce = [&](Clock::time_point now) {
        ranAt = now;
        due.reset();
        target.sendFrom(other, 1);
    };
    EXPECT_EQ(tagOf(wait.next(c, dueNow, runOnce)), 1u);
    ASSERT_TRUE(ranAt);
    EXPECT_GE(*ranAt - start, 40ms);
    EXPECT_LT(*ranAt - start, 400ms) << "on time, not at some later wake";
    EXPECT_EQ(wait.timerSettings(), 1u);

    // An event before the time: it comes back at once and the work still waits; waiting again for
    // the same time does not set the timer again, a later time does.
    due = Clock::now() + 10s;
    ranAt.reset();
    std::thread sender([&] {
        std::this_thread::sleep_for(20ms);
        target.sendFrom(other, 2);
    });
    const auto asked = Clock::now();
    EXPECT_EQ(tagOf(wait.next(c, dueNow, runOnce)), 2u);
    sender.join();
    EXPECT_LT(Clock::now() - asked, 2s);
    EXPECT_FALSE(ranAt);
    EXPECT_EQ(wait.timerSettings(), 2u);
    target.sendFrom(other, 3);
    EXPECT_EQ(tagOf(wait.next(c, dueNow, runOnce)), 3u);
    EXPECT_EQ(wait.timerSettings(), 2u) << "the same due time: the timer is left as it is";
    *due += 1ms;
    target.sendFrom(other, 4);
    EXPECT_EQ(tagOf(wait.next(c, dueNow, runOnce)), 4u);
    EXPECT_EQ(wait.timerSettings(), 3u);
    EXPECT_FALSE(ranAt);

    // Nothing due: the wait is the connection's own.
    due.reset();
    target.sendFrom(other, 5);
    EXPECT_EQ(tagOf(wait.next(c, dueNow, runOnce)), 5u);
}

// A reader that also hosts other work sleeps in poll() even with nothing due. Another thread's
// round trip on the reader's connection, made between the reader's last look at libxcb's queue and
// its sleep, reads the reader's event into that queue and leaves the socket empty: poll() alone
// would never see it. The round trip nudges the reader, which returns the event at once. A hosted
// descriptor becoming readable runs the side work, and nothing else wakes the reader.
TEST(X11DueWait, AnEventAnotherThreadReadsInWhileTheReaderGoesToSleepIsReturnedAtOnce) {
    HostingDisplay display;
    ASSERT_TRUE(display.ready());
    xcb_connection_t *c = display.c, *other = display.other;
    const Target& target = *display.target;
    const int side = display.side;
    const auto nothingDue = [] { return std::optional<Clock::time_point>(); };
    const auto noRun = [](Clock::time_point) {};

    std::atomic<int> sideRuns{0};
    std::promise<std::uint32_t> tag;
    auto returned = tag.get_future();
    std::atomic<bool> stealOnce{true};
    std::promise<void> sent;
    auto onTheSocket = sent.get_future();
    std::thread reader([&] {
        X11DueWait wait;
        wait.host({side, -1});
        // The first sleep: the event is on the socket; another thread's round trip takes it in.
        wait.beforeSleepForTesting([&] {
            if (!stealOnce.exchange(false)) return;
            onTheSocket.wait();
            std::thread([&] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }).join();
        });
        xcb_generic_event_t* event = wait.next(c, nothingDue, noRun, [&] {
            std::uint64_t count = 0;
            (void)!::read(side, &count, sizeof count);
            ++sideRuns;
        });
        tag.set_value(tagOf(event));
        // The side work runs when its descriptor is readable, and the wait goes on.
        tagOf(wait.next(c, nothingDue, noRun, [&] {
            std::uint64_t count = 0;
            (void)!::read(side, &count, sizeof count);
            ++sideRuns;
            target.sendFrom(other, 9);
        }));
    });
    target.sendFrom(other, 7);
    // The server has sent it by the time it answers the sender.
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    std::this_thread::sleep_for(50ms);
    sent.set_value();
    const bool cameAtOnce = returned.wait_for(2s) == std::future_status::ready;
    EXPECT_TRUE(cameAtOnce) << "the reader slept with the event in libxcb's queue";
    if (!cameAtOnce) target.sendFrom(other, 8); // ends the sleep, so that the row can end
    EXPECT_EQ(returned.get(), 7u);
    EXPECT_EQ(sideRuns.load(), 0);
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(side, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    reader.join();
    EXPECT_EQ(sideRuns.load(), 1);
}

// libxcb's queue is looked at once a wake: the wait's own look after its sleep is announced, with
// no look before it (each costs a round of libxcb's lock). An event already read into the queue
// still comes back without a sleep, and before work that is due, which runs at the next call.
TEST(X11DueWait, TheQueueIsLookedAtOnceAWakeAndAQueuedEventComesBeforeDueWork) {
    HostingDisplay display;
    ASSERT_TRUE(display.ready());
    xcb_connection_t *c = display.c, *other = display.other;
    const Target& target = *display.target;
    const int side = display.side;
    X11DueWait wait;
    wait.host({side, -1});
    std::optional<Clock::time_point> due;
    int runs = 0;
    const auto dueNow = [&] { return due; };
    const auto run = [&](Clock::time_point) {
        ++runs;
        due.reset();
    };
    // Sent while the reader sleeps: one look, before the sleep.
    std::thread sender([&] {
        std::this_thread::sleep_for(30ms);
        target.sendFrom(other, 1);
    });
    EXPECT_EQ(tagOf(wait.next(c, dueNow, run)), 1u);
    sender.join();
    EXPECT_EQ(wait.queueLooks(), 1u);
    // Read into libxcb's queue by a round trip of the reader's connection before the call, with
    // nothing due and with work due: the event at once, the work after it.
    for (const bool withDueWork : {false, true}) {
        const std::uint32_t tag = withDueWork ? 3 : 2;
        target.sendFrom(other, tag);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (withDueWork) due = Clock::now();
        const std::uint64_t looks = wait.queueLooks();
        EXPECT_EQ(tagOf(wait.next(c, dueNow, run)), tag);
        EXPECT_EQ(wait.queueLooks(), looks + 1) << withDueWork;
        EXPECT_EQ(runs, 0) << withDueWork;
    }
    target.sendFrom(other, 4);
    EXPECT_EQ(tagOf(wait.next(c, dueNow, run)), 4u);
    EXPECT_EQ(runs, 1);
}

// The descriptor of a reader's nudge (the one another thread's use of the connection writes to)
// stays open once the reader has ended: a thread that found the reader asleep may write to it a
// moment after the reader woke and went (a stop's wake of the reading thread does, at every quit).
// Closed with the reader, its number could meanwhile name a file opened elsewhere, and those 8
// bytes would go there. The next reader takes the same descriptor up again, so readers that come
// and go leave no more descriptors open than one. Readers that come and go beside another thread
// that keeps using the connection: the writes and the readers' ends are ordered (a sanitizer's
// build reports a write to a descriptor a reader may close meanwhile).
TEST(X11DueWait, TheNudgeOutlivesItsReaderForAThreadThatMayStillWriteToIt) {
    HostingDisplay display;
    ASSERT_TRUE(display.ready());
    xcb_connection_t* c = display.c;
    const Target& target = *display.target;
    const int side = display.side;
    const auto nothingDue = [] { return std::optional<Clock::time_point>(); };
    const auto noRun = [](Clock::time_point) {};
    const auto isAnEventfd = [](int fd) {
        char link[64] = {};
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        const auto n = ::readlink(path.c_str(), link, sizeof link - 1);
        return n > 0 && std::string(link, static_cast<std::size_t>(n)) == "anon_inode:[eventfd]";
    };
    // One reader: it sleeps, a round trip of another thread on its connection nudges it (it has
    // the descriptor then), and the event another thread sends it ends its wait and the reader.
    const auto readOnce = [&](std::uint32_t tag, const std::function<void()>& whileAsleep) {
        int nudge = -1;
        std::promise<void> asleep;
        auto sleeping = asleep.get_future();
        std::thread reader([&] {
            X11DueWait wait;
            wait.host({side, -1});
            bool once = true;
            wait.beforeSleepForTesting([&] {
                nudge = wait.nudgeForTesting();
                if (std::exchange(once, false)) asleep.set_value();
            });
            EXPECT_EQ(tagOf(wait.next(c, nothingDue, noRun)), tag);
        });
        sleeping.wait();
        whileAsleep();
        testing::sendClientMessage(c, target.window, XCB_ATOM_NOTICE, tag);
        xcb_flush(c);
        reader.join();
        return nudge;
    };

    const int first = readOnce(1, [] {});
    ASSERT_GE(first, 0) << "the reader was watched";
    EXPECT_TRUE(isAnEventfd(first)) << "descriptor " << first << " was closed with its reader";
    // A write as a late writer makes it goes to that eventfd, never to a file opened since.
    FILE* opened = std::tmpfile();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(::fileno(opened), first);
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(first, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_EQ(std::ftell(opened), 0L);
    std::fclose(opened);
    // The next reader takes it up again, what was left there read away before it sleeps.
    EXPECT_EQ(readOnce(2, [] {}), first);

    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> uses{0};
    std::thread user([&] {
        while (!done.load()) {
            xcb_flush(c);
            ++uses;
        }
    });
    for (std::uint32_t round = 0; round < 200; ++round) {
        const std::uint64_t before = uses.load();
        EXPECT_EQ(readOnce(10 + round, [&] {
            while (uses.load() == before) std::this_thread::yield();
        }), first) << "round " << round;
    }
    done = true;
    user.join();
    EXPECT_TRUE(isAnEventfd(first));
}

} // namespace
} // namespace morvane::platform::x11
