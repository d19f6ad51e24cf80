#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualKeyboardLayout.hpp"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace morvane;

// The lookups as a thread other than the main one makes them (the tap's shortcut learning asks
// for the layout identifier with every learned key press): one lock and one map access.
void BM_KeyboardLayoutMapperLookupOffTheMainThread(benchmark::State& state) {
    const auto desktop = platform::VirtualDesktop::create();
    desktop->install();
    desktop->virtualKeyboardLayout()->selectLayout(platform::VirtualKeyboardLayout::french());
    platform::MainLoop::shared().runUntilIdle();
    KeyboardLayoutMapper::warmUp();
    std::thread([&] {
        for (auto _ : state) {
            benchmark::DoNotOptimize(KeyboardLayoutMapper::currentLayoutIdentifier());
            benchmark::DoNotOptimize(KeyboardLayoutMapper::keyCodeForCommandCharacters("a"));
        }
    }).join();
    platform::install({});
}
BENCHMARK(BM_KeyboardLayoutMapperLookupOffTheMainThread)->UseRealTime();

// Reading a layout's fifty character keys with and without Shift, as a switch of layouts does.
void BM_KeyboardLayoutSnapshotBuild(benchmark::State& state) {
    platform::VirtualKeyboardLayout layout;
    layout.selectLayout(platform::VirtualKeyboardLayout::french());
    for (auto _ : state) benchmark::DoNotOptimize(KeyboardLayoutMapper::buildSnapshot(&layout));
    platform::MainLoop::shared().runUntilIdle();
}
BENCHMARK(BM_KeyboardLayoutSnapshotBuild);

} // namespace
