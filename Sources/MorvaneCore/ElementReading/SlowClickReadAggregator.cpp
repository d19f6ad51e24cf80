/*
 * Adds up slow reads in a window that the first slow read opens. There is no timer: a window ends
 * when a later record call finds it over, or through flushPending or reset. The dump cooldown runs
 * separately, under the same mutex.
 */
#include "MorvaneCore/ElementReading/SlowClickReadAggregator.hpp"

#include <cmath>

namespace morvane {

namespace {

// Not-a-number fails every comparison, so it needs its own test to become the floor.
double atLeast(double value, double floor) { return std::isnan(value) || value < floor ? floor : value; }

} // namespace

SlowInspectClickAggregator::SlowInspectClickAggregator(double thresholdMs, double windowSeconds, double flightFlushCooldown)
    : thresholdMs(atLeast(thresholdMs, 0)), windowSeconds(atLeast(windowSeconds, 1)), flightFlushCooldown(atLeast(flightFlushCooldown, 1)) {}

// The caller must hold lock_, which cannot be locked twice by one thread.
std::optional<SlowInspectClickAggregator::Summary> SlowInspectClickAggregator::closeLocked() {
    std::optional<Summary> summary;
    if (count_ >= 1) summary = Summary{count_, passiveCount_, totalMs_ / count_, maxMs_};
    windowStart_.reset();
    count_ = passiveCount_ = 0;
    totalMs_ = maxMs_ = 0;
    return summary;
}

std::optional<SlowInspectClickAggregator::Summary> SlowInspectClickAggregator::record(double elapsedMs, bool isPassive, double now) {
    std::lock_guard guard(lock_);
    const double duration = std::isfinite(elapsedMs) && elapsedMs >= 0 ? elapsedMs : 0;
    std::optional<Summary> closed;
    // Checked before the new read is added: with a 60 s window opened at 100, a slow read at 160
    // closes it and opens the next. A clock that went back also closes it.
    if (windowStart_ && (*windowStart_ > now || now - *windowStart_ >= windowSeconds)) closed = closeLocked();
    if (duration >= thresholdMs) {
        if (!windowStart_) windowStart_ = now;
        ++count_;
        if (isPassive) ++passiveCount_;
        totalMs_ += duration;
        if (duration > maxMs_) maxMs_ = duration;
    }
    return closed;
}

std::optional<SlowInspectClickAggregator::Summary> SlowInspectClickAggregator::flushPending() {
    std::lock_guard guard(lock_);
    if (count_ < 1) return std::nullopt;
    return closeLocked();
}

bool SlowInspectClickAggregator::shouldFlushFlightRecorder(double now) {
    std::lock_guard guard(lock_);
    if (now < lastFlightFlushAt_ || now - lastFlightFlushAt_ >= flightFlushCooldown) {
        lastFlightFlushAt_ = now;
        return true;
    }
    return false;
}

void SlowInspectClickAggregator::reset() {
    std::lock_guard guard(lock_);
    closeLocked();
    lastFlightFlushAt_ = -std::numeric_limits<double>::infinity();
}

} // namespace morvane
