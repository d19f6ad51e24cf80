#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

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
    GestureRecognizer cardinal(25, false, true);
    GestureRecognizer eightWay(25, true, true);
    cardinal.start(stroke[0]);
    eightWay.start(stroke[0]);
    for (std::size_t i = 1; i < stroke.size(); ++i) {
        cardinal.addPoint(stroke[i]);
        eightWay.addPoint(stroke[i]);
    }
    std::vector<morvane::GestureRule> rules;
    for (const char* pattern : {"U", "D", "L", "R", "UD", "DU", "UL", "UR", "LD", "LU", "RD", "↘L", "U↗", "RDLU", "CIRCLE", "DR", "LR", "RL", "URD", "DLU"}) {
        morvane::GestureRule rule;
        rule.pattern = pattern;
        rule.gestureType = morvane::GestureType::mouseStroke(pattern);
        rules.push_back(rule);
    }
    const auto mode = morvane::StrokeResolutionMode::runtimeExecution(rules);
    for (auto _ : state) {
        const auto analysis = morvane::StrokeTrajectoryResolver::analyze(cardinal, eightWay, mode);
        benchmark::DoNotOptimize(morvane::GesturePattern::matchedRule(analysis.pattern, analysis.isClosedLoop, rules));
    }
}
BENCHMARK(BM_ResolveFinishedStroke)->Unit(benchmark::kMicrosecond);

} // namespace
