// What the turns of the threads waiting for answers on one of our X connections cost, on Xvfb:
// a round trip (GetInputFocus) on a connection whose waits take turns (Arg 1) and on one whose
// waits run as libxcb makes them (Arg 0), from one thread, and from four threads asking at once
// (the desktop connection's readers at a busy moment: the window list, the accessibility worker,
// the menu watch, the main thread).
#include "Platform/X11/X11ReplyTurns.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace morvane::platform;
using morvane::testing::X11TestSession;

struct Server {
    std::unique_ptr<X11TestSession> session = X11TestSession::start({.windowManager = false});
};

Server& server() {
    static Server shared;
    return shared;
}

xcb_connection_t* connect(bool turns) {
    xcb_connection_t* c = xcb_connect(server().session->display().c_str(), nullptr);
    if (turns) x11::ReplyTurns::take(c);
    return c;
}

void close(xcb_connection_t* c) {
    x11::ReplyTurns::release(c);
    xcb_disconnect(c);
}

void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void BM_X11RoundTrip(benchmark::State& state) {
    if (!server().session) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    xcb_connection_t* c = connect(state.range(0) != 0);
    for (auto _ : state) roundTrip(c);
    close(c);
}
BENCHMARK(BM_X11RoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Four threads, 500 round trips each, on one connection: the time until the last is answered.
void BM_X11RoundTripsFromFourThreads(benchmark::State& state) {
    if (!server().session) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    xcb_connection_t* c = connect(state.range(0) != 0);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([c] {
                for (int i = 0; i < 500; ++i) roundTrip(c);
            });
        }
        for (auto& thread : threads) thread.join();
    }
    close(c);
}
BENCHMARK(BM_X11RoundTripsFromFourThreads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
