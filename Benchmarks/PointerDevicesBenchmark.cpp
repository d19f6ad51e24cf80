#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Evdev/MultitouchContactTracker.hpp"
#include "Platform/Host/StrictPeriodicTimer.hpp"
#include "Platform/X11/X11PointerDevices.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace morvane;
namespace F = platform::EventField;

platform::InputEvent oneNotch() {
    platform::InputEvent e;
    e.type = platform::InputEventType::scrollWheel;
    e.location = {400, 300};
    e.setIntegerField(F::scrollWheelEventDeltaAxis1, 1);
    e.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis1, 1.0);
    e.setIntegerField(F::scrollWheelEventPointDeltaAxis1, 10);
    return e;
}

// The tap thread's share of a wheel notch: the event becomes an impulse and is swallowed.
void BM_WheelNotchOnTheTapThread(benchmark::State& state) {
    auto enhancer = MouseScrollEnhancer::make();
    enhancer->setSyntheticEventPoster([](const platform::InputEvent&) {});
    GeneralSettings settings;
    const auto notch = oneNotch();
    for (auto _ : state) {
        benchmark::DoNotOptimize(enhancer->handleScrollWheel(notch, settings, false, false));
        state.PauseTiming();
        enhancer->stopInterpolation();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WheelNotchOnTheTapThread);

// A whole notch through to its tagged pixel events: the impulse and every frame it takes (24),
// stepped back to back; reported per notch.
void BM_WheelNotchToItsPixelEvents(benchmark::State& state) {
    auto enhancer = MouseScrollEnhancer::make();
    std::size_t events = 0;
    double now = 10.0;
    enhancer->setSyntheticEventPoster([&](const platform::InputEvent&) { ++events; });
    for (auto _ : state) {
        // A second apart: no spin boost.
        now += 1.0;
        enhancer->enqueueSmoothImpulse(1, 0, 1.0, 0, platform::Point{400, 300}, now, false);
        while (enhancer->stepInterpolationFrame()) {
        }
    }
    state.counters["events_per_notch"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WheelNotchToItsPixelEvents);

// How late the 120 Hz interpolation timer (its own thread, absolute deadlines) fires on this machine, over 2 s: median and worst
// lateness against the ideal schedule, in microseconds.
void BM_InterpolationTimerJitter(benchmark::State& state) {
    for (auto _ : state) {
        platform::StrictPeriodicTimer timer("bench.interpolator");
        std::vector<double> ticks;
        ticks.reserve(300);
        std::atomic<bool> done{false};
        const double period = MouseScrollEnhancer::frameIntervalSeconds;
        const double start = platform::clock().uptime();
        const auto token = timer.arm(period, [&] {
            if (ticks.size() < 241) ticks.push_back(platform::clock().uptime());
            else done = true;
        });
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        timer.cancel(token);
        std::vector<double> lateness;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            lateness.push_back((ticks[i] - (start + period * static_cast<double>(i))) * 1e6);
        }
        // Lateness relative to the previous tick, so that one late tick does not shift the rest.
        std::vector<double> intervals;
        for (std::size_t i = 1; i < ticks.size(); ++i) intervals.push_back((ticks[i] - ticks[i - 1] - period) * 1e6);
        std::sort(intervals.begin(), intervals.end());
        std::sort(lateness.begin(), lateness.end());
        state.counters["median_late_us"] = lateness[lateness.size() / 2];
        state.counters["worst_late_us"] = lateness.back();
        state.counters["median_interval_error_us"] = intervals[intervals.size() / 2];
        state.counters["worst_interval_error_us"] = std::max(std::abs(intervals.front()), std::abs(intervals.back()));
    }
}
BENCHMARK(BM_InterpolationTimerJitter)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// ---- X11 pointing devices and touchpad contacts ---------------------------------------------------

namespace {

using morvane::platform::x11::XInputDevice;
using morvane::platform::x11::XInputProperty;

// Eight slave pointers, none with a kernel node: the sender map is all the lookup reads.
class BenchXInput final : public morvane::platform::x11::XInputDeviceSource {
public:
    std::vector<XInputDevice> devices() override {
        std::vector<XInputDevice> list;
        for (std::uint16_t id = 6; id < 14; ++id) list.push_back({id, "Mouse " + std::to_string(id), XInputDevice::Use::slavePointer});
        return list;
    }
    std::optional<XInputProperty> property(std::uint16_t, const std::string&) override { return std::nullopt; }
    bool setProperty(std::uint16_t, const std::string&, const XInputProperty&) override { return false; }
    void setHierarchyHandler(std::function<void()>) override {}
};

// The tap thread's question for every mouse-moved and scroll event: which device sent it.
void BM_X11SenderToRegistryID(benchmark::State& state) {
    auto devices = morvane::platform::x11::X11PointerDevices::make(std::make_shared<BenchXInput>(), nullptr);
    devices->drainRefresh();
    std::uint64_t sender = 6;
    for (auto _ : state) {
        benchmark::DoNotOptimize(devices->registryIDOfSender(sender));
        sender = sender == 13 ? 6 : sender + 1;
    }
}
BENCHMARK(BM_X11SenderToRegistryID);

// One report of three moving fingers (slot, x and y each, then the report) into its frame, as
// the contact reader does about a hundred times a second.
void BM_ThreeFingerReportToContactFrame(benchmark::State& state) {
    morvane::platform::MultitouchContactTracker tracker({.minX = 0, .maxX = 1000, .minY = 0, .maxY = 600, .slots = 5});
    std::vector<input_event> report;
    const auto add = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
        input_event e{};
        e.type = type;
        e.code = code;
        e.value = value;
        report.push_back(e);
    };
    for (int f = 0; f < 3; ++f) {
        add(EV_ABS, ABS_MT_SLOT, f);
        add(EV_ABS, ABS_MT_TRACKING_ID, 10 + f);
    }
    for (const auto& e : report) (void)tracker.feed(e);
    report.clear();
    for (int f = 0; f < 3; ++f) {
        add(EV_ABS, ABS_MT_SLOT, f);
        add(EV_ABS, ABS_MT_POSITION_X, 100 + 60 * f);
        add(EV_ABS, ABS_MT_POSITION_Y, 300);
    }
    add(EV_SYN, SYN_REPORT, 0);
    for (auto _ : state) {
        for (const auto& e : report) benchmark::DoNotOptimize(tracker.feed(e));
    }
}
BENCHMARK(BM_ThreeFingerReportToContactFrame);

} // namespace
