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
