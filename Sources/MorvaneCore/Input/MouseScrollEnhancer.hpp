#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/InputEvent.hpp"
#include "Platform/InputEvents.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// Turns the notches of a plain mouse wheel into a stream of small pixel scroll events, 120 a
// second, that first accelerate and then decay like a flick; fast spinning earns a boost. Also
// inverts mouse-wheel direction on request. Trackpad and momentum scrolling, continuous scrolling
// that is not an external mouse's, and our own events pass untouched.
class MouseScrollEnhancer : public std::enable_shared_from_this<MouseScrollEnhancer> {
public:
    static constexpr double frameIntervalSeconds = 1.0 / 120.0;
    static constexpr double basePixelsPerNotch = platform::pixelsPerWheelNotch;
    static constexpr double attackTransferFactor = 0.32;
    static constexpr double frameDecayFactor = 0.15;
    static constexpr double minimumStepPixels = 0.48;
    static constexpr double stopThresholdPixels = 0.45;
    static constexpr double maxSpinBoost = 2.4;
    static constexpr double spinWindowDuration = 0.18;
    static constexpr double spinBoostRateThreshold = 9;
    static constexpr double spinBoostRateCeiling = 36;
    static constexpr double maxRemainingPixels = 2200;

    using EventPoster = std::function<void(const platform::InputEvent&)>;

    static MouseScrollEnhancer& shared();
    static std::shared_ptr<MouseScrollEnhancer> make();

    // The event to pass on, or nothing when it was swallowed. Called on the event-tap thread.
    std::optional<platform::InputEvent> handleScrollWheel(const platform::InputEvent& event, const GeneralSettings& general,
                                                          bool ignoreInvert, bool ignoreSmooth);
    std::optional<platform::InputEvent> handleScrollWheel(const platform::InputEvent& event, const GeneralSettings& general,
                                                          bool isIgnoredApp) {
        return handleScrollWheel(event, general, isIgnoredApp, isIgnoredApp);
    }
    void stopInterpolation();
    bool isInterpolating() const;

    static bool isDiscreteMouseWheelEvent(const platform::InputEvent& event);
    static bool classifyExternalWheelSource(bool isContinuous, std::int64_t scrollPhase, std::int64_t momentumPhase,
                                            bool isVerifiedHIDMouse);
    static bool hasZoomOrCommandModifiers(platform::EventFlags flags);

    struct Notches {
        double y = 0;
        double x = 0;
        bool swapped = false;
        bool operator==(const Notches&) const = default;
    };
    static Notches extractDiscreteNotches(const platform::InputEvent& event);
    static double notchesForAxis(std::int64_t lineDelta, std::int64_t pointDelta, bool isContinuous, double fixedDelta);
    static void invertScrollEventInPlace(platform::InputEvent& event);

    void enqueueSmoothImpulse(double notchesY, double notchesX, double speedMultiplier, platform::EventFlags flags,
                              std::optional<platform::Point> cursorLocation, double now, bool startAsyncTimer);
    // One frame; `now` (uptime seconds) scales the frame by the time since the last one. Answers
    // whether more frames are needed.
    bool stepInterpolationFrame(std::optional<double> now = std::nullopt);

    // Receives the built events instead of their being posted (tests, benchmarks).
    void setSyntheticEventPoster(EventPoster poster);
    // Answers whether the device behind a wheel event has natural scrolling on (nothing: the
    // desktop has no such per-device setting). Defaults to the platform's pointing devices.
    using NaturalScrollingQuery = std::function<std::optional<bool>(const platform::InputEvent&)>;
    void setNaturalScrollingQuery(NaturalScrollingQuery query);
    // The platform's answer: the natural scrolling of the pointing device that sent the event.
    static std::optional<bool> deviceScrollsNaturally(const platform::InputEvent& event);
    // Whether "invert the wheel" turns this event round: it undoes natural scrolling, so where
    // the direction is a setting of each device, a device scrolling the traditional way is left
    // as the person set it; where it is not, inversion applies as asked.
    static bool invertsWheelOf(std::optional<bool> deviceScrollsNaturally) { return deviceScrollsNaturally.value_or(true); }
    // Runs between the stepping of a frame and its posting (tests of a racing stop).
    void setBeforePostHook(std::function<void()> hook);

    double consecutiveSpinBoost() const;
    struct AxisState {
        double pending = 0;
        double coast = 0;
        double remainder = 0;
        bool hasEmitted = false;
    };
    AxisState axisY() const;
    AxisState axisX() const;

private:
    struct AxisStep {
        double pixels = 0;
        bool running = false;
    };
    static AxisStep stepAxis(AxisState& axis, double frameScale);
    void startInterpolationTimerIfNeeded();
    void cancelInterpolationTimer();
    static void clearAxis(AxisState& axis);

    mutable std::mutex stateLock_;
    AxisState y_;
    AxisState x_;
    double consecutiveSpinBoost_ = 1.0;
    struct WheelSample {
        double time;
        double notches;
    };
    std::vector<WheelSample> recentWheelSamples_;
    double lastWheelTimestamp_ = 0;
    std::optional<double> lastStepUptime_;
    std::uint64_t interpolationGeneration_ = 0;
    platform::EventFlags lastModifierFlags_ = 0;
    std::optional<platform::Point> lastCursorLocation_;
    // The token of the armed interpolation timer.
    std::optional<std::uint64_t> interpolationTimer_;
    // Whether that timer is armed, kept in step with it: the tap asks at every event, without
    // the state lock.
    std::atomic<bool> interpolating_{false};
    EventPoster syntheticEventPoster_;
    NaturalScrollingQuery naturalScrollingQuery_;
    std::function<void()> beforePostHook_;
};

} // namespace morvane
