// What a plain click's hand-back asks again and again on the thread that hands it back: whether
// delivery still runs under the click's epoch, whether its request is still wanted, the loopback
// probes of its down and up, and the hold its release gets.
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/InputDeliveryController.hpp"
#include "MorvaneCore/Input/SyntheticMouseEventFactory.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using namespace morvane;

// Asked twice by every check of a click's request.
void BM_DeliveryEpochCheck(benchmark::State& state) {
    auto controller = InputDeliveryController::make();
    controller->start();
    const UUID epoch = *controller->activeEpoch();
    for (auto _ : state) benchmark::DoNotOptimize(controller->isCurrentEpoch(epoch));
    controller->stop();
}
BENCHMARK(BM_DeliveryEpochCheck);

// A request that stays valid, asked as the hand-back asks before it posts.
void BM_RequestCheckWhileValid(benchmark::State& state) {
    auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [] { return true; });
    for (auto _ : state) benchmark::DoNotOptimize(request->cancellationResult());
}
BENCHMARK(BM_RequestCheckWhileValid);

// A probe registered as the down goes out and noted as it comes back.
void BM_LoopbackProbeRoundTrip(benchmark::State& state) {
    double now = 0;
    auto tracker = ClickReplayLoopbackTracker::make({
        .now = [&now] { return now; },
        .schedule = [](double, std::function<void()>) { return platform::TimerHandle(); },
        .isListening = [] { return true; },
        .postEventAccessProvider = [] { return true; },
        .externalFilterOwnersProvider = [] { return std::vector<std::string>{}; },
        .onMissed = [](const ClickReplayLoopbackTracker::MissedReport&) {},
    });
    std::int64_t eventNumber = 0;
    for (auto _ : state) {
        now += 0.001;
        tracker->registerProbe(++eventNumber, 1, false);
        tracker->note(eventNumber, false);
    }
    benchmark::DoNotOptimize(tracker->pendingCount());
}
BENCHMARK(BM_LoopbackProbeRoundTrip);

// The hold of a right click over an application whose context menu opens at once.
void BM_ReleaseDelayOfAPlainRightClick(benchmark::State& state) {
    const std::optional<std::string> bundle = "org.example.TextEditor";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SyntheticMouseEventFactory::recommendedReleaseDelay(bundle, 1, false, false, TriggerButtonType::rightMouse));
    }
}
BENCHMARK(BM_ReleaseDelayOfAPlainRightClick);

} // namespace
