// What one pointer step on a drawing canvas costs the main thread: the editor's pads and the
// stroke studio recognise the whole stroke again at every step (both recognisers restarted), so
// the figure is per update at the end of a 256-sample stroke, the longest it gets in practice.
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"
#include "MorvaneApp/AppState/Editor/StrokeStudioEvaluation.hpp"
#include "StrokeBenchmarkFixtures.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;

void BM_EditorCanvasUpdate(benchmark::State& state) {
    const auto stroke = fenro_benchmarks::jitteredTwoLegStroke();
    const auto rules = fenro_benchmarks::fiftyRules();
    for (auto _ : state) benchmark::DoNotOptimize(app::StrokeEntry::recognizeRecordingStroke(stroke, rules));
}
BENCHMARK(BM_EditorCanvasUpdate);

void BM_StudioCanvasUpdate(benchmark::State& state) {
    const auto stroke = fenro_benchmarks::jitteredTwoLegStroke();
    AppConfig config;
    config.profiles = {AppProfile{UUID::random(), "Global", "*", fenro_benchmarks::fiftyRules(), true}};
    for (auto _ : state) benchmark::DoNotOptimize(app::StrokeStudioEvaluation::evaluate(stroke, config));
}
BENCHMARK(BM_StudioCanvasUpdate);

void BM_FittedDisplayPoints(benchmark::State& state) {
    const auto stroke = fenro_benchmarks::jitteredTwoLegStroke({-20, 10});
    const platform::Rect pad{{0, 0}, {516, 130}};
    for (auto _ : state) benchmark::DoNotOptimize(app::StrokePreview::fittedDisplayPoints(stroke, pad));
}
BENCHMARK(BM_FittedDisplayPoints);

} // namespace
