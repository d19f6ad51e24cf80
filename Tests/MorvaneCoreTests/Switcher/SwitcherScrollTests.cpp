/*
 * Follows a scroll gesture from a raw input event to selection steps. Extraction turns the event
 * into deltas, a phase and a time, or drops it; the stepper then adds up deltas and returns 1, -1
 * or 0. Wheel clicks and continuous trackpad movement have separate thresholds and spacing. The
 * stepper keeps state between calls, so the order and times of the events matter, and reset starts
 * afresh.
 */
#include "MorvaneCore/Switcher/WindowSwitcherScrollStepper.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace F = platform::EventField;

// Builds a wheel event with a line delta and no continuous flag, which is what makes it a discrete
// click.
platform::InputEvent wheel(std::int64_t line, std::uint64_t flags = 0) {
    auto e = platform::InputEvent::mouse(platform::InputEventType::scrollWheel, {0, 0});
    e.flags = flags;
    e.setIntegerField(F::scrollWheelEventDeltaAxis1, line);
    return e;
}

platform::InputEvent trackpad(std::int64_t phase, double dy, std::int64_t momentum = 0) {
    auto e = platform::InputEvent::mouse(platform::InputEventType::scrollWheel, {0, 0});
    e.setIntegerField(F::scrollWheelEventIsContinuous, 1);
    e.setIntegerField(F::scrollWheelEventScrollPhase, phase);
    e.setIntegerField(F::scrollWheelEventMomentumPhase, momentum);
    e.setDoubleField(F::scrollWheelEventPointDeltaAxis1, dy);
    return e;
}

TEST(SwitcherScroll, Extraction) {
    using E = WindowSwitcherScrollEvent;
    EXPECT_EQ(E::extract(wheel(-1), false, false, 1), (E{-1, 0, false, 0, 1}));
    // The sign flips when both switches are on; the first alone changes nothing.
    EXPECT_EQ(E::extract(wheel(-1), true, true, 1)->deltaY, 1);
    EXPECT_EQ(E::extract(wheel(-1), true, false, 1)->deltaY, -1);
    // With the flag 0x20000 the vertical delta is reported as horizontal.
    EXPECT_EQ(E::extract(wheel(-1, 0x20000), false, false, 1), (E{0, -1, false, 0, 1}));
    EXPECT_FALSE(E::extract(trackpad(0, -30, 2), false, false, 1)) << "momentum";
    EXPECT_FALSE(E::extract(trackpad(2, 0.005), false, false, 1));
    // A zero delta is kept here because the phase is 1, whereas the tiny 0.005 in phase 2 was
    // dropped.
    EXPECT_EQ(E::extract(trackpad(1, 0), false, false, 1), (E{0, 0, true, 1, 1}));
    auto half = wheel(0);
    // With a line delta of 0 the fixed-point field supplies the value, so half clicks are not
    // lost.
    half.setDoubleField(F::scrollWheelEventFixedPtDeltaAxis1, -0.5);
    EXPECT_EQ(E::extract(half, false, false, 1)->deltaY, -0.5);
}

TEST(SwitcherScroll, DiscreteClicksAreSpaced32Milliseconds) {
    WindowSwitcherScrollStepper s;
    const auto click = [&](double dy, double t) { return s.consume({dy, 0, false, 0, t}); };
    // A negative delta steps forward, giving 1, and a positive one back.
    EXPECT_EQ(click(-1, 0.000), 1);
    EXPECT_EQ(click(-1, 0.010), 0);
    EXPECT_EQ(click(-1, 0.050), 1);
    EXPECT_EQ(click(1, 0.060), -1) << "a reversal steps at once";
    s.reset();
    EXPECT_EQ(click(-0.5, 1.0), 0);
    EXPECT_EQ(click(-0.5, 1.1), 1);
    EXPECT_EQ(click(-0.5, 1.2), 0);
    EXPECT_EQ(click(-0.5, 1.5), 0) << "a pause over 0.26 s forgets the half click";
    EXPECT_EQ(click(-0.5, 1.51), 1);
    EXPECT_EQ(click(-1, -1), 1);
    EXPECT_EQ(click(-1, -1), 1) << "no time: no spacing";
}

TEST(SwitcherScroll, ContinuousDeltasStepEvery44Points) {
    WindowSwitcherScrollStepper s;
    std::vector<int> steps;
    for (int i = 0; i < 5; ++i) steps.push_back(s.consume({-10, 0, true, 2, 0.01 * i}));
    EXPECT_EQ(steps, (std::vector<int>{0, 0, 0, 0, 1}));
    // Five deltas of -10 make -50; the step uses up 44 and carries -6 over.
    EXPECT_DOUBLE_EQ(s.continuousAccumulator, -6);
    // Five more events reach -56 at 0.09 s: 50 ms after the step, so it steps.
    for (int i = 5; i < 9; ++i) EXPECT_EQ(s.consume({-10, 0, true, 2, 0.01 * i}), 0);
    // The sum was already -46 at 0.08 s, but that was just 40 ms after the last step. Distance and
    // spacing must both be met.
    EXPECT_EQ(s.consume({-10, 0, true, 2, 0.09}), 1);
    s.reset();
    EXPECT_EQ(s.consume({-500, 0, true, 2, 0}), 1);
    // One large delta gives one step, and the rest is cut to 28.6, which is 0.65 of 44, so a flick
    // does not run on through the list.
    EXPECT_DOUBLE_EQ(s.continuousAccumulator, -28.6);
    EXPECT_EQ(s.consume({-50, 0, true, 2, 0.01}), 0) << "too soon";
    // A blocked step trims the sum to 37.4, which is 0.85 of 44, so it stays below the threshold.
    EXPECT_DOUBLE_EQ(s.continuousAccumulator, -37.4);
    // Phase 4 clears what has accumulated.
    EXPECT_EQ(s.consume({0, 0, true, 4, 0.02}), 0);
    EXPECT_DOUBLE_EQ(s.continuousAccumulator, 0);
}

} // namespace
} // namespace morvane
