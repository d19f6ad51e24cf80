// The presentation log every window of the running program shares, under the load of a long run:
// each cycle is a stroke with its trail updates, its completion, a toast and a switcher turn. It
// times one cycle and reports how much the heap grew between the end of a warm-up and the end of
// the run (heap_growth_kB), which stays near zero while the log keeps its bound.
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

using namespace morvane::app;
using namespace morvane;

namespace {

void cycle(AppWindows& windows, int i) {
    for (int step = 0; step < 12; ++step) windows.trail->update({}, "RDLU" + std::to_string(step), std::nullopt, {});
    windows.trail->complete("RDLU", std::nullopt, std::nullopt, true, false);
    windows.toast->showExecuting("Close Tab " + std::to_string(i));
    windows.toast->showCompleted("Close Tab");
    windows.switcher->presentFromGesture(WindowSwitcherScope::allWindows, {}, std::nullopt);
    windows.switcher->cancelSession();
}

void BM_PresentationLogLongRun(benchmark::State& state) {
    auto windows = AppWindows::recording();
    // As the running program keeps it.
    windows.log->setCapacity(256);
    int i = 0;
    for (; i < 5000; ++i) cycle(windows, i); // warm-up: the log is full from here on
    const auto before = mallinfo2().uordblks;
    for (auto _ : state) cycle(windows, i++);
    const auto after = mallinfo2().uordblks;
    state.counters["heap_growth_kB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024.0;
    state.counters["calls_kept"] = static_cast<double>(windows.log->calls().size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentationLogLongRun)->Iterations(200000);

} // namespace
