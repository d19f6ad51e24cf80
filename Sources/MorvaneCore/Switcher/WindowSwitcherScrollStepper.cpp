/*
 * Reduces raw scroll events to single selection steps in two stages. `extract` drops inertial and
 * motionless events and normalises the rest into point deltas or click units; `consume` adds these
 * up per device kind and returns a step once a threshold is crossed. The accumulators and
 * timestamps persist between calls, so events must be fed in arrival order.
 */
#include "MorvaneCore/Switcher/WindowSwitcherScrollStepper.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

namespace F = platform::EventField;

constexpr std::int64_t phaseBegan = 1, phaseEnded = 4, phaseCancelled = 8, phaseMayBegin = 128;
// The remainder after a step, and what a suppressed step may keep.
constexpr double continuousRemainderLimit = 0.65 * WindowSwitcherScrollStepper::continuousStepThreshold;
// 37.4 points: after a suppressed step, about 7 more points in the same direction reach the
// threshold of 44.
constexpr double continuousSuppressedLimit = 0.85 * WindowSwitcherScrollStepper::continuousStepThreshold;

double signOf(double value) { return value > 0 ? 1.0 : -1.0; }

// The unit of one discrete axis: the line delta's sign, else the fixed-point delta (clamped),
// else the point delta's sign.
double discreteUnit(const platform::InputEvent& event, std::uint32_t lineField, std::uint32_t fixedField, std::uint32_t pointField) {
    // Only the sign counts, so a click reported as 5 lines is still one unit.
    if (const auto line = event.integerField(lineField); line != 0) return line > 0 ? 1.0 : -1.0;
    if (const double fixed = event.doubleField(fixedField); std::isfinite(fixed) && std::fabs(fixed) > 0.001) {
        return std::clamp(fixed, -1.0, 1.0);
    }
    if (const auto point = event.integerField(pointField); point != 0) return point > 0 ? 1.0 : -1.0;
    return 0;
}

// False when either value is zero, so an empty accumulator never counts as a reversal.
bool oppositeSigns(double accumulator, double amount) { return (accumulator > 0 && amount < 0) || (accumulator < 0 && amount > 0); }

} // namespace

std::optional<WindowSwitcherScrollEvent> WindowSwitcherScrollEvent::extract(const platform::InputEvent& from, bool invertDiscreteMouse,
                                                                            bool isDiscreteHardwareWheel, double timestamp) {
    if (from.integerField(F::scrollWheelEventMomentumPhase) != 0) return std::nullopt;
    const std::int64_t phase = from.integerField(F::scrollWheelEventScrollPhase);
    // A nonzero phase alone marks the event as continuous, even if the continuous flag is unset.
    const bool continuous = phase != 0 || from.integerField(F::scrollWheelEventIsContinuous) != 0;
    const bool shift = (from.flags & platform::EventFlag::shift) != 0;
    if (continuous) {
        double dy = from.doubleField(F::scrollWheelEventPointDeltaAxis1);
        double dx = from.doubleField(F::scrollWheelEventPointDeltaAxis2);
        if (!std::isfinite(dy) || !std::isfinite(dx)) return std::nullopt;
        // Shift turns a purely vertical scroll sideways; an event that already has horizontal
        // movement is left as it is.
        if (shift && std::fabs(dx) < 0.001 && std::fabs(dy) > 0.001) {
            dx = dy;
            dy = 0;
        }
        // Phase boundaries pass even with zero deltas, because `consume` needs them to clear its
        // accumulator.
        const bool boundary = phase == phaseBegan || phase == phaseEnded || phase == phaseCancelled || phase == phaseMayBegin;
        if (!boundary && std::fabs(dy) <= 0.01 && std::fabs(dx) <= 0.01) return std::nullopt;
        return WindowSwitcherScrollEvent{dy, dx, true, phase, timestamp};
    }
    double v = discreteUnit(from, F::scrollWheelEventDeltaAxis1, F::scrollWheelEventFixedPtDeltaAxis1, F::scrollWheelEventPointDeltaAxis1);
    double h = discreteUnit(from, F::scrollWheelEventDeltaAxis2, F::scrollWheelEventFixedPtDeltaAxis2, F::scrollWheelEventPointDeltaAxis2);
    if (shift && std::fabs(h) < 0.001 && std::fabs(v) > 0.001) {
        h = v;
        v = 0;
    }
    if (std::fabs(v) <= 0.001 && std::fabs(h) <= 0.001) return std::nullopt;
    if (invertDiscreteMouse && isDiscreteHardwareWheel) {
        v = -v;
        h = -h;
    }
    return WindowSwitcherScrollEvent{v, h, false, 0, timestamp};
}

int WindowSwitcherScrollStepper::consume(const WindowSwitcherScrollEvent& event) {
    const double t = event.timestamp;
    const bool hasTime = t >= 0;
    if (hasTime) {
        // A pause over 0.26 s discards partial movement. If the clock steps backwards nothing is
        // cleared, but the earlier time becomes the new reference.
        if (lastEventTimestamp && t >= *lastEventTimestamp && t - *lastEventTimestamp > idleResetInterval) {
            continuousAccumulator = 0;
            discreteAccumulator = 0;
        }
        lastEventTimestamp = t;
    }
    if (event.isContinuous) {
        // Began clears the old remainder and carries on, so its own delta still counts; the other
        // three phases stop here.
        if (event.scrollPhase == phaseBegan) continuousAccumulator = 0;
        if (event.scrollPhase == phaseEnded || event.scrollPhase == phaseCancelled || event.scrollPhase == phaseMayBegin) {
            continuousAccumulator = 0;
            return 0;
        }
    }
    const bool horizontal = std::fabs(event.deltaX) > std::fabs(event.deltaY);
    const double a = horizontal ? event.deltaX : event.deltaY;
    if (std::max(std::fabs(event.deltaX), std::fabs(event.deltaY)) <= 0.0001 || !std::isfinite(a)) return 0;
    // The dominant axis decides, vertical on a tie; a negative delta gives +1, a positive one -1.
    const int d = a < 0 ? 1 : -1;
    // Both device kinds share the last step's time and direction. A discrete step 0.020 s after
    // another is too soon (limit 0.032), but a reversal is never held back.
    const bool tooSoon = [&](double interval) {
        return lastStepTimestamp && t >= *lastStepTimestamp && t - *lastStepTimestamp < interval && d == lastStepDirection;
    }(event.isContinuous ? minContinuousStepInterval : minDiscreteStepInterval);

    if (!event.isContinuous) {
        continuousAccumulator = 0;
        if (oppositeSigns(discreteAccumulator, a)) discreteAccumulator = 0;
        discreteAccumulator += a;
        // A full click of 1.0 steps at once, while fractional deltas of 0.5 need two events.
        if (std::fabs(discreteAccumulator) < discreteStepThreshold) return 0;
        discreteAccumulator = 0;
        if (!hasTime) {
            lastStepDirection = d;
            return d;
        }
        // A click too close behind a step in the same direction is swallowed, not saved.
        if (tooSoon) return 0;
        lastStepTimestamp = t;
        lastStepDirection = d;
        return d;
    }

    discreteAccumulator = 0;
    if (oppositeSigns(continuousAccumulator, a)) continuousAccumulator = 0;
    continuousAccumulator += a;
    if (std::fabs(continuousAccumulator) < continuousStepThreshold) return 0;
    if (hasTime && tooSoon) {
        continuousAccumulator = std::clamp(continuousAccumulator, -continuousSuppressedLimit, continuousSuppressedLimit);
        return 0;
    }
    // One event yields at most one step: 100 points leave 56, cut to 28.6, so a big swipe cannot
    // queue up further steps.
    continuousAccumulator -= signOf(continuousAccumulator) * continuousStepThreshold;
    continuousAccumulator = std::clamp(continuousAccumulator, -continuousRemainderLimit, continuousRemainderLimit);
    if (hasTime) lastStepTimestamp = t;
    lastStepDirection = d;
    return d;
}

} // namespace morvane
