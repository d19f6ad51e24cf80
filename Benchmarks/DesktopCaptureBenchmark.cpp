// What a trigger press over the bare desktop costs the tap thread: the application capture, which
// finds no application in front, then the desktop's, both against the young snapshots the main
// thread keeps.
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace morvane;
using platform::Point;

// Forty windows of applications none of which is active, and the pointer over the desktop beside
// them.
struct BareDesktop {
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);

    BareDesktop() {
        // A clock that stands still keeps the snapshots young for the whole run.
        platform::installClock(std::make_shared<platform::VirtualClock>());
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
        for (int i = 0; i < 40; ++i) {
            const auto pid = desktop->addApplication({.bundleIdentifier = "com.example.app" + std::to_string(i), .name = "App"});
            desktop->addWindow({.ownerPid = pid, .frame = {{10.0 * i, 10.0 * i}, {800, 600}}});
        }
        MainThreadUISnapshotCache::shared().refreshNow();
        InputWindowCache::shared().invalidate();
        InputWindowCache::shared().requestRead(pressPoint, {{{0, 0}, {2560, 1440}}}, {}, true);
        for (int i = 0; i < 1000 && (!InputWindowCache::shared().cachedSnapshot(true, 0.5) || InputWindowCache::shared().isReadInFlight());
             ++i) {
            platform::MainLoop::shared().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        InputDeliveryController::shared().start();
    }
    ~BareDesktop() {
        InputDeliveryController::shared().stop();
        InputWindowCache::shared().invalidate();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        platform::MainLoop::shared().reset();
        platform::installClock(nullptr);
    }
    static constexpr Point pressPoint{2000, 1200};
};

// One press, timed on a thread of its own as the tap's is (ns per press): the manual time is the
// two captures alone.
void BM_PressOverTheBareDesktop(benchmark::State& state) {
    BareDesktop scene;
    bool captured = false;
    for (auto _ : state) {
        double seconds = 0;
        std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 100; ++i) {
                auto& delivery = InputDeliveryController::shared();
                auto target = delivery.capture(BareDesktop::pressPoint);
                if (!target) target = delivery.captureDesktop(BareDesktop::pressPoint);
                captured = target && target->desktop;
                benchmark::DoNotOptimize(target);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 100;
        }).join();
        state.SetIterationTime(seconds);
    }
    state.counters["desktop_target"] = captured ? 1 : 0;
}
BENCHMARK(BM_PressOverTheBareDesktop)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
