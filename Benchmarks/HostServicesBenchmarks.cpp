#include "Platform/Host/Clock.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/ProcessMemory.hpp"
#include "Platform/Host/Semaphore.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

// What the tap thread pays to hand work to a queue whose worker has ended (the first press of a
// burst): starting the worker itself (0), or leaving the start to the main loop (1).
static void BM_HandOffToAPoolWithNoWorker(benchmark::State& state) {
    const bool handedOff = state.range(0) == 1;
    std::vector<GlobalPool::Work> starts;
    GlobalPool::setWorkerStarter([&](GlobalPool::Work work) { starts.push_back(std::move(work)); });
    GlobalPool::startNoWorkersOnThisThread(handedOff);
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = std::make_unique<GlobalPool>("fenro.bench.handoff", 1);
        state.ResumeTiming();
        pool->async([] {});
        state.PauseTiming();
        for (auto& start : starts) start();
        starts.clear();
        pool.reset();
        state.ResumeTiming();
    }
    GlobalPool::startNoWorkersOnThisThread(false);
    GlobalPool::setWorkerStarter({});
}
BENCHMARK(BM_HandOffToAPoolWithNoWorker)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The input thread hosts the click hand-back: at each event it asks whether work of its own waits
// (0), and a click's release queues the hand-back, whose run sets a deadline and cancels one,
// all run before the thread sleeps again (1).
static void BM_HostedQueueOnTheInputThread(benchmark::State& state) {
    HostedWorkQueue queue("fenro.bench.hosted");
    if (!queue.expectHost()) {
        state.SkipWithError("no kernel timer");
        return;
    }
    queue.beginHosting();
    int ran = 0;
    const bool click = state.range(0) == 1;
    TimerHandle release;
    for (auto _ : state) {
        if (click) {
            queue.async([&] {
                ++ran;
                // The release's deadline (the last one's stands for it having fired), and the
                // loopback check's, cancelled as its event comes back.
                release.cancel();
                release = queue.after(0.012, [] {});
                queue.after(2.5, [] {}).cancel();
            });
        }
        if (queue.hasOwnWork()) queue.runOwnWork();
    }
    benchmark::DoNotOptimize(ran);
    queue.endHosting();
}
BENCHMARK(BM_HostedQueueOnTheInputThread)->Arg(0)->Arg(1);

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

// Giving the allocator's free pages back (a pool worker retiring, a large window of ours closed):
// one call over a heap of 16,000 blocks of 64 B to 2 KiB, every other one freed (about 8 MB with
// half of it in holes), the holes dirtied again before each call. Never on a hot path; it holds
// each arena's lock for its share of this time.
static void BM_ReleaseFreePagesOfAFragmentedHeap(benchmark::State& state) {
    ProcessMemory::boundAllocatorArenas();
    constexpr int blocks = 16000;
    std::vector<void*> held(blocks);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < blocks; ++i) {
            held[i] = std::malloc(64 + (i * 37) % 1985);
            std::memset(held[i], 1, 64);
        }
        for (int i = 0; i < blocks; i += 2) std::free(held[i]);
        state.ResumeTiming();
        ProcessMemory::releaseFreePages();
        state.PauseTiming();
        for (int i = 1; i < blocks; i += 2) std::free(held[i]);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReleaseFreePagesOfAFragmentedHeap)->Unit(benchmark::kMicrosecond);
