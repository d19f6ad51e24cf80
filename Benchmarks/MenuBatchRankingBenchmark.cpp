#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using morvane::AppMenuFullCatalog;
using morvane::AppMenuItemEntry;
using morvane::CanonicalShortcutKey;
using morvane::app::AppMenuBatchBindModel;
using morvane::app::PersonalBoostMap;

// A menu catalog at the reader's limit of 1,500 commands, half with a shortcut.
AppMenuFullCatalog largeCatalog() {
    std::vector<AppMenuItemEntry> entries;
    for (int i = 0; i < 1500; ++i) {
        std::optional<CanonicalShortcutKey> key;
        if (i % 2 == 0) key = CanonicalShortcutKey{std::uint16_t(i % 120), std::uint32_t(1 + i % 4)};
        const std::string title = "Command number " + std::to_string(i) + (i % 7 == 0 ? "…" : "");
        entries.push_back(AppMenuItemEntry::make("org.example.editor", "Editor", {"Menu " + std::to_string(i % 12), title}, title, key,
                                                 std::nullopt, i % 9 != 0));
    }
    return AppMenuFullCatalog::make("org.example.editor", "Editor", "1", 0, false, std::move(entries));
}

// What a finished catalog load costs the sheet on the main thread: rank every command with its
// personal boost and bound check, then pick the recommended ones.
void BM_MenuBatchRankAndRecommend(benchmark::State& state) {
    const auto catalog = largeCatalog();
    PersonalBoostMap boosts;
    for (int i = 0; i < 200; ++i) boosts[AppMenuBatchBindModel::titleBoostKey("command number " + std::to_string(i * 7))] = 25 + i;
    for (auto _ : state) {
        auto ranked = AppMenuBatchBindModel::rankCandidates(catalog, {}, boosts);
        benchmark::DoNotOptimize(AppMenuBatchBindModel::recommendedEntryIDs(ranked));
    }
}
BENCHMARK(BM_MenuBatchRankAndRecommend)->Unit(benchmark::kMicrosecond);

// One keystroke in the picker's or the sheet's search field over the same catalog.
void BM_MenuCatalogFilter(benchmark::State& state) {
    const auto catalog = largeCatalog();
    for (auto _ : state) benchmark::DoNotOptimize(catalog.filter("number 14", AppMenuFullCatalog::FilterScope::all));
}
BENCHMARK(BM_MenuCatalogFilter)->Unit(benchmark::kMicrosecond);

} // namespace
