// The identity rule on the paths a stroke and a pointer event take: a profile lookup and an
// exclusion lookup for the application under the pointer, with the names of forty applications'
// windows known.
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/ApplicationIdentifier.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace morvane;

void rememberForty() {
    platform::KnownApplicationNames::forgetAll();
    for (int i = 0; i < 40; ++i) {
        const std::string id = "org.example.App" + std::to_string(i);
        platform::KnownApplicationNames::remember(id, {id, "app" + std::to_string(i), "App" + std::to_string(i)});
    }
}

void BM_SameApplicationIdentifierThroughAWindowClass(benchmark::State& state) {
    rememberForty();
    for (auto _ : state) benchmark::DoNotOptimize(platform::sameApplicationIdentifier("org.example.App17", "APP17"));
}
BENCHMARK(BM_SameApplicationIdentifierThroughAWindowClass);

void BM_ProfileOfTheApplicationAmongTwelve(benchmark::State& state) {
    rememberForty();
    std::vector<AppProfile> profiles(12);
    profiles[0].bundleIdentifier = "*";
    for (int i = 1; i < 12; ++i) profiles[i].bundleIdentifier = "App" + std::to_string(i + 20);
    for (auto _ : state) benchmark::DoNotOptimize(AppProfile::indexMatching("org.example.App31", profiles, true));
}
BENCHMARK(BM_ProfileOfTheApplicationAmongTwelve);

void BM_ExclusionOfTheApplicationAmongEight(benchmark::State& state) {
    rememberForty();
    GeneralSettings general;
    for (int i = 0; i < 8; ++i) general.ignoredBundleIdentifiers.push_back("App" + std::to_string(i));
    for (auto _ : state) benchmark::DoNotOptimize(general.exclusionPolicy("org.example.App30", "App 30", "app30"));
}
BENCHMARK(BM_ExclusionOfTheApplicationAmongEight);

// The factory settings: nothing ignored, the built-in list of games, machines and CAD on; an
// editor that is none of them, asked about on every pointer note.
void BM_ExclusionOfAnApplicationOutsideTheBuiltInList(benchmark::State& state) {
    rememberForty();
    GeneralSettings general;
    general.enableBuiltInGameAndCADProtection = true;
    for (auto _ : state) benchmark::DoNotOptimize(general.exclusionPolicy("org.example.Editor", "Editor", "example-editor"));
}
BENCHMARK(BM_ExclusionOfAnApplicationOutsideTheBuiltInList);

// Whether the application under a press is a browser (its web canvases keep the right drag),
// asked at every press.
void BM_BrowserQuestionOfThePress(benchmark::State& state) {
    const std::optional<std::string> editor = "org.example.LongEditorIdentifier";
    for (auto _ : state) benchmark::DoNotOptimize(WebCanvasBypassCatalog::isBrowserBundle(editor));
}
BENCHMARK(BM_BrowserQuestionOfThePress);

} // namespace
