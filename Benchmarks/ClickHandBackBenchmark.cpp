// What a plain click's hand-back reads on the hand-back thread: the process under the click's
// point, asked afresh once the press is out (the window there may have changed since the press),
// and the release delay worked out from it.
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"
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

// `windows` application windows, overlapping, each of its own application, the last one in
// front and under the click; a panel's strip along the bottom of the display.
struct ClickDesktop {
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(501);

    explicit ClickDesktop(int windows) {
        // A clock that stands still keeps the snapshots young for the whole run.
        platform::installClock(std::make_shared<platform::VirtualClock>());
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}, .visibleBounds = platform::Rect{{0, 0}, {2560, 1400}}});
        platform::ProcessID last = 0;
        for (int i = 0; i < windows; ++i) {
            last = desktop->addApplication({.bundleIdentifier = "com.example.app" + std::to_string(i), .name = "App"});
            desktop->addWindow({.ownerPid = last, .title = "Document " + std::to_string(i), .frame = {{10.0 * i, 10.0 * i}, {800, 600}}});
        }
        if (last != 0) desktop->activateApplication(last);
        platform::MainLoop::shared().runUntilIdle();
        MainThreadUISnapshotCache::shared().refreshNow();
        InputWindowCache::shared().invalidate();
        InputWindowCache::shared().requestRead(clickPoint, {{{0, 0}, {2560, 1440}}}, {}, true);
        for (int i = 0; i < 1000 && (!InputWindowCache::shared().cachedSnapshot(true, 0.5) || InputWindowCache::shared().isReadInFlight());
             ++i) {
            platform::MainLoop::shared().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~ClickDesktop() {
        InputWindowCache::shared().invalidate();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        platform::MainLoop::shared().reset();
        platform::installClock(nullptr);
    }
    static constexpr Point clickPoint{500, 400};
};

// Runs `work` 100 times on a thread of its own, as the hand-back thread is (not the main
// thread, whose reads take another way), and gives the manual time per call.
template <class Work>
void timeOffTheMainThread(benchmark::State& state, Work&& work) {
    for (auto _ : state) {
        double seconds = 0;
        std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 100; ++i) work();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 100;
        }).join();
        state.SetIterationTime(seconds);
    }
}

// The process under the click's point, as the release delay asks for it.
void BM_HoveredProcessAtTheClick(benchmark::State& state) {
    ClickDesktop scene(static_cast<int>(state.range(0)));
    bool found = false;
    timeOffTheMainThread(state, [&] {
        const auto process = InputDeliveryNative::hoveredProcess(ClickDesktop::clickPoint);
        found = process && process->bundleId;
        benchmark::DoNotOptimize(process);
    });
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_HoveredProcessAtTheClick)->Arg(1)->Arg(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
