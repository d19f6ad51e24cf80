// The event-tap thread converts a point for every handled event: off the main thread the main
// display's top must cost one locked read of the snapshot cache, never a hop to the main thread.

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace morvane;

void fillCache() {
    // Fill the cache on this (the main) thread from a desktop of 200 applications, then mark
    // another thread as the main one so that every benchmark thread takes the tap thread's path.
    static const auto desktop = [] {
        auto d = platform::VirtualDesktop::create();
        d->addDisplay({.bounds = {{0, 0}, {1920, 1080}}});
        for (int i = 0; i < 200; ++i) d->addApplication({.bundleIdentifier = "com.example.app", .name = "App"});
        return d;
    }();
    desktop->install();
    platform::MainLoop::adoptCurrentThread();
    MainThreadUISnapshotCache::shared().refreshNow();
    std::thread([] { platform::MainLoop::adoptCurrentThread(); }).join();
}

// The benchmark's threads are not the main thread, as on the tap thread.
void BM_AppKitPointFromQuartzOffMainThread(benchmark::State& state) {
    if (state.thread_index() == 0) fillCache();
    platform::Point point{640, 360};
    for (auto _ : state) {
        point = ScreenCoordinateSpace::appKitPoint(point);
        benchmark::DoNotOptimize(point);
    }
    if (state.thread_index() == 0) {
        // Thread 0 is the process's first thread: hand the main-thread mark back, empty the cache.
        platform::MainLoop::adoptCurrentThread();
        MainThreadUISnapshotCache::shared().reset();
    }
}
BENCHMARK(BM_AppKitPointFromQuartzOffMainThread)->Threads(1)->Threads(4);

void BM_ClassifyForeignTaps(benchmark::State& state) {
    std::vector<LiveEventTapDescriptor> taps;
    for (std::uint32_t i = 0; i < 32; ++i) {
        taps.push_back({.tapID = i, .pid = static_cast<std::int32_t>(1000 + i % 8),
                        .bundleIdentifier = "com.vendor.tool" + std::to_string(i % 8), .displayName = "Tool",
                        .tapPoint = i % 2 ? EventTapPointKind::hid : EventTapPointKind::session, .isActiveFilter = true,
                        .enabled = true, .eventsOfInterest = 0x18u | (i % 3 ? 0x400000u : 0u)});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(GestureConflictDetector::classifyExternalMouseFilterTaps(
            taps, 500, TriggerButtonType::rightMouse, true, true));
    }
}
BENCHMARK(BM_ClassifyForeignTaps);

} // namespace
