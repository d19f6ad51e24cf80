#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "Platform/Host/Clock.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace morvane;
using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

std::vector<WindowRow> rows(int count) {
    std::vector<WindowRow> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({{Key::number, WindowRowValue::integer(100 + i)},
                       {Key::ownerPID, WindowRowValue::integer(1000 + i)},
                       {Key::layer, WindowRowValue::integer(0)},
                       {Key::alpha, WindowRowValue::number(1.0)},
                       {Key::ownerName, WindowRowValue::string("App")},
                       {Key::bounds, WindowRowValue::bounds({{20.0 * i, 15.0 * i}, {800, 600}})}});
    }
    return out;
}

// A cache holding a snapshot of `count` windows, read synchronously on request.
std::unique_ptr<InputWindowCache> makeCache(int count) {
    // A clock that stands still keeps the snapshot young for the whole run.
    platform::installClock(std::make_shared<platform::VirtualClock>());
    auto window = std::make_shared<std::vector<WindowRow>>(rows(count));
    auto cache = std::make_unique<InputWindowCache>(InputWindowCache::Operations{
        .now = [] { return platform::clock().uptime(); },
        .read = [window](const InputWindowRead& input) -> std::optional<CachedInputWindows> {
            return CachedInputWindows::make(*window, input.displays, input.point);
        },
        .enqueue = [](std::function<void()> work) { work(); },
    });
    cache->requestRead({400, 300}, {{{0, 0}, {2560, 1440}}}, {}, true);
    return cache;
}

// What the tap thread pays per pointer query: a young-enough snapshot and the windows under the
// pointer, front to back.
void BM_PointerQueryAgainstCache(benchmark::State& state) {
    auto cache = makeCache(static_cast<int>(state.range(0)));
    platform::Point p{500, 400};
    for (auto _ : state) {
        auto snapshot = cache->cachedSnapshot(true, 0.5);
        auto surfaces = snapshot->surfaces(p);
        benchmark::DoNotOptimize(surfaces);
        p.x = p.x > 900 ? 500 : p.x + 1;
    }
}
BENCHMARK(BM_PointerQueryAgainstCache)->Arg(40);

// The same past the age limit while the window server tells of no change: the snapshot stands
// without a read, at the price of asking the server's generation on the tap thread.
void BM_UnchangedSnapshotPastItsAge(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    auto window = std::make_shared<std::vector<WindowRow>>(rows(static_cast<int>(state.range(0))));
    std::atomic<std::uint64_t> generation{7};
    InputWindowCache cache(InputWindowCache::Operations{
        .now = [] { return platform::clock().uptime(); },
        .read = [window](const InputWindowRead& input) -> std::optional<CachedInputWindows> {
            return CachedInputWindows::make(*window, input.displays, input.point);
        },
        .enqueue = [](std::function<void()> work) { work(); },
        .generation = [&generation]() -> std::optional<std::uint64_t> { return generation.load(std::memory_order_acquire); },
    });
    cache.requestRead({400, 300}, {{{0, 0}, {2560, 1440}}}, {}, true);
    clock->advance(10);
    platform::Point p{500, 400};
    for (auto _ : state) {
        auto snapshot = cache.cachedSnapshot(true, 0.5);
        auto surfaces = snapshot->surfaces(p);
        benchmark::DoNotOptimize(surfaces);
        p.x = p.x > 900 ? 500 : p.x + 1;
    }
}
BENCHMARK(BM_UnchangedSnapshotPastItsAge)->Arg(0)->Arg(20)->Arg(100);

// A pointer note where the pointer rests and nothing changed on screen (every click's press and
// release): the request is answered by the stored snapshot, with `range` own windows ignored and
// two displays, as the tap passes them from the published geometry.
void BM_RequestWhereThePointerRests(benchmark::State& state) {
    auto clock = std::make_shared<platform::VirtualClock>();
    platform::installClock(clock);
    auto window = std::make_shared<std::vector<WindowRow>>(rows(20));
    InputWindowCache cache(InputWindowCache::Operations{
        .now = [] { return platform::clock().uptime(); },
        .read = [window](const InputWindowRead& input) -> std::optional<CachedInputWindows> {
            return CachedInputWindows::make(*window, input.displays, input.point);
        },
        .enqueue = [](std::function<void()> work) { work(); },
        .generation = []() -> std::optional<std::uint64_t> { return 7; },
    });
    const std::vector<platform::Rect> displays{{{0, 0}, {2560, 1440}}, {{2560, 0}, {1920, 1080}}};
    std::set<platform::WindowID> ignored;
    for (int i = 0; i < state.range(0); ++i) ignored.insert(static_cast<platform::WindowID>(500 + i));
    cache.requestRead({400, 300}, displays, ignored, true);
    for (auto _ : state) {
        cache.requestRead({400, 300}, displays, ignored, true);
        benchmark::ClobberMemory();
    }
    state.counters["reads"] = static_cast<double>(cache.readsStarted());
}
BENCHMARK(BM_RequestWhereThePointerRests)->Arg(0)->Arg(3);

// The same while a slow reader keeps its snapshot for long stretches and a new snapshot is
// published every millisecond (far more often than the tracker reads): the tap side shares no
// lock with either.
void BM_PointerQueryWhileOthersReadAndPublish(benchmark::State& state) {
    auto cache = makeCache(static_cast<int>(state.range(0)));
    std::atomic<bool> stop{false};
    std::thread slowReader([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            auto held = cache->cachedSnapshot(true, 0.5);
            for (int i = 0; held && i < 2000; ++i) benchmark::DoNotOptimize(held->surfaces({double(i % 900), 10}));
        }
    });
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            cache->requestRead({400, 300}, {{{0, 0}, {2560, 1440}}}, {}, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    platform::Point p{500, 400};
    for (auto _ : state) {
        auto snapshot = cache->cachedSnapshot(true, 0.5);
        if (snapshot) benchmark::DoNotOptimize(snapshot->surfaces(p));
        p.x = p.x > 900 ? 500 : p.x + 1;
    }
    stop = true;
    slowReader.join();
    writer.join();
}
BENCHMARK(BM_PointerQueryWhileOthersReadAndPublish)->Arg(40)->UseRealTime();

} // namespace
