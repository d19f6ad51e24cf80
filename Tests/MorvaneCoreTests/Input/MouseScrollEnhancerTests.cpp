/*
 * Checks how wheel notches turn into smooth pixel scrolling. An impulse adds 38 pixels per notch,
 * times speed and spin boost, to an axis; each frame takes a share, posts whole pixels and carries
 * the fraction over. Frames steps this by hand for exact sequences, while Live goes through
 * handleScrollWheel() with the real timer and so allows a tolerance. An empty result from
 * handleScrollWheel() means the wheel was swallowed and posted frames replace it; otherwise the
 * returned event passes on.
 */
#include "MorvaneCore/Input/MouseScrollEnhancer.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace morvane {
namespace {

namespace F = platform::EventField;
using platform::InputEvent;

// Fills the line, fixed-point and pixel fields consistently, with 10 pixels to a line, because the
// enhancer reads and inverts all three. Axis 1 is vertical, axis 2 horizontal.
InputEvent wheel(std::int64_t lineY, std::int64_t lineX = 0, platform::EventFlags flags = 0) {
    InputEvent e;
    e.type = platform::InputEventType::scrollWheel;
    e.location = {300, 200};
    e.flags = flags;
    e.setIntegerField(F::scrollWheelEventDeltaAxis1, lineY);
    e.setIntegerField(F::scrollWheelEventDeltaAxis2, lineX);
    e.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis1, static_cast<double>(lineY));
    e.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis2, static_cast<double>(lineX));
    e.setIntegerField(F::scrollWheelEventPointDeltaAxis1, lineY * 10);
    e.setIntegerField(F::scrollWheelEventPointDeltaAxis2, lineX * 10);
    return e;
}

// Steps frames by hand (scale 1) and records each frame's vertical output.
struct Frames {
    std::shared_ptr<MouseScrollEnhancer> enhancer = MouseScrollEnhancer::make();
    std::vector<InputEvent> posted;
    Frames() {
        // Captures this object, which is fine only because frames are stepped on the test's own
        // thread; Live has to do it differently.
        enhancer->setSyntheticEventPoster([this](const InputEvent& e) { posted.push_back(e); });
    }
    std::vector<std::int64_t> runY() {
        std::vector<std::int64_t> outputs;
        bool more = true;
        // The limit of 500 frames turns a scroll that never ends into a failed comparison instead
        // of a hang.
        while (more && outputs.size() < 500) {
            const auto before = posted.size();
            more = enhancer->stepInterpolationFrame();
            // A frame that posted nothing is recorded as 0. Reading the last event without this
            // check would count the previous frame's pixels twice.
            outputs.push_back(posted.size() == before ? 0 : posted.back().integerField(F::scrollWheelEventPointDeltaAxis1));
        }
        return outputs;
    }
};

TEST(MouseScrollEnhancerTest, OneNotchAttacksThenDecaysToThirtyEightPixels) {
    Frames f;
    f.enhancer->enqueueSmoothImpulse(1, 0, 1.0, 0, std::nullopt, 10.0, false);
    // The values add up to 38, so rounding loses nothing: fractions wait for a later frame. 24
    // frames with three zeros make the 21 posts.
    const std::vector<std::int64_t> expected{1, 3, 3, 4, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1};
    EXPECT_EQ(f.runY(), expected);
    EXPECT_EQ(f.posted.size(), 21u) << "frames without a whole pixel post nothing";
    for (const auto& e : f.posted) {
        EXPECT_EQ(e.sourceUserData(), KeySimulation::syntheticEventTag);
        EXPECT_EQ(e.integerField(F::scrollWheelEventIsContinuous), 1);
        // The line delta stays 0 and the fixed-point one is a tenth of the pixels, so a 4-pixel
        // frame carries 0.4.
        EXPECT_EQ(e.integerField(F::scrollWheelEventDeltaAxis1), 0);
        EXPECT_DOUBLE_EQ(e.doubleField(F::scrollWheelEventFixedPtDeltaAxis1),
                         static_cast<double>(e.integerField(F::scrollWheelEventPointDeltaAxis1)) * 0.1);
    }
}

TEST(MouseScrollEnhancerTest, ALittleLeftOnAnIdleAxisComesOutAsOnePixel) {
    Frames f;
    // This impulse is worth 0.6 pixels. The first frame has no whole pixel to post, and the last
    // bit is then rounded up rather than dropped.
    f.enhancer->enqueueSmoothImpulse(0.6 / 38.0, 0, 1.0, 0, std::nullopt, 10.0, false);
    EXPECT_EQ(f.runY(), (std::vector<std::int64_t>{0, 1}));
}

TEST(MouseScrollEnhancerTest, SpinningFastEarnsABoost) {
    struct Case {
        std::vector<double> times;
        double notches;
        double boost;
    };
    // The boost grows from 1.0 at 9 notches per second to 2.4 at 36. Three notches count as 3 /
    // 0.18 = 16.7 per second, although they took only 0.10 s, which gives about 1.40; 1.5 notches
    // come to 8.3 and earn nothing; ten come to 55.6 and hit the limit.
    for (const auto& c : {Case{{10.0, 10.05, 10.10}, 1, 1 + 1.4 * ((3 / 0.18 - 9) / 27)}, Case{{10.0, 10.05}, 0.75, 1.0},
                          Case{{10.0, 10.02, 10.04, 10.06, 10.08}, 2, 2.4}}) {
        auto e = MouseScrollEnhancer::make();
        for (const double t : c.times) e->enqueueSmoothImpulse(c.notches, 0, 1.0, 0, std::nullopt, t, false);
        EXPECT_NEAR(e->consecutiveSpinBoost(), c.boost, 1e-9);
    }
    // A pause longer than 0.22 s starts a new measurement.
    auto e = MouseScrollEnhancer::make();
    e->enqueueSmoothImpulse(1, 0, 1.0, 0, std::nullopt, 10.0, false);
    e->enqueueSmoothImpulse(1, 0, 1.0, 0, std::nullopt, 10.05, false);
    // This notch comes 0.35 s after the one before, so it is measured alone.
    e->enqueueSmoothImpulse(1, 0, 1.0, 0, std::nullopt, 10.40, false);
    EXPECT_DOUBLE_EQ(e->consecutiveSpinBoost(), 1.0);
}

TEST(MouseScrollEnhancerTest, TheOppositeDirectionClearsTheAxisAndTheCapHolds) {
    auto e = MouseScrollEnhancer::make();
    e->enqueueSmoothImpulse(2, 0, 1.0, 0, std::nullopt, 10.0, false);
    e->stepInterpolationFrame();
    e->enqueueSmoothImpulse(-1, 0, 1.0, 0, std::nullopt, 10.05, false);
    const auto y = e->axisY();
    // Exactly one notch the other way: what was left of the first 76 pixels is dropped, not
    // subtracted from, and so are the carried fraction and the spin measurement.
    EXPECT_DOUBLE_EQ(y.pending + y.coast, -38.0);
    EXPECT_DOUBLE_EQ(y.remainder, 0.0);
    EXPECT_DOUBLE_EQ(e->consecutiveSpinBoost(), 1.0);

    auto capped = MouseScrollEnhancer::make();
    // Each impulse is worth at least 5 × 38 × 3.0 = 570 pixels and no frame is stepped in between,
    // so the total runs into the cap.
    for (int i = 0; i < 40; ++i) capped->enqueueSmoothImpulse(5, 0, 3.0, 0, std::nullopt, 10.0 + i * 0.01, false);
    EXPECT_DOUBLE_EQ(capped->axisY().pending + capped->axisY().coast, MouseScrollEnhancer::maxRemainingPixels);
}

TEST(MouseScrollEnhancerTest, NotchExtractionAndInversion) {
    struct Case {
        std::int64_t line;
        std::int64_t point;
        bool continuous;
        double fixed;
        double expected;
    };
    for (const auto& c : {Case{0, 25, true, 0, 2.5}, Case{0, 0, true, 0.5, 0.5}, Case{3, 0, true, 0, 3},
                          Case{0, 90, true, 0, 5}, Case{7, 0, false, 7, 5}, Case{-2, 0, false, -2, -2},
                          Case{0, 0, false, 0.2, 0.5}, Case{0, 0, false, -9, -5}, Case{0, 13, false, 0, 1.3},
                          Case{0, 0, false, 0, 0}}) {
        // The pixel delta counts a tenth per pixel for continuous events (25 gives 2.5), with the
        // fixed-point and then the line value as fallbacks. For a plain wheel pixels come last (13
        // gives 1.3), and a tiny 0.2 is raised to half a notch. Results end at 5 either way.
        EXPECT_DOUBLE_EQ(MouseScrollEnhancer::notchesForAxis(c.line, c.point, c.continuous, c.fixed), c.expected)
            << c.line << " " << c.point << " " << c.continuous << " " << c.fixed;
    }
    const auto swapped = MouseScrollEnhancer::extractDiscreteNotches(wheel(2, 0, platform::EventFlag::shift));
    EXPECT_EQ(swapped, (MouseScrollEnhancer::Notches{0, 2, true}));
    // Shift swaps the axes only when the horizontal one is empty; a wheel that already scrolls
    // sideways keeps both values.
    const auto notSwapped = MouseScrollEnhancer::extractDiscreteNotches(wheel(2, 1, platform::EventFlag::shift));
    EXPECT_FALSE(notSwapped.swapped);

    auto e = wheel(2, -1);
    MouseScrollEnhancer::invertScrollEventInPlace(e);
    // The three forms of both axes must flip together, or programs reading different fields would
    // scroll in opposite directions.
    EXPECT_EQ(e.integerField(F::scrollWheelEventDeltaAxis1), -2);
    EXPECT_EQ(e.integerField(F::scrollWheelEventDeltaAxis2), 1);
    EXPECT_DOUBLE_EQ(e.doubleField(F::scrollWheelEventFixedPtDeltaAxis1), -2);
    EXPECT_DOUBLE_EQ(e.doubleField(F::scrollWheelEventFixedPtDeltaAxis2), 1);
    EXPECT_EQ(e.integerField(F::scrollWheelEventPointDeltaAxis1), -20);
    EXPECT_EQ(e.integerField(F::scrollWheelEventPointDeltaAxis2), 10);
}

// Through the tap entry, with the real interpolation timer.
struct Live {
    // Shared with the poster: a frame the timer thread has begun may still post after the test's
    // fixture is gone (cancelling the timer does not wait for a running frame).
    struct Posted {
        std::mutex m;
        std::vector<InputEvent> events;
    };
    std::shared_ptr<Posted> posted = std::make_shared<Posted>();
    std::shared_ptr<MouseScrollEnhancer> enhancer = MouseScrollEnhancer::make();
    Live() {
        // Copies the shared pointer instead of capturing this, so a late frame still has a valid
        // list and mutex to write to.
        enhancer->setSyntheticEventPoster([posted = posted](const InputEvent& e) {
            std::lock_guard l(posted->m);
            posted->events.push_back(e);
        });
    }
    ~Live() { enhancer->stopInterpolation(); }
    void waitUntilIdle() {
        // Gives up after 400 waits of 5 ms, about 2 s, so a timer that never stops cannot hang the
        // test.
        for (int i = 0; i < 400 && enhancer->isInterpolating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<InputEvent> events() {
        std::lock_guard l(posted->m);
        // Returns a copy made under the lock; the caller can go through it while the timer thread
        // adds more.
        return posted->events;
    }
};

GeneralSettings smooth(bool invert = false, double speed = 1.0) {
    GeneralSettings g;
    g.enableSmoothMouseScrolling = true;
    g.invertMouseScrollDirection = invert;
    g.smoothScrollSpeed = speed;
    return g;
}

TEST(MouseScrollEnhancerTest, ShiftScrollsSidewaysAndThePostedEventsCarryNoShift) {
    Live l;
    // Smooth scrolling takes the notch, so nothing passes here and the pixels arrive later through
    // the poster.
    EXPECT_FALSE(l.enhancer->handleScrollWheel(wheel(1, 0, platform::EventFlag::shift), smooth(), false, false));
    l.waitUntilIdle();
    const auto events = l.events();
    ASSERT_FALSE(events.empty());
    std::int64_t total = 0;
    for (const auto& e : events) {
        // With shift still set, a receiver that swaps axes itself would turn the sideways scroll
        // back.
        EXPECT_EQ(e.flags & platform::EventFlag::shift, 0u);
        EXPECT_EQ(e.integerField(F::scrollWheelEventPointDeltaAxis1), 0);
        total += e.integerField(F::scrollWheelEventPointDeltaAxis2);
        EXPECT_EQ(e.location, (platform::Point{300, 200}));
    }
    EXPECT_NEAR(static_cast<double>(total), 38.0, 2.0); // late real-time frames round differently
}

TEST(MouseScrollEnhancerTest, WhatPassesAndWhatStopsASmoothScroll) {
    Live l;
    const auto startScroll = [&] {
        // The last argument starts the real timer, unlike the false used for stepping by hand. At
        // least 570 pixels are queued, so the scroll is still running when the checks below look
        // at it.
        l.enhancer->enqueueSmoothImpulse(5, 0, 3.0, 0, std::nullopt, 10.0, true);
        ASSERT_TRUE(l.enhancer->isInterpolating());
    };

    // A zoom or command modifier passes the wheel (inverted when asked) and stops the scroll.
    startScroll();
    const auto zoom = l.enhancer->handleScrollWheel(wheel(1, 0, platform::EventFlag::command), smooth(true), false, false);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->integerField(F::scrollWheelEventDeltaAxis1), -1);
    EXPECT_FALSE(l.enhancer->isInterpolating());

    // A trackpad's continuous scroll stops it and passes unchanged, even with inversion on.
    startScroll();
    auto trackpad = wheel(1);
    trackpad.setIntegerField(F::scrollWheelEventIsContinuous, 1);
    const auto passed = l.enhancer->handleScrollWheel(trackpad, smooth(true), false, false);
    ASSERT_TRUE(passed);
    // Compares the whole event: inversion is on, yet no field may change.
    EXPECT_EQ(*passed, trackpad);
    EXPECT_FALSE(l.enhancer->isInterpolating());

    // Our own output passes without stopping it.
    startScroll();
    // The same continuous event that stopped the scroll above, now with our tag. Without that
    // distinction the scroll's own first frame would end it.
    auto own = trackpad;
    own.setIntegerField(F::eventSourceUserData, KeySimulation::syntheticEventTag);
    EXPECT_TRUE(l.enhancer->handleScrollWheel(own, smooth(true), false, false));
    EXPECT_TRUE(l.enhancer->isInterpolating());
    // Stops by hand what the tagged event left running, before smooth scrolling is tried switched
    // off.
    l.enhancer->stopInterpolation();

    // Smooth scrolling off: a plain wheel is only inverted.
    GeneralSettings invertOnly = smooth(true);
    invertOnly.enableSmoothMouseScrolling = false;
    const auto inverted = l.enhancer->handleScrollWheel(wheel(3), invertOnly, false, false);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->integerField(F::scrollWheelEventDeltaAxis1), -3);
    // An ignored application gets the wheel as it came.
    EXPECT_EQ(*l.enhancer->handleScrollWheel(wheel(3), smooth(true), true), wheel(3));
}

TEST(MouseScrollEnhancerTest, InversionUndoesADevicesNaturalScrollingAndLeavesATraditionalWheelAlone) {
    // "Invert the wheel" exists to undo natural scrolling. Where each device has its own setting
    // (libinput), a wheel that already scrolls the traditional way must keep scrolling as it did
    // before Fenro started; where the desktop says nothing per device, inversion applies as asked.
    struct Row {
        const char* name;
        // No value stands for a desktop without a per-device setting, which is not the same as
        // false: only a definite false holds the inversion back.
        std::optional<bool> natural;
        std::int64_t expected; // the line delta that passes for a notch of 3
    };
    const Row rows[] = {
        {"natural scrolling on", true, -3},
        {"natural scrolling off", false, 3},
        {"no per-device setting", std::nullopt, -3},
    };
    GeneralSettings invertOnly = smooth(true);
    invertOnly.enableSmoothMouseScrolling = false;
    for (const Row& row : rows) {
        // A fresh enhancer per row, so no pixels or direction carry over from the one before.
        Live l;
        l.enhancer->setNaturalScrollingQuery([&](const InputEvent&) { return row.natural; });
        const auto passed = l.enhancer->handleScrollWheel(wheel(3), invertOnly, false, false);
        ASSERT_TRUE(passed) << row.name;
        EXPECT_EQ(passed->integerField(F::scrollWheelEventDeltaAxis1), row.expected) << row.name;
        // The smooth scroll takes the same direction.
        const auto swallowed = l.enhancer->handleScrollWheel(wheel(1), smooth(true), false, false);
        EXPECT_FALSE(swallowed) << row.name;
        const auto axis = l.enhancer->axisY();
        // The sign of the queued pixels tells the direction: only the row with natural scrolling
        // off keeps it positive.
        EXPECT_EQ(axis.pending + axis.coast > 0, row.expected > 0) << row.name;
        l.enhancer->stopInterpolation();
    }
}

TEST(MouseScrollEnhancerTest, SpeedIsClampedToItsRange) {
    // 0.1 is raised to 0.3 and 5.0 lowered to 3.0, so one notch should give about 11.4 and 114
    // pixels.
    for (const auto& [setting, pixels] : {std::pair{0.1, 0.3 * 38}, std::pair{5.0, 3.0 * 38}}) {
        Live l;
        EXPECT_FALSE(l.enhancer->handleScrollWheel(wheel(1), smooth(false, setting), false, false));
        l.waitUntilIdle();
        std::int64_t total = 0;
        for (const auto& e : l.events()) total += e.integerField(F::scrollWheelEventPointDeltaAxis1);
        // Frames run on real time here: on a loaded machine they come late, take bigger steps and
        // round their last pixels differently, so the sum may miss by a little more than one.
        EXPECT_NEAR(static_cast<double>(total), pixels, 2.0) << setting;
    }
}

TEST(MouseScrollEnhancerTest, AStopBetweenSteppingAndPostingPostsNothing) {
    Frames f;
    f.enhancer->enqueueSmoothImpulse(1, 0, 1.0, 0, std::nullopt, 10.0, false);
    // The hook runs after a frame has taken its pixels and before they are posted. The stop made
    // there must still hold the event back, and it has to be able to complete from inside the
    // frame.
    f.enhancer->setBeforePostHook([&] { f.enhancer->stopInterpolation(); });
    // False also tells the caller that no further frame is due.
    EXPECT_FALSE(f.enhancer->stepInterpolationFrame());
    EXPECT_TRUE(f.posted.empty());
}

} // namespace
} // namespace morvane
