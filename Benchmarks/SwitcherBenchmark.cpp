// The window switcher's hot paths: collecting the catalog of 40 windows on Xvfb with openbox (the
// window list, the desktops and every application's accessibility windows), and ranking a typed
// query over 200 rows (titles distilled, transliterations cached as in a session).
#include "MorvaneCore/Switcher/WindowCatalogCollector.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace morvane;

std::vector<WindowSwitcherItem> rankingItems() {
    const std::vector<std::pair<std::string, std::string>> apps{
        {"Visual Studio Code", "com.microsoft.VSCode"}, {"Google Chrome", "com.google.Chrome"}, {"Terminal", "org.example.terminal"},
        {"\u5fae\u4fe1", "org.example.chat"}, {"\u30e1\u30e2", "org.example.memo"}, {"Mail", "org.example.mail"},
        {"Files", "org.example.files"}, {"Music", "org.example.music"}, {"Notes", "org.example.notes"}, {"Calendar", "org.example.calendar"}};
    const std::vector<std::string> titles{"main.cpp \u2014 fenro \u2014 Visual Studio Code", "Pull requests \u00b7 owner/repo - GitHub - Google Chrome",
                                          "~/src/fenro: build", "\u804a\u5929\u8bb0\u5f55", "\u304b\u3044\u304e\u306e\u30e1\u30e2",
                                          "Inbox (42)", "Downloads", "Playlist", "Shopping list", "December"};
    std::vector<WindowSwitcherItem> items;
    for (int i = 0; i < 200; ++i) {
        const auto& [name, bundle] = apps[i % apps.size()];
        items.push_back({.windowID = static_cast<platform::WindowID>(1000 + i), .pid = 100 + i % 10, .bundleIdentifier = bundle,
                         .appName = name, .title = titles[i % titles.size()] + " " + std::to_string(i)});
    }
    return items;
}

void BM_SwitcherRankQueryOver200Items(benchmark::State& state) {
    const auto items = rankingItems();
    (void)WindowSwitcherIntelligence::filterAndRank(items, std::nullopt, "ma"); // a session's first keystroke fills the cache
    for (auto _ : state) {
        auto ranked = WindowSwitcherIntelligence::filterAndRank(items, std::nullopt, "ma");
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_SwitcherRankQueryOver200Items)->Unit(benchmark::kMicrosecond);

void BM_SwitcherCatalogOf40WindowsOnXvfb(benchmark::State& state) {
    auto session = testing::X11TestSession::start();
    if (!session) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // On X11 an application is a process: 40 fixture processes of 10 window classes.
    for (int i = 0; i < 40; ++i) {
        session->launchClient("App" + std::to_string(i % 10), 20 + (i % 8) * 140, 20 + (i / 8) * 140, 200, 120, "Window " + std::to_string(i));
    }
    auto services = platform::x11::openX11Desktop(session->display());
    if (!services) {
        state.SkipWithError("no X11 desktop");
        return;
    }
    platform::install(*services);
    // The benchmark is a self-check host: the platform is asked without that rule.
    auto env = WindowCatalogEnvironment::overPlatform();
    auto tracker = WindowMRUTracker::make(services->workspace->currentProcessID());
    // The parts, once each: the window list with the desktops, the applications, one
    // application's accessibility windows.
    const auto ms = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    state.counters["serverWindows_ms"] = ms([&] { benchmark::DoNotOptimize(env.serverWindows()); });
    state.counters["runningApps_ms"] = ms([&] { benchmark::DoNotOptimize(env.runningApps()); });
    const auto somePID = env.serverWindows().front().ownerPID;
    state.counters["oneAppQuery_ms"] = ms([&] { benchmark::DoNotOptimize(env.axQuery(somePID, 0.1)); });
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto result = WindowCatalogCollector::collect({}, WindowSwitcherScope::allWindows, std::nullopt, *tracker, env, 0.1, 0.18);
        listed = result.items.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["windows"] = static_cast<double>(listed);
    platform::install({});
}
BENCHMARK(BM_SwitcherCatalogOf40WindowsOnXvfb)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
