// The reading thread's wait for its next event during a stroke, on Xvfb: an event every 2 ms (a
// hand's pace), and work due 32 ms after a write, a write every 8 events (a stroke's preview held
// back between its writes). The thread's own CPU per event, as the median of five runs of 1000
// events: the wait on a timer set once a due time (Arg 0), and for comparison a wait with a
// timeout, which sets and cancels a kernel timer at every event (Arg 1).
#include "Platform/X11/X11DueWait.hpp"
#include "Support/X11ClientMessage.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

using morvane::platform::x11::X11DueWait;
using morvane::testing::X11TestSession;
using Clock = X11DueWait::Clock;
using namespace std::chrono_literals;

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The wait as it was: a poll with the time left as its timeout.
xcb_generic_event_t* nextWithTimeout(xcb_connection_t* c, Clock::time_point due) {
    for (;;) {
        if (auto* queued = xcb_poll_for_queued_event(c)) return queued;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(std::max<long long>(left, 0))) > 0) {
            if (auto* event = xcb_poll_for_event(c)) return event;
            if (xcb_connection_has_error(c)) return nullptr;
        }
    }
}

void BM_WaitForTheNextMoveWithWorkDue(benchmark::State& state) {
    const bool withTimeout = state.range(0) != 0;
    auto session = X11TestSession::start({.windowManager = false});
    if (!session) {
        state.SkipWithError("no Xvfb");
        return;
    }
    xcb_connection_t* c = xcb_connect(session->display().c_str(), nullptr);
    xcb_connection_t* sender = xcb_connect(session->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    constexpr int events = 1000;
    std::vector<double> perEvent;
    X11DueWait wait;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            std::thread moves([&] {
                for (int i = 0; i < events; ++i) {
                    std::this_thread::sleep_for(2ms);
                    morvane::testing::sendClientMessage(sender, window, XCB_ATOM_NOTICE, static_cast<std::uint32_t>(i));
                    xcb_flush(sender);
                }
            });
            Clock::time_point due = Clock::now() + 32ms;
            const double before = threadCpuMicroseconds();
            for (int i = 0; i < events; ++i) {
                if (i % 8 == 0) due = Clock::now() + 32ms;
                xcb_generic_event_t* event =
                    withTimeout ? nextWithTimeout(c, due)
                                : wait.next(c, [&] { return std::optional<Clock::time_point>(due); }, [&](Clock::time_point now) { due = now + 32ms; });
                std::free(event);
            }
            perEvent.push_back((threadCpuMicroseconds() - before) / events);
            moves.join();
        }
    }
    std::sort(perEvent.begin(), perEvent.end());
    state.counters["cpu_per_event_us"] = perEvent[perEvent.size() / 2];
    xcb_disconnect(sender);
    xcb_disconnect(c);
}
BENCHMARK(BM_WaitForTheNextMoveWithWorkDue)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
