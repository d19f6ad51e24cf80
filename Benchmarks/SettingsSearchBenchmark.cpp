#include "MorvaneApp/AppState/Settings/SettingsSearchIndex.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using morvane::app::SettingsSearchIndex;

// The settings search runs on every edit of the search field: fold the query once, score every
// record. The query texts cover the ASCII word-start rule, a Chinese query segmented into words
// and a Traditional one that also takes the Simplified variant.
void BM_SettingsSearch(benchmark::State& state, const char* query) {
    const SettingsSearchIndex index;
    for (auto _ : state) benchmark::DoNotOptimize(index.search(query, true));
}
BENCHMARK_CAPTURE(BM_SettingsSearch, ascii_word, "scroll");
BENCHMARK_CAPTURE(BM_SettingsSearch, ascii_two_words, "wheel smooth");
BENCHMARK_CAPTURE(BM_SettingsSearch, simplified, "滚动方向");
BENCHMARK_CAPTURE(BM_SettingsSearch, traditional, "鼠標滾輪反向");

// A pasted text at the length limit.
void BM_SettingsSearchLongPaste(benchmark::State& state) {
    const SettingsSearchIndex index;
    std::string query;
    while (query.size() + 7 <= SettingsSearchIndex::maximumQueryBytes) query += "scroll ";
    for (auto _ : state) benchmark::DoNotOptimize(index.search(query, true));
}
BENCHMARK(BM_SettingsSearchLongPaste);

// Built on the first search and again on every language change.
void BM_SettingsSearchIndexBuild(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SettingsSearchIndex());
}
BENCHMARK(BM_SettingsSearchIndexBuild)->Unit(benchmark::kMillisecond);

} // namespace
