// A whole mouse stroke through the event tap on the tap thread: the trigger press, 254 drags that
// feed both recognisers and the throttled preview (due every third drag, 3 px apart), and the release that resolves the pattern,
// matches the rule and submits it, against a global profile of fifty rules whose vocabulary the
// configuration manager keeps (as the live tap gets it). The virtual desktop's own delivery is
// left out.
#include "StrokeBenchmarkFixtures.hpp"

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <span>
#include <vector>

namespace {

using namespace morvane;
using platform::InputEvent;
using platform::InputEventType;
using platform::Point;

// The press, the drags and the release: every point of the stroke is one event.
constexpr int strokeSamples = 256;

struct StrokeEngine {
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create(500);
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>();
    // Holds the vocabularies the tap resolves against; it never loads or writes a file here.
    ConfigManager configManager{ConfigManager::Options{
        .directoryOverride = std::filesystem::temp_directory_path() / "fenro-stroke-benchmark", .loadImmediately = false}};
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
        global.rules = fenro_benchmarks::fiftyRules();
        for (auto& rule : global.rules) rule.action = ActionModel::window(WindowActionType::bottomRightQuarter);
        config->profiles = {global};

        auto io = EventTapEnvironment::live();
        io.config = [config = std::shared_ptr<const AppConfig>(config)] { return config; };
        io.strokeRules = [this](const std::shared_ptr<const AppConfig>& snapshot, std::optional<std::string_view> bundle) {
            return configManager.activeStrokeRules(snapshot, bundle);
        };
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

    // A hand's right then down stroke ("RD"), 256 points from press to release.
    static std::vector<InputEvent> stroke() {
        const auto points = fenro_benchmarks::jitteredTwoLegStroke({400, 400});
        std::vector<InputEvent> events;
        events.reserve(points.size());
        events.push_back(hardware(InputEventType::rightMouseDown, points.front()));
        for (std::size_t i = 1; i + 1 < points.size(); ++i) events.push_back(hardware(InputEventType::rightMouseDragged, points[i]));
        events.push_back(hardware(InputEventType::rightMouseUp, points.back()));
        return events;
    }
};

// One whole stroke through the tap, untimed: what an instruction count (callgrind with
// --toggle-collect on this function) charges to one stroke.
[[gnu::noinline]] void driveStroke(EventTapManager& manager, std::span<InputEvent> events, std::uint64_t registration) {
    for (auto& event : events) benchmark::DoNotOptimize(manager.handleEvent(event.type, event, registration));
}

// The tap's own resolution of the finished stroke (the release's lookup, and every preview's):
// the stroke against the vocabulary the configuration manager keeps for the application.
[[gnu::noinline]] GestureStrokeTracking::StrokeOutcome resolveThroughTheTapPath(const GestureRecognizer& cardinal,
                                                                              const GestureRecognizer& eightWay,
                                                                              const StrokeRuleVocabulary& rules) {
    return GestureStrokeTracking::resolveStroke(cardinal, eightWay, rules);
}

// One event through the tap, timed on its own (ns).
template <typename Engine, typename Registration>
double timedEvent(Engine& engine, InputEvent& event, const Registration& registration) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine.manager->handleEvent(event.type, event, registration));
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// The drag events' median, 99th percentile and mean.
void reportDrags(benchmark::State& state, std::vector<double>& drags) {
    std::sort(drags.begin(), drags.end());
    if (drags.empty()) return;
    state.counters["drag_p50_ns"] = drags[drags.size() / 2];
    state.counters["drag_p99_ns"] = drags[std::min(drags.size() - 1, drags.size() * 99 / 100)];
    double sum = 0;
    for (const double d : drags) sum += d;
    state.counters["drag_mean_ns"] = sum / static_cast<double>(drags.size());
}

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
            const double ns = timedEvent(engine, event, registration);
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
    reportDrags(state, drags);
    if (strokes > 0) state.counters["release_ns"] = releaseTotal / static_cast<double>(strokes);
    state.counters["submitted"] = engine.submissions.load();
}
BENCHMARK(BM_WholeStrokeThroughTheTap)->Unit(benchmark::kMicrosecond);

// The same strokes without a clock read around each event.
void BM_WholeStrokeThroughTheTapUntimed(benchmark::State& state) {
    StrokeEngine engine;
    const auto strokeEvents = StrokeEngine::stroke();
    std::vector<InputEvent> events = strokeEvents;
    const auto registration = engine.manager->registration();
    for (auto _ : state) {
        driveStroke(*engine.manager, events, registration);
        state.PauseTiming();
        platform::MainLoop::shared().runUntilIdle();
        events = strokeEvents;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * strokeSamples);
    state.counters["submitted"] = engine.submissions.load();
}
BENCHMARK(BM_WholeStrokeThroughTheTapUntimed)->Unit(benchmark::kMicrosecond);

// The finished 256-point stroke resolved as the tap resolves it, against the fifty rules'
// vocabulary from the configuration manager.
void BM_ResolveStrokeThroughTheTapPath(benchmark::State& state) {
    StrokeEngine engine;
    const auto points = fenro_benchmarks::jitteredTwoLegStroke();
    const auto [cardinal, eightWay] = StrokeTrajectoryResolver::feedRecordedStroke(points, engine.config->general.minStrokeDistance);
    const auto rules = engine.configManager.activeStrokeRules(engine.config, std::string_view("com.example.editor"));
    if (const auto outcome = resolveThroughTheTapPath(cardinal, eightWay, *rules); !outcome.matchedRule || outcome.pattern != "RD") {
        state.SkipWithError("the stroke did not resolve to its RD rule");
    }
    // Each resolution gets the recognisers as the release finds them.
    fenro_benchmarks::timeResolutionsFromFreshRecognizers(state, cardinal, eightWay, [&](const GestureRecognizer& c, const GestureRecognizer& e) {
        return resolveThroughTheTapPath(c, e, *rules);
    });
}
BENCHMARK(BM_ResolveStrokeThroughTheTapPath)->Unit(benchmark::kMicrosecond);

// A stroke of `length` events from press to release, 3 px a move round a 300 px square, leg
// after leg, so that a long stroke stays on the display.
std::vector<InputEvent> handPacedStroke(std::size_t length) {
    std::vector<InputEvent> events;
    std::uint32_t seed = 12345;
    const auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5) * 1.6;
    };
    Point p{600, 400};
    events.push_back(StrokeEngine::hardware(InputEventType::rightMouseDown, p));
    for (std::size_t i = 1; i + 1 < length; ++i) {
        const std::size_t leg = (i / 100) % 4;
        p.x += leg == 0 ? 3 + jitter() : leg == 2 ? -3 + jitter() : jitter();
        p.y += leg == 1 ? 3 + jitter() : leg == 3 ? -3 + jitter() : jitter();
        events.push_back(StrokeEngine::hardware(InputEventType::rightMouseDragged, p));
    }
    events.push_back(StrokeEngine::hardware(InputEventType::rightMouseUp, p));
    return events;
}

// The main thread's turn every sixth event: a frame at a move every 2-3 ms.
constexpr std::size_t eventsPerFrame = 6;

// A stroke of `length` points at a hand's pace, 3 px a move: a preview is due every third drag,
// and the main thread takes the waiting update every sixth (a frame at a move every 2-3 ms). Each
// drag is timed on its own; the main thread's turns are not. The cost of a drag must not grow
// with the stroke: the update carries what changed, not the stroke so far.
void BM_HandPacedStrokeDrags(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    StrokeEngine engine;
    const std::vector<InputEvent> strokeEvents = handPacedStroke(length);
    std::vector<InputEvent> events = strokeEvents;
    std::vector<double> drags;
    drags.reserve(1 << 20);
    std::int64_t strokes = 0;
    const auto registration = engine.manager->registration();
    for (auto _ : state) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            auto& event = events[i];
            const double ns = timedEvent(engine, event, registration);
            if (event.type == InputEventType::rightMouseDragged && drags.size() < drags.capacity()) drags.push_back(ns);
            if (i % eventsPerFrame == eventsPerFrame - 1) {
                state.PauseTiming();
                platform::MainLoop::shared().runUntilIdle();
                state.ResumeTiming();
            }
        }
        ++strokes;
        state.PauseTiming();
        platform::MainLoop::shared().runUntilIdle();
        events = strokeEvents;
        state.ResumeTiming();
    }
    reportDrags(state, drags);
    state.counters["submitted"] = engine.submissions.load();
}
BENCHMARK(BM_HandPacedStrokeDrags)->Arg(256)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same strokes without a clock read around each event, frame by frame: what an instruction
// count (callgrind with --toggle-collect on driveStroke) charges to the tap thread for one stroke.
// Its time includes the main thread's turns.
void BM_HandPacedStrokeUntimed(benchmark::State& state) {
    StrokeEngine engine;
    const auto strokeEvents = handPacedStroke(static_cast<std::size_t>(state.range(0)));
    std::vector<InputEvent> events = strokeEvents;
    const auto registration = engine.manager->registration();
    for (auto _ : state) {
        for (std::size_t from = 0; from < events.size(); from += eventsPerFrame) {
            std::span<InputEvent> frame(events.data() + from, std::min(eventsPerFrame, events.size() - from));
            driveStroke(*engine.manager, frame, registration);
            platform::MainLoop::shared().runUntilIdle();
        }
        state.PauseTiming();
        events = strokeEvents;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["strokes"] = static_cast<double>(state.iterations());
}
// A fixed count, so that an instruction count divides by a known number of strokes.
BENCHMARK(BM_HandPacedStrokeUntimed)->Arg(256)->Arg(2000)->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A plain click of the trigger (press and release at one point, no stroke) through the tap: the
// press starts a gesture and declares the stroke's Escape, the release ends it and lets Escape go
// again, and the click is handed back. The press's and the release's own cost.
void BM_PlainTriggerClickThroughTheTap(benchmark::State& state) {
    StrokeEngine engine;
    const auto registration = engine.manager->registration();
    double pressTotal = 0, releaseTotal = 0;
    std::int64_t clicks = 0;
    for (auto _ : state) {
        auto press = StrokeEngine::hardware(InputEventType::rightMouseDown, {400, 400});
        auto release = StrokeEngine::hardware(InputEventType::rightMouseUp, {400, 400});
        pressTotal += timedEvent(engine, press, registration);
        releaseTotal += timedEvent(engine, release, registration);
        ++clicks;
        state.PauseTiming();
        platform::MainLoop::shared().runUntilIdle();
        state.ResumeTiming();
    }
    if (clicks > 0) {
        state.counters["press_ns"] = pressTotal / static_cast<double>(clicks);
        state.counters["release_ns"] = releaseTotal / static_cast<double>(clicks);
    }
}
BENCHMARK(BM_PlainTriggerClickThroughTheTap)->Unit(benchmark::kMicrosecond)->Iterations(2000);

} // namespace
