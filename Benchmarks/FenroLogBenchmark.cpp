// Cost of one log line for a caller on a worker thread (as the event-tap thread is) with file
// writing on, and proof that the caller never waits for the disk: the same lines cost the same
// while the file queue is held up, as by a stalled disk.
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLogState.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using morvane::FenroLog;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 512;

// The benchmark is not a test process, so the logger writes below $XDG_DATA_HOME: point that at a
// scratch folder before the logger first looks, to keep the user's real logs clean.
const bool scratchDataHome = [] {
    auto folder = std::filesystem::temp_directory_path() / fmt::format("fenro-bench-{}", ::getpid());
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return true;
}();

struct BatchTiming {
    double meanSeconds = 0;
    double maxSeconds = 0;
};

// Writes one batch of lines from a fresh worker thread, timing each call.
BatchTiming writeBatchOnWorker() {
    BatchTiming timing;
    std::thread worker([&] {
        double total = 0;
        for (int i = 0; i < kBatch; ++i) {
            auto start = Clock::now();
            FenroLog::info("EventTap", "事件回调 耗时 elapsed_ms=0.42 type=leftMouseDragged x=812 y=433");
            double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            total += seconds;
            timing.maxSeconds = std::max(timing.maxSeconds, seconds);
        }
        timing.meanSeconds = total / kBatch;
    });
    worker.join();
    return timing;
}

void prepare() {
    benchmark::DoNotOptimize(scratchDataHome);
    FenroLog::setMinimumFileLevel(FenroLog::Level::info);
    FenroLog::info("Benchmark", "warm-up"); // creates the logger, opens the file
    FenroLog::flush();
}

void report(benchmark::State& state, double worstSeconds) {
    state.counters["worst_call_us"] = benchmark::Counter(worstSeconds * 1e6);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One line from a worker thread with file writing on; the time is per line.
void BM_FenroLogWriteFromWorkerThread(benchmark::State& state) {
    prepare();
    double worst = 0;
    for (auto _ : state) {
        auto timing = writeBatchOnWorker();
        worst = std::max(worst, timing.maxSeconds);
        state.SetIterationTime(timing.meanSeconds);
        state.PauseTiming();
        FenroLog::flush(); // keep the queue short between batches
        state.ResumeTiming();
    }
    report(state, worst);
}
BENCHMARK(BM_FenroLogWriteFromWorkerThread)->UseManualTime()->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

// The same while the file queue cannot write at all: if a caller waited for the disk, each batch
// would hang here until the queue is released.
void BM_FenroLogWriteWhileTheDiskIsStalled(benchmark::State& state) {
    prepare();
    auto& queue = morvane::fenroLogState().fileQueue;
    double worst = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        queue.async([&] {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        });
        auto timing = writeBatchOnWorker();
        worst = std::max(worst, timing.maxSeconds);
        state.SetIterationTime(timing.meanSeconds);
        state.PauseTiming();
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        FenroLog::flush();
        state.ResumeTiming();
    }
    report(state, worst);
}
BENCHMARK(BM_FenroLogWriteWhileTheDiskIsStalled)->UseManualTime()->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true);

// One debug line as a plain click writes several, on the calling thread: below the file's level it
// goes to the flight recorder alone, so this is the whole cost a caller pays. The ring is full, as
// it is a minute into a session.
void BM_FenroLogDebugLineOfAClick(benchmark::State& state) {
    prepare();
    for (int i = 0; i < FenroLog::flightRecorderCapacity; ++i) FenroLog::debug("Benchmark", "filling the ring");
    for (auto _ : state) {
        FenroLog::debug("ClickReplay",
                        "posted synthetic down button=1 eventNumber=1042 point=(812.0, 433.0) delay=0.012 coResidentFilter=false");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_FenroLogDebugLineOfAClick)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
