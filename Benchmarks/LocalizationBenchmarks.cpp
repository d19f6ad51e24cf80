/*
 * Times a plain text lookup by key, a lookup that fills in two arguments, and the formatter called
 * directly on a given pattern.
 */
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/SafeLocalizedFormat.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace morvane;

// Texts are looked up whenever a view rebuilds or a HUD line changes.
void BM_L10nLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr("hud.unrecognized"));
}
BENCHMARK(BM_L10nLookup);

void BM_L10nFormattedLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(L10n::tr("hud.matched_format", "→↓", "Close Tab"));
}
BENCHMARK(BM_L10nFormattedLookup);

void BM_SafeFormatPositional(benchmark::State& state) {
    // Built before the loop, so the timing leaves out making the two strings. The pattern numbers
    // its places: 1 takes "LR", 2 takes "Back".
    const std::vector<LocalizedArgument> args{std::string("LR"), std::string("Back")};
    for (auto _ : state) benchmark::DoNotOptimize(SafeLocalizedFormat::format("Use gesture %1$@ for \"%2$@\" (100%%)", args));
}
BENCHMARK(BM_SafeFormatPositional);

} // namespace
