// What the event tap pays per other-button press to ask whether a settings window's button
// detector is armed: the registry's lock and one emptiness test, with nothing armed, with one
// detector armed, and while the main thread keeps arming and disarming.
#include "MorvaneApp/AppState/General/MouseScrollLogic.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using morvane::app::SideButtonDetectBypassRegistry;

void BM_DetectorHookNothingArmed(benchmark::State& state) {
    SideButtonDetectBypassRegistry::installTapHook();
    const auto hook = morvane::EventTapManager::shared().shouldBypassOtherMouseHandling();
    for (auto _ : state) benchmark::DoNotOptimize(hook());
}
BENCHMARK(BM_DetectorHookNothingArmed);

void BM_DetectorHookOneArmed(benchmark::State& state) {
    auto& registry = SideButtonDetectBypassRegistry::shared();
    SideButtonDetectBypassRegistry::installTapHook();
    registry.setActive(7, true);
    const auto hook = morvane::EventTapManager::shared().shouldBypassOtherMouseHandling();
    for (auto _ : state) benchmark::DoNotOptimize(hook());
    registry.setActive(7, false);
}
BENCHMARK(BM_DetectorHookOneArmed);

void BM_DetectorHookWhileTheMainThreadArms(benchmark::State& state) {
    auto& registry = SideButtonDetectBypassRegistry::shared();
    std::atomic<bool> stop = false;
    std::thread main([&] {
        for (bool on = true; !stop; on = !on) registry.setActive(8, on);
    });
    for (auto _ : state) benchmark::DoNotOptimize(registry.hasActiveDetector());
    stop = true;
    main.join();
    registry.setActive(8, false);
}
BENCHMARK(BM_DetectorHookWhileTheMainThreadArms);

} // namespace
