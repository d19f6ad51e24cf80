// One read of a sync folder where many machines' large copies wait to be settled: its time and
// the memory it holds at its peak.
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Host/Files.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <unistd.h>

using namespace morvane;

namespace {

namespace fs = std::filesystem;

// An envelope of about `bytes` bytes: many rules that type long texts.
std::string largeEnvelope(const std::string& device, double syncedAt, std::size_t bytes) {
    AppConfig config;
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    const std::string text(900, 'x');
    const std::size_t rules = bytes / 1100;
    for (std::size_t i = 0; i < rules; ++i) {
        const std::string pattern = "U" + std::string(1 + i % 6, i % 2 ? 'L' : 'R');
        global.rules.push_back(GestureRule::make(UUID::random(), "r" + std::to_string(i), pattern, GestureType::mouseStroke(pattern),
                                                 ActionModel::typeText(text + device), true, true));
    }
    config.profiles.push_back(std::move(global));
    return CloudSyncEnvelope{1, device, syncedAt, std::nullopt, config}.encode().value_or("");
}

// The largest resident size since the mark was cleared, in bytes.
std::int64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
    }
    return 0;
}
void clearPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_SettleFortyLargeCopies(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("fenro-sync-bench-" + std::to_string(::getpid()));
    const fs::path product = root / "Fenro";
    const double now = static_cast<double>(::time(nullptr));
    const std::string sample = largeEnvelope("machine", now - 1000, 7'900'000);
    state.counters["copy_bytes"] = static_cast<double>(sample.size());
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        fs::create_directories(product);
        (void)platform::Files::replaceAtomically(product / CloudConfigurationEnvironment::syncFileName,
                                                 largeEnvelope("base", now - 1000, 7'900'000), 0600);
        for (int i = 1; i < 40; ++i) {
            (void)platform::Files::replaceAtomically(product / ("fenro_config_sync.sync-conflict-" + std::to_string(i) + ".fenroconfig"),
                                                     largeEnvelope("machine" + std::to_string(i), now - 1000 + i, 7'900'000), 0600);
        }
        const auto env = CloudConfigurationEnvironment::live([root] { return std::optional<fs::path>(root); });
        clearPeakResident();
        const std::int64_t before = peakResidentBytes();
        state.ResumeTiming();
        auto outcome = env.readCoordinatedWithConflicts();
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        peak = std::max(peak, peakResidentBytes() - before);
        if (!outcome || outcome->losingVersions.size() != 39) state.SkipWithError("the read did not settle the copies");
        state.ResumeTiming();
    }
    state.counters["peak_extra_resident_MB"] = static_cast<double>(peak) / 1e6;
    fs::remove_all(root);
}
BENCHMARK(BM_SettleFortyLargeCopies)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A large copy the syncing program brings back once more: with `repeats` identical backups of it
// already in the backups folder (left by reads that kept it each time), the read collapses them to
// one and writes nothing; with one, it finds it by size and digest.
void BM_ALargeCopyComesBackToItsBackups(benchmark::State& state) {
    const auto repeats = static_cast<int>(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("fenro-sync-bench-back-" + std::to_string(::getpid()));
    const fs::path product = root / "Fenro";
    const double now = static_cast<double>(::time(nullptr));
    const std::string losing = largeEnvelope("laptop", now - 2000, 7'900'000);
    const std::string current = largeEnvelope("base", now - 1000, 7'900'000);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        fs::create_directories(product / CloudConfigurationEnvironment::backupsFolderName);
        // Written first: these large envelopes do not pass the checks, so the file times decide.
        (void)platform::Files::replaceAtomically(product / "fenro_config_sync.sync-conflict-laptop.fenroconfig", losing, 0600);
        (void)platform::Files::replaceAtomically(product / CloudConfigurationEnvironment::syncFileName, current, 0600);
        for (int i = 0; i < repeats; ++i) {
            (void)platform::Files::replaceAtomically(product / CloudConfigurationEnvironment::backupsFolderName /
                                                         ("fenro_config_conflict_" + std::to_string(1'700'000'000'000 + i * 1000) + "_1_conflict-0.fenroconfig"),
                                                     losing, 0600);
        }
        const auto env = CloudConfigurationEnvironment::live([root] { return std::optional<fs::path>(root); });
        state.ResumeTiming();
        auto outcome = env.readCoordinatedWithConflicts();
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        const bool keptOnce = outcome && outcome->backupURLs.empty() && outcome->backups && outcome->backups->bytes == losing.size();
        if (!keptOnce) {
            state.SkipWithError("the read did not keep the copy once");
            break;
        }
        state.ResumeTiming();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ALargeCopyComesBackToItsBackups)->Arg(1)->Arg(40)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// What one large copy costs to read as a configuration, against reading only its envelope.
void BM_DecodeOneLargeCopy(benchmark::State& state) {
    const std::string sample = largeEnvelope("machine", 1'800'000'000, 7'900'000);
    for (auto _ : state) {
        auto decoded = decodeCloudPayload(sample);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_DecodeOneLargeCopy)->Unit(benchmark::kMillisecond);

void BM_ParseOneLargeCopy(benchmark::State& state) {
    const std::string sample = largeEnvelope("machine", 1'800'000'000, 7'900'000);
    for (auto _ : state) {
        auto json = nlohmann::json::parse(sample, nullptr, false);
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_ParseOneLargeCopy)->Unit(benchmark::kMillisecond);

} // namespace
