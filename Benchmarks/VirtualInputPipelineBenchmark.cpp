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

// Whether a button event the taps see is one of our own posts, with that many posts ledgered (the
// ledger keeps 256): asked for every button event, and a click late in a session asks with it full.
void BM_IsOwnPostAmongLedgered(benchmark::State& state) {
    installClock(std::make_shared<VirtualClock>());
    auto desktop = makeDesktop(1);
    auto& input = *desktop->services().inputEvents;
    for (std::int64_t n = 1; n <= state.range(0); ++n) {
        InputEvent posted = InputEvent::mouse(n % 2 ? InputEventType::rightMouseDown : InputEventType::rightMouseUp, {700, 500}, 1);
        posted.setIntegerField(EventField::mouseEventNumber, n);
        input.post(EventTapLocation::session, posted);
    }
    // A user's press: no post matches, so the whole ledger is looked at.
    InputEvent user = InputEvent::mouse(InputEventType::rightMouseDown, {700, 500}, 1);
    user.setIntegerField(EventField::mouseEventNumber, 1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(input.isRecentlyPosted(user));
    installClock(nullptr);
}
BENCHMARK(BM_IsOwnPostAmongLedgered)->Arg(0)->Arg(20)->Arg(100)->Arg(256);

} // namespace
