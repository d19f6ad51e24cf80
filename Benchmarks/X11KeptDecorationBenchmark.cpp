// The frame openbox drew around the window under a left press, as the tap thread takes it at every
// press: from the windows read before the press, never asking the server, on Xvfb with twelve
// fixture windows and a full record of notices to look through. The counters give the median and
// the worst call, in microseconds.
#include "Platform/Host/Clock.hpp"
#include "Platform/WindowServer.hpp"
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

void BM_X11KeptDecorationAtPress(benchmark::State& state) {
    auto session = X11TestSession::start({});
    if (!session) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    std::vector<X11TestSession::Client> clients;
    for (int i = 0; i < 12; ++i) clients.push_back(session->launchClient("Bench", 40 * i, 30 * i, 300, 200));
    auto services = morvane::platform::x11::openX11Desktop(session->display());
    if (!services) {
        state.SkipWithError(services.error().c_str());
        return;
    }
    const auto server = services->windowServer;
    // Notices of every window, then a reading of them all: the press looks through the notices.
    xcb_connection_t* user = session->user();
    for (int round = 0; round < 24; ++round) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const std::uint32_t place[] = {std::uint32_t(40 * i + round % 2), std::uint32_t(30 * i)};
            xcb_configure_window(user, clients[i].window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        }
    }
    session->sync();
    const Point point{500, 380};
    const auto settled = Clock::now() + std::chrono::seconds(2);
    auto generation = server->windowsGeneration();
    while (Clock::now() < settled) {
        (void)server->decorationAt(point);
        if (server->windowsGeneration() == generation) break;
        generation = server->windowsGeneration();
    }
    std::vector<double> calls;
    int found = 0;
    for (auto _ : state) {
        const double pressedAt = double(morvane::platform::clock().rawUptimeNanoseconds()) / 1e9;
        const auto start = Clock::now();
        auto decoration = server->keptDecorationAt(point, pressedAt);
        benchmark::DoNotOptimize(decoration);
        found += decoration.has_value();
        calls.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::ranges::sort(calls);
    if (!calls.empty()) {
        state.counters["median_us"] = calls[calls.size() / 2];
        state.counters["worst_us"] = calls.back();
        state.counters["found"] = double(found) / double(calls.size());
    }
}
BENCHMARK(BM_X11KeptDecorationAtPress)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
