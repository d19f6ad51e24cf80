#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <benchmark/benchmark.h>

using namespace morvane::platform;

// Read on the event-tap thread for every event.
static void BM_ClockUptime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(morvane::platform::clock().uptime());
}
BENCHMARK(BM_ClockUptime);

// The tap thread hands work to the main loop this way.
static void BM_MainLoopPostAndRun(benchmark::State& state) {
    MainLoop loop;
    int ran = 0;
    for (auto _ : state) {
        loop.post([&] { ++ran; });
        loop.runPending();
    }
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(BM_MainLoopPostAndRun);

static void BM_NotificationPostFourObservers(benchmark::State& state) {
    NotificationCenter center;
    int calls = 0;
    for (int i = 0; i < 4; ++i) center.addObserver("FenroInputHealthChanged", std::nullopt, [&](const Notification&) { ++calls; });
    center.addObserver("Unrelated", std::nullopt, [&](const Notification&) { ++calls; });
    for (auto _ : state) center.post("FenroInputHealthChanged");
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_NotificationPostFourObservers);

// The keyboard emission lane is tried without waiting on the main thread.
static void BM_SemaphoreSignalTryWait(benchmark::State& state) {
    Semaphore lane(0);
    for (auto _ : state) {
        lane.signal();
        benchmark::DoNotOptimize(lane.tryWait());
    }
}
BENCHMARK(BM_SemaphoreSignalTryWait);
