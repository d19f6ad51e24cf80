#include "Platform/Host/Clock.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/WindowServer.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace morvane::platform;

std::shared_ptr<VirtualDesktop> makeDesktop(int windows) {
    auto desktop = VirtualDesktop::create();
    desktop->virtualPermissions()->grantAll();
    desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
    for (int i = 0; i < windows; ++i) {
        const ProcessID pid = desktop->addApplication({.bundleIdentifier = "com.example.app", .name = "App"});
        desktop->addWindow({.ownerPid = pid, .frame = {{10.0 * i, 10.0 * i}, {800, 600}}});
    }
    return desktop;
}

// One hardware event through a pass-through session tap to the application under the pointer:
// what an engine test pays per simulated event.
void BM_InjectThroughOneTap(benchmark::State& state) {
    installClock(std::make_shared<VirtualClock>());
    auto desktop = makeDesktop(static_cast<int>(state.range(0)));
    auto& input = *desktop->services().inputEvents;
    input.createTap({.eventsOfInterest = eventMaskBit(InputEventType::mouseMoved),
                     .callback = [](const InputEvent& event) -> std::optional<InputEvent> { return event; }});
    const InputEvent moved = InputEvent::mouse(InputEventType::mouseMoved, {700, 500});
    for (auto _ : state) {
        desktop->inject(moved);
        if ((state.iterations() & 1023) == 0) {
            state.PauseTiming();
            desktop->clearReceivedEvents();
            state.ResumeTiming();
        }
    }
    installClock(nullptr);
}
BENCHMARK(BM_InjectThroughOneTap)->Arg(4)->Arg(40);

void BM_OnScreenWindowList(benchmark::State& state) {
    auto desktop = makeDesktop(static_cast<int>(state.range(0)));
    auto& server = *desktop->services().windowServer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(server.windowList(WindowListOption::onScreenOnly));
    }
}
BENCHMARK(BM_OnScreenWindowList)->Arg(4)->Arg(40);

} // namespace
