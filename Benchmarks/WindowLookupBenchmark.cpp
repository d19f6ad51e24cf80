#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;

// Forty windows of eight applications, a menu-bar strip and a pass-through strip on top: the
// window list a pointer resolution reads on a busy desktop. A clock that stands still keeps the
// row cache young for the whole run.
std::shared_ptr<platform::VirtualDesktop> fortyWindowDesktop() {
    platform::installClock(std::make_shared<platform::VirtualClock>());
    auto desktop = platform::VirtualDesktop::create(500);
    desktop->install();
    desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
    std::vector<platform::ProcessID> apps;
    for (int i = 0; i < 8; ++i)
        apps.push_back(desktop->addApplication({.bundleIdentifier = "com.example.app" + std::to_string(i), .name = "App"}));
    for (int i = 0; i < 38; ++i)
        desktop->addWindow({.ownerPid = apps[i % 8], .frame = {{30.0 * i, 20.0 * i}, {900, 700}}});
    desktop->addWindow({.ownerPid = apps[0], .frame = {{0, 0}, {2560, 24}}, .layer = 24});
    desktop->addWindow({.ownerPid = apps[1], .frame = {{1000, 0}, {300, 40}}, .layer = 3});
    return desktop;
}

// Every query reads the window list again, looks through at the point and parses the rows.
void BM_WindowUnderPointerUncached(benchmark::State& state) {
    const auto desktop = fortyWindowDesktop();
    platform::Point p{500, 400};
    for (auto _ : state) {
        auto window = WindowLookup::windowServerWindow(p, {});
        benchmark::DoNotOptimize(window);
        p.x = p.x > 900 ? 500 : p.x + 1;
    }
    platform::install({});
}
BENCHMARK(BM_WindowUnderPointerUncached);

// A burst of queries within 40 ms shares one parsed list.
void BM_WindowUnderPointerCached(benchmark::State& state) {
    const auto desktop = fortyWindowDesktop();
    WindowLookupRowCache cache({});
    platform::Point p{500, 400};
    for (auto _ : state) {
        std::optional<WindowServerWindow> hit;
        for (const auto& window : cache.cachedOnScreenWindows()) {
            if (window.frame.contains(p)) {
                hit = window;
                break;
            }
        }
        benchmark::DoNotOptimize(hit);
        p.x = p.x > 900 ? 500 : p.x + 1;
    }
    platform::install({});
}
BENCHMARK(BM_WindowUnderPointerCached);

// The look-through alone over the forty rows, no window-list read.
void BM_ResolveHitFortyRows(benchmark::State& state) {
    const auto desktop = fortyWindowDesktop();
    const auto rows = *PointerWindowIdentity::onScreenRows();
    const std::vector<platform::Rect> displays{{{0, 0}, {2560, 1440}}};
    platform::Point p{1100, 20};
    for (auto _ : state) {
        auto result = PointerWindowIdentity::resolveHit(rows, displays, {}, {}, p, [] { return std::nullopt; });
        benchmark::DoNotOptimize(result);
    }
    platform::install({});
}
BENCHMARK(BM_ResolveHitFortyRows);

} // namespace
