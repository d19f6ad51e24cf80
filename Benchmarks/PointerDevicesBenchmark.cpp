#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/StrictPeriodicTimer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace morvane;
namespace F = platform::EventField;

platform::InputEvent oneNotch() {
    platform::InputEvent e;
    e.type = platform::InputEventType::scrollWheel;
    e.location = {400, 300};
    e.setIntegerField(F::scrollWheelEventDeltaAxis1, 1);
    e.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis1, 1.0);
    e.setIntegerField(F::scrollWheelEventPointDeltaAxis1, 10);
    return e;
}

// The tap thread's share of a wheel notch: the event becomes an impulse and is swallowed.
void BM_WheelNotchOnTheTapThread(benchmark::State& state) {
    auto enhancer = MouseScrollEnhancer::make();
    enhancer->setSyntheticEventPoster([](const platform::InputEvent&) {});
    GeneralSettings settings;
    const auto notch = oneNotch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(enhancer->handleScrollWheel(notch, settings, false, false));
        state.PauseTiming();
        enhancer->stopInterpolation();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WheelNotchOnTheTapThread);

// A whole notch through to its tagged pixel events: the impulse and every frame it takes (24),
// stepped back to back; reported per notch.
void BM_WheelNotchToItsPixelEvents(benchmark::State& state) {
    auto enhancer = MouseScrollEnhancer::make();
    std::size_t events = 0;
    double now = 10.0;
    enhancer->setSyntheticEventPoster([&](const platform::InputEvent&) { ++events; });
    for (auto _ : state) {
        // A second apart: no spin boost.
        now += 1.0;
        enhancer->enqueueSmoothImpulse(1, 0, 1.0, 0, platform::Point{400, 300}, now, false);
        while (enhancer->stepInterpolationFrame()) {
        }
    }
    state.counters["events_per_notch"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WheelNotchToItsPixelEvents);

// How late the 120 Hz interpolation timer (its own thread, absolute deadlines) fires on this machine, over 2 s: median and worst
// lateness against the ideal schedule, in microseconds.
void BM_InterpolationTimerJitter(benchmark::State& state) {
    for (auto _ : state) {
        platform::StrictPeriodicTimer timer("bench.interpolator");
        std::vector<double> ticks;
        ticks.reserve(300);
        std::atomic<bool> done{false};
        const double period = MouseScrollEnhancer::frameIntervalSeconds;
        const double start = platform::clock().uptime();
        const auto token = timer.arm(period, [&] {
            if (ticks.size() < 241) ticks.push_back(platform::clock().uptime());
            else done = true;
        });
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timer.cancel(token);
        std::vector<double> lateness;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            lateness.push_back((ticks[i] - (start + period * static_cast<double>(i))) * 1e6);
        }
        // Lateness relative to the previous tick, so that one late tick does not shift the rest.
        std::vector<double> intervals;
        for (std::size_t i = 1; i < ticks.size(); ++i) intervals.push_back((ticks[i] - ticks[i - 1] - period) * 1e6);
        std::sort(intervals.begin(), intervals.end());
        std::sort(lateness.begin(), lateness.end());
        state.counters["median_late_us"] = lateness[lateness.size() / 2];
        state.counters["worst_late_us"] = lateness.back();
        state.counters["median_interval_error_us"] = intervals[intervals.size() / 2];
        state.counters["worst_interval_error_us"] = std::max(std::abs(intervals.front()), std::abs(intervals.back()));
    }
}
BENCHMARK(BM_InterpolationTimerJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
