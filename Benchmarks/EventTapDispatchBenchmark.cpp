// The event tap's cost per event on the tap thread: the manager's handler with the dispatcher
// frame over the live environment, the virtual desktop's own delivery left out.
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace morvane;
using platform::InputEvent;
using platform::InputEventType;

struct Engine {
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    std::shared_ptr<const AppConfig> config = std::make_shared<AppConfig>();
    std::shared_ptr<EventTapManager> manager;

    explicit Engine(bool watchMenus = true) {
        platform::installClock(nullptr);
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
        const auto pid = desktop->addApplication({.bundleIdentifier = "com.example.editor.with.a.long.identifier", .name = "Editor"});
        desktop->addWindow({.ownerPid = pid, .frame = {{0, 0}, {2560, 1440}}});
        desktop->activateApplication(pid);
        MainThreadUISnapshotCache::shared().refreshNow();
        auto io = EventTapEnvironment::live();
        io.config = [config = config] { return config; };
        if (!watchMenus) io.notePassivePress = nullptr;
        manager = EventTapManager::create(std::move(io), InputDeliveryController::make());
        manager->start();
        platform::MainLoop::shared().runUntilIdle();
        // From here the benchmark's thread plays the tap thread: the main thread is elsewhere, so
        // every operation takes its off-main path (the snapshot cache, never the workspace).
        std::thread([] { platform::MainLoop::adoptCurrentThread(); }).join();
    }
    ~Engine() {
        platform::MainLoop::adoptCurrentThread();
        manager->stop();
        platform::MainLoop::shared().runUntilIdle();
        manager.reset();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        platform::MainLoop::shared().reset();
    }

    // An event as the pipeline hands it to the tap: a hardware sender and the window fields set.
    static InputEvent hardware(InputEventType type, std::uint32_t button = 0) {
        auto event = InputEvent::mouse(type, {700, 500}, button);
        event.hardwareSenderID = 0x100000123;
        event.timestamp = platform::clock().rawUptimeNanoseconds();
        event.setIntegerField(platform::EventField::mouseEventWindowUnderMousePointer, 1);
        event.setIntegerField(platform::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent, 1);
        return event;
    }
};

// Times every run of `handle` on its own and reports the median and the 99th percentile.
template <typename Handle>
void measureEach(benchmark::State& state, Handle&& handle) {
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        handle();
        const auto end = std::chrono::steady_clock::now();
        if (samples.size() < samples.capacity()) samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters["p50_ns"] = samples[samples.size() / 2];
    state.counters["p99_ns"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void measure(benchmark::State& state, EventTapManager& manager, InputEvent& event) {
    const auto registration = manager.registration();
    measureEach(state, [&] { benchmark::DoNotOptimize(manager.handleEvent(event.type, event, registration)); });
}

void BM_EventTapMouseMoveWithoutGesture(benchmark::State& state) {
    Engine engine;
    auto event = Engine::hardware(InputEventType::mouseMoved);
    measure(state, *engine.manager, event);
}
BENCHMARK(BM_EventTapMouseMoveWithoutGesture);

void BM_EventTapDragSampleDuringGesture(benchmark::State& state) {
    Engine engine;
    engine.manager->setTrackingForTesting(true);
    engine.manager->withStateForTesting([](InputMouseOwnership& ownership, EventTapGestureState& gesture) {
        ownership.claim(1, false, platform::clock().uptime());
        gesture.trackingButton = 1;
        gesture.hasMovedPastThreshold = true;
    });
    auto event = Engine::hardware(InputEventType::rightMouseDragged, 1);
    measure(state, *engine.manager, event);
}
BENCHMARK(BM_EventTapDragSampleDuringGesture);

// A left click (press and release) that is not a gesture: its element is read in the background,
// and the press tells the open-menu watch its time. Without the watch for comparison.
void leftClicks(benchmark::State& state, bool watchMenus) {
    Engine engine(watchMenus);
    const auto registration = engine.manager->registration();
    auto down = Engine::hardware(InputEventType::leftMouseDown);
    auto up = Engine::hardware(InputEventType::leftMouseUp);
    measureEach(state, [&] {
        benchmark::DoNotOptimize(engine.manager->handleEvent(down.type, down, registration));
        benchmark::DoNotOptimize(engine.manager->handleEvent(up.type, up, registration));
    });
}
void BM_EventTapLeftClick(benchmark::State& state) { leftClicks(state, true); }
BENCHMARK(BM_EventTapLeftClick)->Iterations(20000);
void BM_EventTapLeftClickWithoutMenuWatch(benchmark::State& state) { leftClicks(state, false); }
BENCHMARK(BM_EventTapLeftClickWithoutMenuWatch)->Iterations(20000);

} // namespace
