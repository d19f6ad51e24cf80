// What recording costs the thread that records: one gesture use handed to the usage store (the
// application state's call at the end of a stroke), and one observed shortcut press through the
// tap thread's learning filter into the learning store's batch. The writes happen on the stores'
// own queues; the figures are the calling thread's.
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTracker.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/Clock.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace morvane;
namespace fs = std::filesystem;

fs::path benchmarkDatabase(const char* label) {
    const fs::path path = fs::temp_directory_path() / ("FenroLearningBenchmark-" + std::to_string(::getpid())) / label;
    fs::create_directories(path);
    return path / "settings.sqlite3";
}

void BM_RecordGestureUse(benchmark::State& state) {
    const fs::path database = benchmarkDatabase("usage");
    {
        GestureUsageStore store(database);
        const UUID rule = UUID::random();
        const double now = platform::clock().wall();
        store.summaries({rule}, 1, now); // loaded before timing
        for (auto _ : state) store.recordSuccess(rule, false, 0.35, now);
        store.flush(); // after the timed loop: the writes are not the caller's
    }
    fs::remove_all(database.parent_path().parent_path());
}
BENCHMARK(BM_RecordGestureUse);

void BM_ObserveShortcutPress(benchmark::State& state) {
    const fs::path database = benchmarkDatabase("learning");
    {
        AppConfig config;
        config.general.enableKeyboardShortcutLearning = true;
        RuntimePrivacy gate(config, [](std::function<void()>) {});
        ShortcutLearningStore store(database);
        // A catalog of an ordinary size: sixty shortcut-bearing commands.
        std::vector<AppMenuCommand> commands;
        for (std::uint16_t key = 0; key < 60; ++key) {
            commands.push_back(AppMenuCommand::make("com.example.editor", "Editor", "", {"Menu", "Item " + std::to_string(key)},
                                                    "Item " + std::to_string(key), {key, 1}, std::nullopt, true, "unknown"));
        }
        AppMenuShortcutHelper::Environment environment;
        environment.catalogFetcher = [&](platform::ProcessID, const std::string&, const std::string&, const std::string&,
                                         const std::string&) { return commands; };
        environment.ignoredAppChecker = [](auto, auto, auto) { return false; };
        environment.resolveHost = [](platform::ProcessID pid, const std::optional<std::string>&) { return pid; };
        const auto menusHelper = AppMenuShortcutHelper::create(std::move(environment));
        AppMenuShortcutHelper& menus = *menusHelper;
        menus.prefetchCatalogAsync(77, "com.example.editor", "Editor", "");
        menus.drain();
        ShortcutLearningTracker tracker(store, menus, gate, "com.morvane.fenro");
        ObservedShortcutEvent event;
        event.keyCode = 1;
        event.modifierMask = 1;
        event.appBundleId = "com.example.editor";
        event.appName = "Editor";
        event.pid = 77;
        event.timestamp = platform::clock().wall();
        const double now = platform::clock().wall();
        for (auto _ : state) benchmark::DoNotOptimize(tracker.observe(event, config.general, now));
        store.flush(event.timestamp);
    }
    fs::remove_all(database.parent_path().parent_path());
}
BENCHMARK(BM_ObserveShortcutPress);

} // namespace
