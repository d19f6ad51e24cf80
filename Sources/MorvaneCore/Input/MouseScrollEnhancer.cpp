/*
 * Replaces discrete mouse wheel events with a stream of small pixel scrolls, and can invert the
 * wheel direction. handleScrollWheel classifies an event, converts it to notches and swallows it
 * after queueing an impulse; a periodic timer then calls stepInterpolationFrame, which drains both
 * axes and posts tagged synthetic events. The tag makes those events pass through
 * handleScrollWheel unchanged when they come back. Axis state, timer handle, spin samples and
 * callbacks share stateLock_, which is released before a callback runs. A generation counter,
 * raised by stopInterpolation, discards a frame that was computed before the stop.
 */
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Input/PointerDeviceIdentity.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/StrictPeriodicTimer.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

namespace F = platform::EventField;
using platform::InputEvent;

namespace {

// The interpolation cadence is what the user sees: a strict timer of its own, not the shared
// timer thread.
platform::StrictPeriodicTimer& interpolatorTimer() {
    // Never deleted, so a tick during process exit does not meet a destroyed timer.
    static auto* const timer = new platform::StrictPeriodicTimer("fenro.scroll.interpolator");
    return *timer;
}

double clampMagnitude(double v, double limit) { return std::clamp(v, -limit, limit); }

bool isTagged(const InputEvent& event) { return event.sourceUserData() == KeySimulation::syntheticEventTag; }

} // namespace

MouseScrollEnhancer& MouseScrollEnhancer::shared() {
    static const auto instance = make();
    return *instance;
}

std::shared_ptr<MouseScrollEnhancer> MouseScrollEnhancer::make() { return std::make_shared<MouseScrollEnhancer>(); }

bool MouseScrollEnhancer::hasZoomOrCommandModifiers(platform::EventFlags flags) {
    using namespace platform::EventFlag;
    return (flags & (control | alternate | command)) != 0;
}

// Any scroll or momentum phase rules out a wheel. Without phases, a line-based event is accepted
// as it is, while a continuous one needs a verified mouse behind it.
bool MouseScrollEnhancer::classifyExternalWheelSource(bool isContinuous, std::int64_t scrollPhase,
                                                      std::int64_t momentumPhase, bool isVerifiedHIDMouse) {
    return scrollPhase == 0 && momentumPhase == 0 && (isVerifiedHIDMouse || !isContinuous);
}

bool MouseScrollEnhancer::isDiscreteMouseWheelEvent(const InputEvent& event) {
    if (isTagged(event)) return false;
    // Another process's synthetic event: it names its process and the device layer, which can tell
    // senders, found no device behind it.
    if (event.sourcePid() >= 1 && !event.hardwareSenderID && PointerDeviceIdentity::isSenderIdentificationAvailable()) {
        return false;
    }
    if (event.integerField(F::scrollWheelEventScrollPhase) != 0 || event.integerField(F::scrollWheelEventMomentumPhase) != 0) {
        return false;
    }
    // Line-based events without phases are accepted here. A continuous event could also come from
    // a trackpad, so the checks below accept it only when its sender is identified as a mouse.
    if (event.integerField(F::scrollWheelEventIsContinuous) == 0) return true;
    if (RuntimeStorage::isTestProcess()) return false;
    if (!PointerDeviceIdentity::isSenderIdentificationAvailable()) return false;
    if (event.sourceUserData() != 0) return false;
    const auto sender = PointerDeviceIdentity::senderID(event);
    if (!sender) return false;
    return PointerDeviceIdentityCache::shared().isMouse(sender);
}

// Reduces the three delta forms of one axis to wheel notches, taking the first usable one. A
// continuous event prefers points at ten per notch, so 30 gives 3 and 80 is cut to 5. A line-based
// event prefers its line delta.
double MouseScrollEnhancer::notchesForAxis(std::int64_t lineDelta, std::int64_t pointDelta, bool isContinuous,
                                           double fixedDelta) {
    if (isContinuous) {
        double v = 0;
        if (pointDelta != 0) v = static_cast<double>(pointDelta) / 10.0;
        else if (std::abs(fixedDelta) > 0.001) v = fixedDelta;
        else if (lineDelta != 0) v = static_cast<double>(lineDelta);
        return clampMagnitude(v, 5);
    }
    if (lineDelta != 0) return clampMagnitude(static_cast<double>(lineDelta), 5);
    if (std::abs(fixedDelta) > 0.001) {
        // A small fractional delta is raised to half a notch so that a slow turn still scrolls
        // visibly: -0.1 becomes -0.5. The sign is put back afterwards because the clamp works on
        // the magnitude.
        const double magnitude = std::clamp(std::abs(fixedDelta), 0.5, 5.0);
        return fixedDelta < 0 ? -magnitude : magnitude;
    }
    if (pointDelta != 0) return static_cast<double>(pointDelta) / 10.0;
    return 0;
}

MouseScrollEnhancer::Notches MouseScrollEnhancer::extractDiscreteNotches(const InputEvent& event) {
    const bool continuous = event.integerField(F::scrollWheelEventIsContinuous) != 0;
    Notches n;
    n.y = notchesForAxis(event.integerField(F::scrollWheelEventDeltaAxis1), event.integerField(F::scrollWheelEventPointDeltaAxis1),
                         continuous, event.doubleField(F::scrollWheelEventFixedPtDeltaAxis1));
    n.x = notchesForAxis(event.integerField(F::scrollWheelEventDeltaAxis2), event.integerField(F::scrollWheelEventPointDeltaAxis2),
                         continuous, event.doubleField(F::scrollWheelEventFixedPtDeltaAxis2));
    // Shift turns a purely vertical wheel movement into a horizontal one. The swapped mark lets
    // the caller drop the shift flag, so a receiver does not apply the same turn again.
    if (std::abs(n.y) > 0.001 && std::abs(n.x) < 0.001 && (event.flags & platform::EventFlag::shift) != 0) {
        n.x = n.y;
        n.y = 0;
        n.swapped = true;
    }
    return n;
}

// Line, point and fixed-point deltas are negated together, because a receiver may read any of them
// and they must agree on the direction.
void MouseScrollEnhancer::invertScrollEventInPlace(InputEvent& event) {
    for (const auto field : {F::scrollWheelEventDeltaAxis1, F::scrollWheelEventDeltaAxis2, F::scrollWheelEventPointDeltaAxis1,
                             F::scrollWheelEventPointDeltaAxis2}) {
        event.setIntegerField(field, -event.integerField(field));
    }
    for (const auto field : {F::scrollWheelEventFixedPtDeltaAxis1, F::scrollWheelEventFixedPtDeltaAxis2}) {
        event.setDoubleField(field, -event.doubleField(field));
    }
}

// Returns the event to deliver, or nullopt when the original is swallowed and the timer will post
// its replacement. Inversion alone is done on a copy, without the timer.
std::optional<InputEvent> MouseScrollEnhancer::handleScrollWheel(const InputEvent& event, const GeneralSettings& general,
                                                                 bool ignoreInvert, bool ignoreSmooth) {
    bool doInvert = general.invertMouseScrollDirection && !ignoreInvert;
    if (doInvert) {
        NaturalScrollingQuery query;
        {
            std::lock_guard guard(stateLock_);
            // The query is copied under the lock and called after it is released, so it may use
            // this object's locking methods.
            query = naturalScrollingQuery_;
        }
        doInvert = invertsWheelOf(query ? query(event) : deviceScrollsNaturally(event));
    }
    const bool doSmooth = general.enableSmoothMouseScrolling && !ignoreSmooth;
    const bool discrete = isDiscreteMouseWheelEvent(event);
    // When smoothing is off for this context, a wheel event also ends a scroll that began
    // elsewhere, so its tail does not keep running here.
    if (ignoreSmooth && discrete) stopInterpolation();
    if (!doInvert && !doSmooth) return event;
    if (!discrete) {
        // Trackpad or any other scrolling interrupts a smooth scroll; our own output does not.
        if (!isTagged(event)) stopInterpolation();
        return event;
    }
    // With control, alternate or command held, the wheel may mean zoom or a shortcut, so the event
    // is delivered as one step and running motion is stopped.
    if (hasZoomOrCommandModifiers(event.flags)) {
        stopInterpolation();
        InputEvent out = event;
        if (doInvert) invertScrollEventInPlace(out);
        return out;
    }
    if (doSmooth) {
        auto notches = extractDiscreteNotches(event);
        if (doInvert) {
            notches.y = -notches.y;
            notches.x = -notches.x;
        }
        // An event without usable movement is passed on, since swallowing it would leave nothing
        // to replace it.
        if (std::abs(notches.y) <= 0.001 && std::abs(notches.x) <= 0.001) return event;
        // Only shift can matter at this point, because events with the other tested modifiers have
        // already returned. It is dropped when the axes were swapped.
        const platform::EventFlags flags = notches.swapped ? 0 : (event.flags & platform::EventFlag::shift);
        std::optional<platform::Point> location;
        if (std::isfinite(event.location.x) && std::isfinite(event.location.y)) location = event.location;
        const double speed = std::clamp(general.smoothScrollSpeed, 0.3, 3.0);
        enqueueSmoothImpulse(notches.y, notches.x, speed, flags, location, platform::clock().uptime(), true);
        return std::nullopt;
    }
    InputEvent out = event;
    if (doInvert) invertScrollEventInPlace(out);
    return out;
}

void MouseScrollEnhancer::clearAxis(AxisState& axis) { axis = AxisState{}; }

// Adds one wheel movement to the distance still to be scrolled. Each axis keeps pending distance,
// which feeds into coast, which in turn is emitted as pixels. Quick successive notches raise a
// boost factor, so a fast spin travels further per notch.
void MouseScrollEnhancer::enqueueSmoothImpulse(double notchesY, double notchesX, double speedMultiplier,
                                               platform::EventFlags flags, std::optional<platform::Point> cursorLocation,
                                               double now, bool startAsyncTimer) {
    {
        std::lock_guard guard(stateLock_);
        const double curY = y_.pending + y_.coast;
        const double curX = x_.pending + x_.coast;
        const double mag = std::max(std::abs(notchesY), std::abs(notchesX));
        bool reversed = false;
        // A negative product means that the wheel turned against the remaining motion. That motion
        // is cleared so the reversal acts at once instead of first working off the old distance.
        if (curY * notchesY < 0) {
            clearAxis(y_);
            reversed = true;
        }
        if (curX * notchesX < 0) {
            clearAxis(x_);
            reversed = true;
        }
        double boost = 1;
        // A reversal, an unusable or backward time, or a pause over 0.22 s starts a new spin, so
        // this notch gets no boost.
        if (reversed || recentWheelSamples_.empty() || !(lastWheelTimestamp_ > 0) || !std::isfinite(now) ||
            now - lastWheelTimestamp_ < 0 || now - lastWheelTimestamp_ > 0.22) {
            recentWheelSamples_.clear();
            if (mag > 0) recentWheelSamples_.push_back({now, mag});
        } else {
            std::erase_if(recentWheelSamples_, [&](const WheelSample& s) {
                return !(s.time >= now - spinWindowDuration && s.time <= now);
            });
            if (mag > 0) recentWheelSamples_.push_back({now, mag});
            double sum = 0;
            for (const auto& s : recentWheelSamples_) sum += s.notches;
            // One slow notch must not count as a spin. Above the threshold the boost grows
            // linearly with the rate: halfway to the ceiling it adds half of the possible extra,
            // and past the ceiling it stays at maxSpinBoost.
            if (sum > 1.5) {
                const double rate = sum / spinWindowDuration;
                if (rate > spinBoostRateThreshold) {
                    boost = 1 + (maxSpinBoost - 1) *
                                    std::min((rate - spinBoostRateThreshold) / (spinBoostRateCeiling - spinBoostRateThreshold), 1.0);
                    boost = std::min(boost, maxSpinBoost);
                }
            }
        }
        consecutiveSpinBoost_ = boost;
        lastWheelTimestamp_ = now;
        const auto add = [&](AxisState& axis, double notches) {
            // The limit applies to pending and coast together, and the change goes into pending
            // alone. Distance already coasting keeps its speed, so a new notch causes no jump.
            const double total =
                clampMagnitude(axis.pending + axis.coast + speedMultiplier * basePixelsPerNotch * boost * notches, maxRemainingPixels);
            axis.pending = total - axis.coast;
        };
        add(y_, notchesY);
        add(x_, notchesX);
        lastModifierFlags_ = flags;
        if (cursorLocation) lastCursorLocation_ = cursorLocation;
        // Without a running timer the last step time belongs to an earlier animation. Clearing it
        // makes the first new frame count as one normal frame instead of a long gap.
        if (!interpolationTimer_) lastStepUptime_.reset();
    }
    if (startAsyncTimer) startInterpolationTimerIfNeeded();
}

// Takes stateLock_ itself, so enqueueSmoothImpulse calls it after its own locked block has ended.
// An armed timer is kept, and new impulses simply join its motion.
void MouseScrollEnhancer::startInterpolationTimerIfNeeded() {
    std::lock_guard guard(stateLock_);
    if (interpolationTimer_) return;
    if (std::abs(y_.pending + y_.coast) < stopThresholdPixels && std::abs(x_.pending + x_.coast) < stopThresholdPixels) return;
    // The weak capture keeps the timer from extending the enhancer's life; a tick after its
    // destruction does nothing.
    const auto tick = [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->stepInterpolationFrame(platform::clock().uptime());
    };
    // First frame now, then every 1/120 s.
    interpolationTimer_ = interpolatorTimer().arm(frameIntervalSeconds, tick);
    interpolating_.store(true, std::memory_order_release);
}

// The caller must hold stateLock_, which protects the handle. The atomic flag changes together
// with it.
void MouseScrollEnhancer::cancelInterpolationTimer() {
    if (interpolationTimer_) {
        interpolatorTimer().cancel(*interpolationTimer_);
        interpolationTimer_.reset();
        interpolating_.store(false, std::memory_order_release);
    }
}

// Advances one axis by s nominal frames and returns whole pixels plus whether motion goes on. Part
// of pending moves into coast, part of coast into remainder, and the integer part of remainder is
// emitted. The staged transfer softens the start, and the decay softens the end.
MouseScrollEnhancer::AxisStep MouseScrollEnhancer::stepAxis(AxisState& a, double s) {
    if (std::abs(a.pending + a.coast) < stopThresholdPixels) {
        const double out = std::round(a.pending + a.coast + a.remainder);
        clearAxis(a);
        return {out, false};
    }
    double attack = attackTransferFactor;
    double decay = frameDecayFactor;
    if (s != 1) {
        // Compounding keeps the speed independent of timer jitter. For a factor of 0.2, two frames
        // give 1 - 0.8 * 0.8 = 0.36, the same share as two single steps, where plain
        // multiplication would give 0.4.
        attack = 1 - std::pow(1 - attackTransferFactor, s);
        decay = 1 - std::pow(1 - frameDecayFactor, s);
    }
    const double minStep = minimumStepPixels * s;
    if (std::abs(a.pending) >= 0.35) {
        const double moved = attack * a.pending;
        a.coast += moved;
        a.pending -= moved;
    } else {
        a.coast += a.pending;
        a.pending = 0;
    }
    double step = decay * std::abs(a.coast);
    // Decay alone would slow down without ever reaching zero, so a minimum step finishes the tail
    // once pending is nearly drained.
    if (std::abs(a.pending) < 0.35) step = std::max(step, minStep);
    // Makes the first pixel appear early. With a remainder of 0.3 the step is raised to 0.71,
    // coast permitting, so the sum of 1.01 yields a pixel in this frame; the extra 0.01 absorbs
    // rounding error.
    if (!a.hasEmitted && std::abs(a.pending + a.coast + a.remainder) >= 1 && step + std::abs(a.remainder) < 1) {
        step = std::min(std::abs(a.coast), 1 - std::abs(a.remainder) + 0.01);
    }
    // The step may not exceed coast, or coast would change sign and the scroll would run backward.
    step = std::min(step, std::abs(a.coast));
    if (a.coast < 0) step = -step;
    a.coast -= step;
    a.remainder += step;
    const double rest = a.pending + a.coast;
    if (std::abs(rest) >= stopThresholdPixels &&
        (std::abs(a.pending) >= 0.35 || std::abs(rest) >= 0.85 || std::abs(rest + a.remainder) >= 1.45)) {
        // Truncation emits whole pixels and carries the fraction over: 2.7 posts 2 and keeps 0.7,
        // so no distance is lost between frames.
        const double px = std::trunc(a.remainder);
        a.remainder -= px;
        if (px != 0) a.hasEmitted = true;
        return {px, true};
    }
    // The last frame rounds everything left into one value. With 0.6 to go and a remainder of 0.7
    // it emits 1 and ends, instead of spending more frames on the final pixel.
    const double out = std::round(rest + a.remainder);
    clearAxis(a);
    return {out, false};
}

// Computes a frame under the lock, then posts it without the lock. The result says whether motion
// goes on; the timer tick ignores it, because the timer is cancelled in here.
bool MouseScrollEnhancer::stepInterpolationFrame(std::optional<double> now) {
    AxisStep sy;
    AxisStep sx;
    platform::EventFlags flags = 0;
    std::optional<platform::Point> location;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(stateLock_);
        generation = interpolationGeneration_;
        if (std::abs(y_.pending + y_.coast) < stopThresholdPixels && std::abs(x_.pending + x_.coast) < stopThresholdPixels &&
            std::abs(y_.remainder) < 0.5 && std::abs(x_.remainder) < 0.5) {
            clearAxis(y_);
            clearAxis(x_);
            lastStepUptime_.reset();
            cancelInterpolationTimer();
            return false;
        }
        double scale = 1;
        if (now && std::isfinite(*now)) {
            if (lastStepUptime_ && *lastStepUptime_ <= *now) {
                const double dt = *now - *lastStepUptime_;
                // Scale is elapsed time in nominal frames: at a 1/120 s interval, a gap of 1/60 s
                // gives 2. Gaps above 1/30 s are capped so a stall does not cause a leap, and very
                // short ones count as a quarter frame.
                scale = dt <= 1.0 / 480.0 ? 0.25 : std::min(dt, 1.0 / 30.0) / frameIntervalSeconds;
            }
            lastStepUptime_ = *now;
        }
        sy = stepAxis(y_, scale);
        sx = stepAxis(x_, scale);
        flags = lastModifierFlags_;
        location = lastCursorLocation_;
        if (!sy.running && !sx.running) {
            lastStepUptime_.reset();
            cancelInterpolationTimer();
        }
    }
    const bool running = sy.running || sx.running;
    if (sy.pixels == 0 && sx.pixels == 0) return running;
    EventPoster poster;
    std::function<void()> beforePost;
    {
        std::lock_guard guard(stateLock_);
        poster = syntheticEventPoster_;
        beforePost = beforePostHook_;
    }
    if (beforePost) beforePost();
    {
        std::lock_guard guard(stateLock_);
        // stopInterpolation may have run while the lock was free, for instance from the hook. The
        // pixels of this frame then belong to a cancelled scroll and are dropped.
        if (interpolationGeneration_ != generation) return false;
    }
    InputEvent event;
    event.type = platform::InputEventType::scrollWheel;
    if (location) event.location = *location;
    // A purely horizontal frame must not carry shift, or a receiver could turn it again.
    event.flags = (sy.pixels == 0 && sx.pixels != 0) ? (flags & ~platform::EventFlag::shift) : flags;
    event.timestamp = platform::clock().rawUptimeNanoseconds();
    event.setIntegerField(F::scrollWheelEventIsContinuous, 1);
    event.setIntegerField(F::scrollWheelEventDeltaAxis1, 0);
    event.setIntegerField(F::scrollWheelEventDeltaAxis2, 0);
    // Ten points make one line here, matching notchesForAxis: 20 pixels become a fixed-point delta
    // of 2.0.
    event.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis1, sy.pixels * 0.1);
    event.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis2, sx.pixels * 0.1);
    event.setIntegerField(F::scrollWheelEventPointDeltaAxis1, static_cast<std::int64_t>(sy.pixels));
    event.setIntegerField(F::scrollWheelEventPointDeltaAxis2, static_cast<std::int64_t>(sx.pixels));
    event.setIntegerField(F::scrollWheelEventScrollPhase, 0);
    event.setIntegerField(F::scrollWheelEventMomentumPhase, 0);
    // The tag makes isDiscreteMouseWheelEvent reject this event and keeps handleScrollWheel from
    // stopping the scroll that produced it. Without it, our own output would interrupt the
    // animation.
    event.setIntegerField(F::eventSourceUserData, KeySimulation::syntheticEventTag);
    if (poster) {
        poster(event);
    } else if (const auto services = platform::services(); services->inputEvents) {
        services->inputEvents->post(platform::EventTapLocation::session, std::move(event));
    }
    return running;
}

// Discards the remaining distance without posting it. Raising the generation also catches a frame
// that has left the locked section but has not yet passed its recheck.
void MouseScrollEnhancer::stopInterpolation() {
    std::lock_guard guard(stateLock_);
    ++interpolationGeneration_;
    clearAxis(y_);
    clearAxis(x_);
    consecutiveSpinBoost_ = 1;
    recentWheelSamples_.clear();
    lastStepUptime_.reset();
    cancelInterpolationTimer();
}

// Reads an atomic instead of taking stateLock_, so a caller does not wait for a frame being
// computed.
bool MouseScrollEnhancer::isInterpolating() const {
    return interpolating_.load(std::memory_order_acquire);
}

void MouseScrollEnhancer::setSyntheticEventPoster(EventPoster poster) {
    std::lock_guard guard(stateLock_);
    syntheticEventPoster_ = std::move(poster);
}

// An empty result means the direction is unknown, because the event names no hardware sender or
// the device service is missing. That is distinct from a device known not to scroll naturally.
std::optional<bool> MouseScrollEnhancer::deviceScrollsNaturally(const InputEvent& event) {
    if (!event.hardwareSenderID) return std::nullopt;
    const auto services = platform::services();
    if (!services || !services->pointerDevices) return std::nullopt;
    return services->pointerDevices->naturalScrollingOfSender(*event.hardwareSenderID);
}

void MouseScrollEnhancer::setNaturalScrollingQuery(NaturalScrollingQuery query) {
    std::lock_guard guard(stateLock_);
    naturalScrollingQuery_ = std::move(query);
}

// The hook runs on the thread that steps the frame, just before the generation is checked again. A
// frame that has already copied the old hook still calls that one.
void MouseScrollEnhancer::setBeforePostHook(std::function<void()> hook) {
    std::lock_guard guard(stateLock_);
    beforePostHook_ = std::move(hook);
}

double MouseScrollEnhancer::consecutiveSpinBoost() const {
    std::lock_guard guard(stateLock_);
    return consecutiveSpinBoost_;
}

// Returns a snapshot taken under the lock; the timer may change the live axis right afterwards.
MouseScrollEnhancer::AxisState MouseScrollEnhancer::axisY() const {
    std::lock_guard guard(stateLock_);
    return y_;
}

MouseScrollEnhancer::AxisState MouseScrollEnhancer::axisX() const {
    std::lock_guard guard(stateLock_);
    return x_;
}

} // namespace morvane
