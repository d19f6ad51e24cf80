// A whole mouse stroke through the event tap on the tap thread: the trigger press, 298 drags that
// feed both recognisers and the throttled preview, and the release that resolves the pattern,
// matches the rule and submits it. The virtual desktop's own delivery is left out.
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace morvane;
using platform::InputEvent;
using platform::InputEventType;
using platform::Point;

constexpr int strokeSamples = 300;

GestureRule strokeRule(std::string pattern, WindowActionType action) {
    GestureRule rule;
    rule.id = UUID::random();
    rule.pattern = pattern;
    rule.gestureType = GestureType::mouseStroke(std::move(pattern));
    rule.action = ActionModel::window(action);
    return rule;
}

struct StrokeEngine {
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>();
    std::shared_ptr<EventTapManager> manager;
    std::atomic<int> submissions{0};

    StrokeEngine() {
        platform::installClock(nullptr);
        desktop->install();
        desktop->virtualPermissions()->grantAll();
        desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
        const auto pid = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
        const auto window = desktop->addWindow({.ownerPid = pid, .frame = {{0, 0}, {2560, 1440}}});
        desktop->activateApplication(pid);
        MainThreadUISnapshotCache::shared().refreshNow();

        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        using W = WindowActionType;
        global.rules = {strokeRule("R", W::rightHalf), strokeRule("L", W::leftHalf), strokeRule("D", W::minimize),
                        strokeRule("U", W::maximize), strokeRule("RD", W::bottomRightQuarter), strokeRule("DR", W::center),
                        strokeRule("LU", W::topLeftQuarter), strokeRule("CIRCLE", W::restore)};
        config->profiles = {global};

        auto io = EventTapEnvironment::live();
        io.config = [config = std::shared_ptr<const AppConfig>(config)] { return config; };
        InputDeliveryEnvironment delivery;
        delivery.now = [] { return platform::clock().uptime(); };
        delivery.capture = [pid, window](std::optional<Point> point) -> std::optional<InputDeliveryTarget> {
            InputDeliveryTarget target;
            target.front = {pid, 1000};
            target.bundle = "com.example.editor";
            target.point = point;
            target.window = window;
            target.owner = FocusRecoveryProcess{pid, 1000};
            target.current = [] { return true; };
            return target;
        };
        delivery.main = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        delivery.submit = [this](const InputDeliveryPayload&, std::optional<platform::ProcessID>, const ActionRequestPtr&,
                                 InputDeliveryEnvironment::Completion) { ++submissions; };
        manager = EventTapManager::create(std::move(io), InputDeliveryController::make(std::move(delivery)));
        manager->start();
        platform::MainLoop::shared().runUntilIdle();
    }
    ~StrokeEngine() {
        manager->stop();
        platform::MainLoop::shared().runUntilIdle();
        manager.reset();
        MainThreadUISnapshotCache::shared().reset();
        platform::install({});
        platform::MainLoop::shared().reset();
    }

    static InputEvent hardware(InputEventType type, Point at) {
        auto event = InputEvent::mouse(type, at, 1);
        event.hardwareSenderID = 0x100000123;
        event.timestamp = platform::clock().rawUptimeNanoseconds();
        event.setIntegerField(platform::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent, 1);
        return event;
    }

    // A right then down stroke ("RD"), 300 samples from press to release.
    static std::vector<InputEvent> stroke() {
        std::vector<InputEvent> events;
        events.reserve(strokeSamples);
        events.push_back(hardware(InputEventType::rightMouseDown, {400, 400}));
        const int drags = strokeSamples - 2;
        for (int i = 1; i <= drags; ++i) {
            const double t = double(i) / drags;
            const Point p = t < 0.5 ? Point{400 + 1200 * t, 400} : Point{1000, 400 + 1200 * (t - 0.5)};
            events.push_back(hardware(InputEventType::rightMouseDragged, p));
        }
        events.push_back(hardware(InputEventType::rightMouseUp, {1000, 1000}));
        return events;
    }
};

// Cost per event of a whole stroke (press, drags, release with the rule match), and the median
// and 99th percentile of the drag events alone.
void BM_WholeStrokeThroughTheTap(benchmark::State& state) {
    StrokeEngine engine;
    const auto strokeEvents = StrokeEngine::stroke();
    std::vector<InputEvent> events = strokeEvents;
    std::vector<double> drags;
    drags.reserve(1 << 20);
    double releaseTotal = 0;
    std::int64_t strokes = 0;
    const auto registration = engine.manager->registration();
    for (auto _ : state) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            auto& event = events[i];
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(engine.manager->handleEvent(event.type, event, registration));
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            if (event.type == InputEventType::rightMouseDragged && drags.size() < drags.capacity()) drags.push_back(ns);
            if (event.type == InputEventType::rightMouseUp) releaseTotal += ns;
        }
        ++strokes;
        state.PauseTiming();
        platform::MainLoop::shared().runUntilIdle();
        events = strokeEvents;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(strokes * strokeSamples);
    state.counters["ns_per_event"] =
        benchmark::Counter(static_cast<double>(strokes * strokeSamples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::sort(drags.begin(), drags.end());
    if (!drags.empty()) {
        state.counters["drag_p50_ns"] = drags[drags.size() / 2];
        state.counters["drag_p99_ns"] = drags[std::min(drags.size() - 1, drags.size() * 99 / 100)];
        double sum = 0;
        for (const double d : drags) sum += d;
        state.counters["drag_mean_ns"] = sum / static_cast<double>(drags.size());
    }
    if (strokes > 0) state.counters["release_ns"] = releaseTotal / static_cast<double>(strokes);
    state.counters["submitted"] = engine.submissions.load();
}
BENCHMARK(BM_WholeStrokeThroughTheTap)->Unit(benchmark::kMicrosecond);

} // namespace
