/*
 * Times the factory configuration being built, written as text and read back, then rule lookups in
 * it, with no store involved. Decoding reuses one text encoded on first use, and encoding and
 * lookup prepare their configuration before the loop, so that preparation stays out of their
 * figures.
 */
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"

#include <benchmark/benchmark.h>

using namespace morvane;

namespace {

const std::string& factoryText() {
    static const std::string text = *AppConfig::makeFactoryDefault().encodeText();
    return text;
}

void BM_DecodeFactoryConfiguration(benchmark::State& state) {
    const std::string& text = factoryText();
    for (auto _ : state) {
        auto config = AppConfig::decodeText(text);
        benchmark::DoNotOptimize(config);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeFactoryConfiguration);

void BM_EncodeFactoryConfiguration(benchmark::State& state) {
    const AppConfig config = AppConfig::makeFactoryDefault();
    for (auto _ : state) {
        auto text = config.encodeText();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeFactoryConfiguration);

void BM_MakeFactoryDefault(benchmark::State& state) {
    for (auto _ : state) {
        // Constructed and destroyed inside the loop, so the time includes tearing the
        // configuration down.
        AppConfig config = AppConfig::makeFactoryDefault();
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_MakeFactoryDefault);

// The event-tap thread's question when a stroke ends: an application rule, a global rule and a miss.
void BM_FindRule(benchmark::State& state) {
    const AppConfig config = AppConfig::makeFactoryDefault();
    const AIConfig ai;
    const char* patterns[] = {"L", "DLD", "URDL"};
    // The benchmark argument is an index into patterns, so registered values must stay within 0 to
    // 2; Arg(1), for example, looks up DLD.
    const char* pattern = patterns[state.range(0)];
    for (auto _ : state) {
        auto rule = GestureRuleResolver::findRule(pattern, "com.google.Chrome", config.profiles, &ai);
        benchmark::DoNotOptimize(rule);
    }
}
BENCHMARK(BM_FindRule)->Arg(0)->Arg(1)->Arg(2);

} // namespace
