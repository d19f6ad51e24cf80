#include "MorvaneCore/Windows/CachedInputWindows.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowLookupEnvironment.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/WindowServer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>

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

// The desktop's window server telling a generation of its windows, as the X server's does: it
// moves only with a change notice, and here nothing changes.
class StillWindowServer final : public platform::WindowServer {
public:
    explicit StillWindowServer(std::shared_ptr<platform::WindowServer> inner, bool tells) : inner_(std::move(inner)), tells_(tells) {}
    std::vector<platform::WindowRow> windowList(std::uint32_t options, platform::WindowID relativeTo) const override {
        return inner_->windowList(options, relativeTo);
    }
    int windowLevel(platform::WindowLevelKey key) const override { return inner_->windowLevel(key); }
    std::optional<platform::WindowID> windowAt(platform::Point point) const override { return inner_->windowAt(point); }
    platform::WindowID registerOwnWindow(const platform::OwnWindow& w) override { return inner_->registerOwnWindow(w); }
    bool updateOwnWindow(platform::WindowID id, const platform::OwnWindow& w) override { return inner_->updateOwnWindow(id, w); }
    bool unregisterOwnWindow(platform::WindowID id) override { return inner_->unregisterOwnWindow(id); }
    std::optional<platform::OwnWindow> ownWindow(platform::WindowID id) const override { return inner_->ownWindow(id); }
    std::optional<std::uint64_t> windowsGeneration() const override { return tells_ ? std::optional<std::uint64_t>(1) : std::nullopt; }
    platform::SpaceID activeSpace() const override { return inner_->activeSpace(); }
    std::vector<platform::SpaceID> spacesOfWindow(platform::WindowID id) const override { return inner_->spacesOfWindow(id); }

private:
    std::shared_ptr<platform::WindowServer> inner_;
    bool tells_;
};

// The close-tab routing's window lookup of one stroke (a new live environment, its hint at the
// pointer and its node reads' on-screen list) on a desktop of an editor and `range(0)` small
// windows. With `range(1)` = 1 the server tells of no change and the lookup takes the rows the
// input-window thread keeps (read once); with 0 it cannot tell, and every stroke reads and parses
// the whole list again (what every stroke did before the rows were shared).
void BM_CloseTabLookupPerStroke(benchmark::State& state) {
    platform::installClock(std::make_shared<platform::VirtualClock>());
    auto desktop = platform::VirtualDesktop::create(500);
    desktop->install();
    desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
    const auto editor = desktop->addApplication({.bundleIdentifier = "org.example.Editor", .name = "Editor"});
    const auto extra = desktop->addApplication({.bundleIdentifier = "org.example.Extra", .name = "Extra"});
    for (int i = 0; i < state.range(0); ++i)
        desktop->addWindow({.ownerPid = extra, .frame = {{1200.0 + (i % 10) * 100, 10.0 + (i / 10) * 40}, {80, 30}}});
    desktop->addWindow({.ownerPid = editor, .frame = {{100, 100}, {700, 500}}});
    auto services = desktop->services();
    services.windowServer = std::make_shared<StillWindowServer>(services.windowServer, state.range(1) == 1);
    platform::install(services);
    InputWindowCache::forgetKeptRows();
    platform::Point p{300, 300};
    for (auto _ : state) {
        const auto env = WindowLookupEnvironment::live({});
        auto hint = env.hint(p);
        benchmark::DoNotOptimize(hint);
        WindowLookupRowCache nodes({});
        auto windows = nodes.cachedOnScreenWindows();
        benchmark::DoNotOptimize(windows);
        p.x = p.x > 700 ? 300 : p.x + 1;
    }
    InputWindowCache::forgetKeptRows();
    platform::install({});
}
BENCHMARK(BM_CloseTabLookupPerStroke)->ArgsProduct({{0, 20, 100, 300}, {0, 1}});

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

// The release's check that the window under the stroke is still the one captured at its start,
// over a snapshot of `range(0)` small windows beside the one under the point: parsed once when
// the snapshot was made, only the rows under the point are looked at.
void BM_CapturedSurfaceStillCurrent(benchmark::State& state) {
    platform::installClock(std::make_shared<platform::VirtualClock>());
    auto desktop = platform::VirtualDesktop::create(500);
    desktop->install();
    desktop->addDisplay({.bounds = {{0, 0}, {2560, 1440}}});
    const auto editor = desktop->addApplication({.bundleIdentifier = "com.example.editor", .name = "Editor"});
    const auto helper = desktop->addApplication({.bundleIdentifier = "com.example.helper", .name = "Helper"});
    const auto window = desktop->addWindow({.ownerPid = editor, .frame = {{200, 150}, {700, 500}}});
    for (int i = 0; i < state.range(0); ++i)
        desktop->addWindow({.ownerPid = helper, .frame = {{930.0 + (i % 5) * 70, 10.0 + (i / 5) * 44}, {56, 20}}});
    const std::vector<platform::Rect> displays{{{0, 0}, {2560, 1440}}};
    const auto snapshot = CachedInputWindows::make(*PointerWindowIdentity::onScreenRows(), displays, {300, 350});
    for (auto _ : state) {
        benchmark::DoNotOptimize(snapshot.isTargetFamilyFront(snapshot, window, editor, {480, 350}, false, editor, 0));
    }
    platform::install({});
}
BENCHMARK(BM_CapturedSurfaceStillCurrent)->Arg(0)->Arg(20)->Arg(100);

// The rows under a point of a list of `range(0)` + 1 windows: read from the rows' keys each time
// (range(1) 0) or from the list parsed once (1).
void BM_InteractiveRowsAtPoint(benchmark::State& state) {
    std::vector<platform::WindowRow> rows;
    const auto row = [](std::uint32_t id, platform::Rect frame) {
        namespace Key = platform::WindowRowKey;
        using V = platform::WindowRowValue;
        return platform::WindowRow{{Key::number, V::integer(id)},   {Key::ownerPID, V::integer(700)}, {Key::layer, V::integer(0)},
                                   {Key::alpha, V::number(1.0)},    {Key::storeType, V::integer(1)}, {Key::ownerName, V::string("Helper")},
                                   {Key::bounds, V::bounds(frame)}, {Key::name, V::string("Extra")}};
    };
    rows.push_back(row(1, {{200, 150}, {700, 500}}));
    for (int i = 0; i < state.range(0); ++i) rows.push_back(row(2 + i, {{930.0 + (i % 5) * 70, 10.0 + (i / 5) * 44}, {56, 20}}));
    std::vector<ParsedWindowRow> parsed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (auto window = WindowServerWindow::fromRow(rows[i], {}, 0)) parsed.push_back({i, *window, WindowRowRead::layer(rows[i])});
    }
    const std::vector<platform::Rect> displays{{{0, 0}, {2560, 1440}}};
    const bool fromParsed = state.range(1) != 0;
    for (auto _ : state) {
        auto at = fromParsed ? PointerWindowIdentity::interactiveRows(rows, parsed, displays, {}, {}, std::nullopt, true, {480, 350})
                             : PointerWindowIdentity::interactiveRows(rows, displays, {}, {}, std::nullopt, true, {480, 350});
        benchmark::DoNotOptimize(at);
    }
}
BENCHMARK(BM_InteractiveRowsAtPoint)->Args({0, 0})->Args({0, 1})->Args({100, 0})->Args({100, 1});

// The two pop-up-menu questions of a trigger press (is a menu at the point, is any menu up) over
// a snapshot of `range(0)` + 1 windows and no menu, the common case that looks at every row: read
// from the rows' keys each time (range(1) 0) or from the layers and bounds `make` parsed (1).
void BM_PressPopUpMenuQueries(benchmark::State& state) {
    namespace Key = platform::WindowRowKey;
    using V = platform::WindowRowValue;
    const auto row = [](std::uint32_t id, platform::Rect frame) {
        return platform::WindowRow{{Key::number, V::integer(id)},   {Key::ownerPID, V::integer(700)}, {Key::layer, V::integer(0)},
                                   {Key::alpha, V::number(1.0)},    {Key::storeType, V::integer(1)}, {Key::ownerName, V::string("Helper")},
                                   {Key::bounds, V::bounds(frame)}, {Key::name, V::string("Extra")}};
    };
    std::vector<platform::WindowRow> rows{row(1, {{200, 150}, {700, 500}})};
    for (int i = 0; i < state.range(0); ++i) rows.push_back(row(2 + i, {{930.0 + (i % 5) * 70, 10.0 + (i / 5) * 44}, {56, 20}}));
    const auto snapshot = CachedInputWindows::make(rows, {{{0, 0}, {2560, 1440}}}, {480, 350});
    constexpr int level = 101;
    const platform::Point p{480, 350};
    const auto keyedActive = [&] {
        return std::any_of(snapshot.rows.begin(), snapshot.rows.end(), [](const platform::WindowRow& r) {
            auto layer = r.find(Key::layer);
            return layer != r.end() && layer->second.asNumber() == static_cast<double>(level);
        });
    };
    const auto keyedAt = [&] {
        for (const auto& r : snapshot.rows) {
            auto layer = r.find(Key::layer);
            auto bounds = r.find(Key::bounds);
            if (layer == r.end() || bounds == r.end() || layer->second.asNumber() != static_cast<double>(level)) continue;
            const auto frame = bounds->second.asRect();
            if (frame && frame->grown(4).contains(p)) return true;
        }
        return false;
    };
    const bool fromLayered = state.range(1) != 0;
    for (auto _ : state) {
        const bool at = fromLayered ? snapshot.rowAtLayerContains(level, p, 4) : keyedAt();
        const bool active = fromLayered ? snapshot.hasRowAtLayer(level) : keyedActive();
        benchmark::DoNotOptimize(at);
        benchmark::DoNotOptimize(active);
    }
}
BENCHMARK(BM_PressPopUpMenuQueries)->ArgsProduct({{0, 20, 100}, {0, 1}});

} // namespace
