#include "StrokeBenchmarkFixtures.hpp"

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <optional>
#include <numbers>
#include <vector>

namespace {

// Every allocation of the process, so that a benchmark can say how many one operation makes.
std::atomic<std::size_t> allocationCount{0};

} // namespace

// Replacing the global allocation functions over malloc and free is sound; GCC cannot see that
// the two pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using morvane::GestureRecognizer;
using morvane::platform::Point;

// A wobbly stroke that turns every quarter: right, down, left, up, ... with small jitter, the way
// a hand draws. Samples are 3 points apart, as pointer events arrive during a quick drag.
std::vector<Point> handDrawnStroke(std::size_t count) {
    std::vector<Point> points;
    points.reserve(count);
    Point p{500, 500};
    for (std::size_t i = 0; i < count; ++i) {
        const double heading = static_cast<double>((i / 64) % 4) * std::numbers::pi / 2;
        const double wobble = 0.3 * std::sin(static_cast<double>(i) * 0.7);
        p.x += 3 * std::cos(heading + wobble);
        p.y += 3 * std::sin(heading + wobble);
        points.push_back(p);
    }
    return points;
}

// Cost of one pointer sample fed to the two recognisers of the mouse-gesture road.
void BM_AddSampleToBothRecognizers(benchmark::State& state) {
    const std::vector<Point> stroke = handDrawnStroke(4096);
    GestureRecognizer cardinal(25, false, true);
    GestureRecognizer eightWay(25, true, true);
    std::size_t i = 0;
    cardinal.start(stroke[0]);
    eightWay.start(stroke[0]);
    for (auto _ : state) {
        if (++i == stroke.size()) {
            i = 1;
            cardinal.start(stroke[0]);
            eightWay.start(stroke[0]);
        }
        benchmark::DoNotOptimize(cardinal.addPoint(stroke[i]).size());
        benchmark::DoNotOptimize(eightWay.addPoint(stroke[i]).size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AddSampleToBothRecognizers);

// Resolution of a finished 2,048-point stroke against a profile's worth of rules.
void BM_ResolveFinishedStroke(benchmark::State& state) {
    const std::vector<Point> stroke = handDrawnStroke(2048);
    const auto [cardinal, eightWay] = morvane::StrokeTrajectoryResolver::feedRecordedStroke(stroke, 25);
    std::vector<morvane::GestureRule> rules;
    for (const char* pattern : {"U", "D", "L", "R", "UD", "DU", "UL", "UR", "LD", "LU", "RD", "↘L", "U↗", "RDLU", "CIRCLE", "DR", "LR", "RL", "URD", "DLU"}) {
        morvane::GestureRule rule;
        rule.pattern = pattern;
        rule.gestureType = morvane::GestureType::mouseStroke(pattern);
        rules.push_back(rule);
    }
    const auto mode = morvane::StrokeResolutionMode::runtimeExecution(rules);
    fenro_benchmarks::timeResolutionsFromFreshRecognizers(state, cardinal, eightWay, [&](const GestureRecognizer& c, const GestureRecognizer& e) {
        const auto analysis = morvane::StrokeTrajectoryResolver::analyze(c, e, mode);
        return morvane::GesturePattern::matchedRule(analysis.pattern, analysis.isClosedLoop, rules);
    });
}
BENCHMARK(BM_ResolveFinishedStroke)->Unit(benchmark::kMicrosecond);

using fenro_benchmarks::fiftyRules;
using fenro_benchmarks::jitteredTwoLegStroke;

// What the event tap does when the trigger button comes up: resolve the finished stroke
// against the rules in force (their vocabulary built once, when the rules changed) and pick the
// rule it runs.
[[gnu::noinline]] std::optional<morvane::GestureRule> resolveFinishedStroke(const GestureRecognizer& cardinal,
                                                                            const GestureRecognizer& eightWay,
                                                                            const morvane::StrokeRuleVocabulary& rules) {
    const auto analysis =
        morvane::StrokeTrajectoryResolver::analyze(cardinal, eightWay, morvane::StrokeResolutionMode::runtimeExecution(rules));
    return morvane::GesturePattern::matchedRule(analysis.pattern, analysis.isClosedLoop, rules);
}

void BM_ResolveTwoLegStrokeAgainstFiftyRules(benchmark::State& state) {
    const std::vector<Point> stroke = jitteredTwoLegStroke();
    const auto [cardinal, eightWay] = morvane::StrokeTrajectoryResolver::feedRecordedStroke(stroke, 25);
    const morvane::StrokeRuleVocabulary rules(fiftyRules());
    if (const auto rule = resolveFinishedStroke(cardinal, eightWay, rules); !rule || rule->pattern != "RD") {
        state.SkipWithError("the stroke did not resolve to its RD rule");
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        // A recogniser keeps its loop verdict until its next point: every resolution starts
        // from recognisers that computed nothing yet, as at a release.
        state.PauseTiming();
        GestureRecognizer freshCardinal = cardinal;
        GestureRecognizer freshEightWay = eightWay;
        const std::size_t allocationsBefore = allocationCount.load();
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolveFinishedStroke(freshCardinal, freshEightWay, rules));
        allocations += allocationCount.load() - allocationsBefore;
    }
    // Only what the result needs may allocate (here nothing: its texts fit their strings' own buffers).
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ResolveTwoLegStrokeAgainstFiftyRules)->Unit(benchmark::kMicrosecond);

// What the live preview resolves while a straight stroke is drawn (the single-stroke reading,
// whose trimmed trunk ends near the newest point): a stroke of `points` points, 2 px apart,
// resolved as the tap does at an update, against a profile's rules.
void BM_ResolveStraightStrokeDuringTheDrag(benchmark::State& state) {
    std::vector<Point> stroke;
    for (std::int64_t i = 0; i < state.range(0); ++i) stroke.push_back({100.0 + 2.0 * static_cast<double>(i), 400.0 + 0.3 * std::sin(0.5 * static_cast<double>(i))});
    const auto [cardinal, eightWay] = morvane::StrokeTrajectoryResolver::feedRecordedStroke(stroke, 25);
    const morvane::StrokeRuleVocabulary rules(fiftyRules());
    if (const auto rule = resolveFinishedStroke(cardinal, eightWay, rules); !rule || rule->pattern != "R") {
        state.SkipWithError("the stroke did not resolve to its R rule");
    }
    fenro_benchmarks::timeResolutionsFromFreshRecognizers(
        state, cardinal, eightWay, [&](const GestureRecognizer& c, const GestureRecognizer& e) { return resolveFinishedStroke(c, e, rules); });
}
BENCHMARK(BM_ResolveStraightStrokeDuringTheDrag)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
