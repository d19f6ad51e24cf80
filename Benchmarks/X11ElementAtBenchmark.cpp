// The element under a click as the passive inspection asks for it (on its own queue, never on the
// tap thread), on Xvfb with openbox and twelve fixture windows: first the pop-up on top at the
// point (one tree query and two pipelined requests a window), then the managed window there.
// With range 1 an override-redirect window of this process lies over the point, which the lookup
// looks through. The counters give the median and the worst call, in microseconds.
#include "Platform/Accessibility.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace morvane::platform;
using morvane::testing::X11TestSession;
using Clock = std::chrono::steady_clock;

void BM_X11ElementAtClickPoint(benchmark::State& state) {
    auto session = X11TestSession::start({});
    if (!session) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    for (int i = 0; i < 12; ++i) session->launchClient("Bench", 40 * i, 30 * i, 300, 200);
    auto services = morvane::platform::x11::openX11Desktop(session->display());
    if (!services) {
        state.SkipWithError(services.error().c_str());
        return;
    }
    xcb_connection_t* user = session->user();
    if (state.range(0) != 0) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(user)).data;
        const xcb_window_t popUp = xcb_generate_id(user);
        const std::uint32_t values[] = {1};
        xcb_create_window(user, XCB_COPY_FROM_PARENT, popUp, screen->root, 450, 320, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(user, popUp);
    }
    session->sync();
    const auto ax = services->accessibility;
    const Point point{500, 380};
    std::vector<double> calls;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto element = ax->elementAtPosition(Accessibility::systemWideElement(), point);
        benchmark::DoNotOptimize(element);
        calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::ranges::sort(calls);
    if (!calls.empty()) {
        state.counters["median_us"] = calls[calls.size() / 2];
        state.counters["worst_us"] = calls.back();
    }
}
BENCHMARK(BM_X11ElementAtClickPoint)->Arg(0)->Arg(1)->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace
