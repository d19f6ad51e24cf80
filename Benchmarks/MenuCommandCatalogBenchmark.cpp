// The lookups of an application's menu command catalog: by shortcut (each press the keyboard
// learning records, on the tap's side through `firstMatch`) and by title (each click the element
// inspection reads), over a catalog of a large application's size. The argument is the number of
// commands.
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace morvane;

AppMenuCommandCatalog catalogOf(int size) {
    std::vector<AppMenuCommand> commands;
    commands.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const std::string title = "Command Number " + std::to_string(i) + "…";
        const CanonicalShortcutKey key(static_cast<std::uint16_t>(i % 50), static_cast<std::uint32_t>(1 + (i / 50) % 15));
        commands.push_back(AppMenuCommand::make("com.example.editor", "Editor", "1.0", {"Menu " + std::to_string(i % 9), title}, title, key,
                                                std::nullopt, i % 7 != 0, "us"));
    }
    // Two ordinary commands the semantic step finds under another wording.
    commands.push_back(AppMenuCommand::make("com.example.editor", "Editor", "1.0", {"View", "Reload This Page"}, "Reload This Page",
                                            CanonicalShortcutKey(15, 1), std::nullopt, true, "us"));
    commands.push_back(AppMenuCommand::make("com.example.editor", "Editor", "1.0", {"File", "Save"}, "Save", CanonicalShortcutKey(1, 1),
                                            std::nullopt, true, "us"));
    return AppMenuCommandCatalog::make("com.example.editor", "Editor", "1.0", "us", 0, std::move(commands));
}

void BM_MenuCatalogLookupByShortcut(benchmark::State& state) {
    const auto catalog = catalogOf(static_cast<int>(state.range(0)));
    const CanonicalShortcutKey key(7, 3);
    for (auto _ : state) benchmark::DoNotOptimize(catalog.lookupByShortcut(key));
}
BENCHMARK(BM_MenuCatalogLookupByShortcut)->Arg(60)->Arg(400);

void BM_MenuCatalogFirstMatch(benchmark::State& state) {
    const auto catalog = catalogOf(static_cast<int>(state.range(0)));
    const CanonicalShortcutKey key(7, 3);
    bool ambiguous = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog.firstMatch(key, ambiguous));
        benchmark::DoNotOptimize(ambiguous);
    }
}
BENCHMARK(BM_MenuCatalogFirstMatch)->Arg(60)->Arg(400);

// An exact title, as a button reads it: another case, without the ellipsis.
void BM_MenuCatalogLookupByExactTitle(benchmark::State& state) {
    const auto catalog = catalogOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalog.lookupByTitle("command number 17"));
}
BENCHMARK(BM_MenuCatalogLookupByExactTitle)->Arg(60)->Arg(400);

// The same command in another language ("刷新" for "Reload This Page").
void BM_MenuCatalogLookupBySemanticTitle(benchmark::State& state) {
    const auto catalog = catalogOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalog.lookupByTitle("刷新"));
}
BENCHMARK(BM_MenuCatalogLookupBySemanticTitle)->Arg(60)->Arg(400);

// No exact or semantic match: the closest title.
void BM_MenuCatalogLookupByFuzzyTitle(benchmark::State& state) {
    const auto catalog = catalogOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(catalog.lookupByTitle("Number 17 (3)"));
}
BENCHMARK(BM_MenuCatalogLookupByFuzzyTitle)->Arg(60)->Arg(400);

void BM_MenuCatalogMake(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(catalogOf(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_MenuCatalogMake)->Arg(400);

} // namespace
