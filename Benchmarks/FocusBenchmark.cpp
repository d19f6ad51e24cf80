/*
 * Times two separate pieces of focus work: parsing a synthetic window list and testing a close
 * proof against the result, and recording activation latencies into one tracker kept for the whole
 * run.
 */
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace morvane;
using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

// Window numbers are unique, but owners repeat every 20 rows: row 5 is window 105 of process 1005,
// and with 200 rows that process also owns 125, 145 and so on up to 285.
std::vector<WindowRow> focusRows(int count) {
    std::vector<WindowRow> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({{Key::number, WindowRowValue::integer(100 + i)},
                       {Key::ownerPID, WindowRowValue::integer(1000 + i % 20)},
                       {Key::layer, WindowRowValue::integer(0)},
                       {Key::alpha, WindowRowValue::number(1.0)},
                       {Key::isOnscreen, WindowRowValue::boolean(true)},
                       {Key::bounds, WindowRowValue::bounds({{20.0 * i, 15.0 * i}, {800, 600}})}});
    }
    return out;
}

// One strict window-list reading and the close proof's test, as each focus-gate read makes them.
void BM_FocusSnapshotAndProof(benchmark::State& state) {
    const auto rows = std::optional(focusRows(static_cast<int>(state.range(0))));
    // Names row 5's owner and window, which both sizes contain, so the window the proof concerns
    // is still listed at each test.
    const auto proof = WindowFocusProof::closed(1005, {105}, false);
    for (auto _ : state) {
        const auto snapshot = WindowFocusSnapshot::parse(rows);
        benchmark::DoNotOptimize(proof.isSatisfied(snapshot));
    }
}
BENCHMARK(BM_FocusSnapshotAndProof)->Arg(20)->Arg(200);

void BM_ActivationLatencyRecord(benchmark::State& state) {
    ActivationLatencyTracker tracker(32, 64);
    int i = 0;
    // Alternates two bundle identifiers, starting with mail at i = 0.
    for (auto _ : state) tracker.record(i++ % 2 ? "com.example.browser" : "com.example.mail", 120, ActivationOutcomeKind::completedPrimary);
}
BENCHMARK(BM_ActivationLatencyRecord);

} // namespace
