// Load and commit of the factory configuration through the configuration manager over the real
// SQLite store (WAL, synchronous=FULL, backup before each write), in a private temporary folder.
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace morvane;
namespace fs = std::filesystem;

fs::path benchmarkDirectory() {
    // The process id keeps runs going on at the same time apart; each benchmark then works in a
    // subfolder of its own and removes it at the end.
    const fs::path path = fs::temp_directory_path() / ("FenroConfigStoreBenchmark-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
}

// Starts from the live environment, then directs notifications to the benchmark's own center,
// makes the API key lookup answer with nothing and empties the credential and proxy members. The
// center is passed on by address, so callers declare it before the manager, which is then
// destroyed first.
ConfigurationStoreEnvironment quietEnvironment(platform::NotificationCenter& center) {
    auto environment = ConfigurationStoreEnvironment::live();
    environment.notifications = &center;
    environment.loadAPIKey = [] { return std::optional<std::string>(); };
    environment.credentials.reset();
    environment.saveProxyCredentials = {};
    environment.hydrateProxyURL = {};
    return environment;
}

void BM_StoreLoadFactoryConfiguration(benchmark::State& state) {
    const fs::path directory = benchmarkDirectory() / "store-load";
    fs::create_directories(directory);
    const SQLiteConfigStore store(directory / "settings.sqlite3");
    (void)store.save(AppConfig::makeFactoryDefault());
    for (auto _ : state) benchmark::DoNotOptimize(store.load());
    fs::remove_all(directory);
}
BENCHMARK(BM_StoreLoadFactoryConfiguration)->Unit(benchmark::kMicrosecond);

void BM_ManagerLoadFactoryConfiguration(benchmark::State& state) {
    platform::NotificationCenter center;
    const fs::path directory = benchmarkDirectory() / "manager-load";
    { ConfigManager warm({directory, true, quietEnvironment(center)}); }
    { ConfigManager migrated({directory, true, quietEnvironment(center)}); } // settles the one-time flags
    // The two managers above are gone before this one opens the same folder, so first-time setup
    // stays out of the timed loads.
    ConfigManager manager({directory, false, quietEnvironment(center)});
    for (auto _ : state) manager.load();
    fs::remove_all(directory);
}
BENCHMARK(BM_ManagerLoadFactoryConfiguration)->Unit(benchmark::kMicrosecond);

void BM_ManagerCommitFactoryConfiguration(benchmark::State& state) {
    platform::NotificationCenter center;
    const fs::path directory = benchmarkDirectory() / "manager-commit";
    ConfigManager manager({directory, true, quietEnvironment(center)});
    AppConfig current = manager.config();
    double width = 2;
    for (auto _ : state) {
        AppConfig next = current;
        // Goes 3, 4 and so on up to 10, then back to 2, so two commits in a row never carry the
        // same width.
        width = width >= 10 ? 2 : width + 1;
        next.general.trailWidth = width;
        const auto result = manager.commitConfiguration(next, current);
        // The saved configuration becomes the base of the next round, both as the start of next
        // and as the second argument of the commit. Any other outcome ends the run with an error.
        if (const auto* saved = result.as<ConfigurationStoreCommit::Saved>()) current = saved->config;
        else state.SkipWithError("commit failed");
    }
    fs::remove_all(directory);
}
BENCHMARK(BM_ManagerCommitFactoryConfiguration)->Unit(benchmark::kMillisecond);

void BM_ManagerFindRule(benchmark::State& state) {
    platform::NotificationCenter center;
    const fs::path directory = benchmarkDirectory() / "manager-find";
    ConfigManager manager({directory, true, quietEnvironment(center)});
    // Nothing in the loop changes the configuration, so each lookup asks the same question of the
    // same rules.
    for (auto _ : state) benchmark::DoNotOptimize(manager.findRule("LR", std::string_view("com.apple.Safari")));
    fs::remove_all(directory);
}
BENCHMARK(BM_ManagerFindRule)->Unit(benchmark::kMicrosecond);

} // namespace
