#pragma once

// The stroke and the rule set the stroke benchmarks share, so that the recogniser's own figure
// and the event tap's figure measure the same work.
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "Platform/Geometry.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenro_benchmarks {

// A quick two-leg stroke, right then down, 128 samples each about 3 points apart, with the
// jitter of a hand (a fixed pseudo-random sequence, so every run draws the same stroke).
inline std::vector<morvane::platform::Point> jitteredTwoLegStroke(morvane::platform::Point start = {400, 300}) {
    std::vector<morvane::platform::Point> points;
    points.reserve(256);
    std::uint32_t seed = 12345;
    const auto jitter = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5) * 1.6;
    };
    morvane::platform::Point p = start;
    for (std::size_t i = 0; i < 256; ++i) {
        const bool firstLeg = i < 128;
        p.x += firstLeg ? 3 + jitter() : jitter();
        p.y += firstLeg ? jitter() : 3 + jitter();
        points.push_back(p);
    }
    return points;
}

// Fifty rules as a user's global profile holds them: thirty in letters, twenty with arrows or
// diagonals, a few of them disabled.
inline std::vector<morvane::GestureRule> fiftyRules() {
    const char* patterns[] = {"U", "D", "L", "R", "UD", "DU", "LR", "RL", "UL", "UR", "DL", "LD", "LU", "RU", "URD",
                              "DLU", "LRL", "RLR", "UDU", "DUD", "LDR", "RDL", "RUR", "LUL", "URU", "RD", "RDLU", "LURD",
                              "ULDR", "CIRCLE", "↖", "↗", "↙", "↘", "↑↓", "←→", "↓→", "→↑", "↘L", "U↗", "↖R", "D↙",
                              "↗↘", "↙↖", "R↘", "↑←", "L↖D", "↘↗", "→↓←", "↖↘"};
    std::vector<morvane::GestureRule> rules;
    std::size_t index = 0;
    for (const char* pattern : patterns) {
        morvane::GestureRule rule;
        rule.name = pattern;
        rule.pattern = pattern;
        rule.gestureType = morvane::GestureType::mouseStroke(pattern);
        rule.isEnabled = index++ % 9 != 8;
        rules.push_back(rule);
    }
    return rules;
}

// Times `resolve(cardinal, eightWay)` on copies of the two recognisers made outside the timing:
// each resolution starts from recognisers that computed nothing of the stroke yet (a recogniser
// keeps its loop verdict until its next point), as at a release or the update after a new point.
template <class Resolve>
void timeResolutionsFromFreshRecognizers(benchmark::State& state, const morvane::GestureRecognizer& cardinal,
                                         const morvane::GestureRecognizer& eightWay, Resolve&& resolve) {
    for (auto _ : state) {
        state.PauseTiming();
        morvane::GestureRecognizer freshCardinal = cardinal;
        morvane::GestureRecognizer freshEightWay = eightWay;
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolve(freshCardinal, freshEightWay));
    }
}

} // namespace fenro_benchmarks
