/*
 * Checks the timeline that turns elapsed seconds into a demo phase for a drawn trajectory, and the
 * captions naming the button to hold. Phases are compared as variants at fixed times. Captions are
 * compared with the same L10n lookups the code should make, so no translated text is fixed here.
 */
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using P = GestureDemoPhase;

TEST(GestureDemoTimelineTest, PhaseBoundaries) {
    const GestureTrajectoryGeometry urd("URD");
    struct Case { double t; P expected; };
    // Each boundary belongs to the later phase: 0.3 is already the stroke and 1.5 the release.
    // Within a phase progress is linear, so 0.15 of the 0.3 second hold gives 0.5. Times outside
    // the timeline clamp, so -1 reads as 0 and 10 stays at the full result.
    const Case cases[] = {
        {-1, P::pressHold(0)}, {0, P::pressHold(0)}, {0.15, P::pressHold(0.5)}, {0.3, P::stroke(0, 0, 0)},
        {1.5, P::release(0)},  {1.8, P::result(0)},  {2.4, P::result(1)},       {10, P::result(1)},
    };
    for (const Case& c : cases) {
        const P phase = GestureDemoTimeline::phase(c.t, urd);
        // A wrong kind of phase stops the test here, before the values are compared.
        ASSERT_EQ(phase.value.index(), c.expected.value.index()) << c.t;
        EXPECT_EQ(phase, c.expected) << c.t;
    }
    EXPECT_TRUE(P::stroke(0, 0, 0).isButtonPressed());
    EXPECT_FALSE(P::release(0).isButtonPressed());
    // Just before the end of the stroke the path is almost fully drawn on the last segment.
    const auto late = std::get<P::Stroke>(GestureDemoTimeline::phase(1.4999, urd).value);
    EXPECT_EQ(late.activeSegmentIndex, 2);
    EXPECT_GT(late.pathFraction, 0.99);
}

TEST(GestureDemoTimelineTest, CircleStrokePassesProgressThrough) {
    const GestureTrajectoryGeometry circle("CIRCLE");
    // 0.9 is halfway through the stroke, which runs from 0.3 to 1.5.
    const auto s = std::get<P::Stroke>(GestureDemoTimeline::phase(0.9, circle).value);
    EXPECT_DOUBLE_EQ(s.pathFraction, s.progress);
    EXPECT_EQ(s.activeSegmentIndex, 0);
}

TEST(GestureDemoTimelineTest, HoldCaption) {
    SideButtonMappingConfig buttons;
    buttons.useButton2ForGesture = true;
    buttons.useButton4ForGesture = true;
    // Only the right-button caption lists the side buttons; the middle button ignores the same
    // config.
    EXPECT_EQ(GestureDemoTimeline::triggerHoldCaption(TriggerButtonType::rightMouse, buttons),
              L10n::tr("teaching.trigger.hold_with_side_format", L10n::tr("teaching.trigger.right_mouse"),
                       L10n::tr("general.sidebuttons.middle_button") + " / " + L10n::tr("teaching.trigger.side4")));
    EXPECT_EQ(GestureDemoTimeline::triggerHoldCaption(TriggerButtonType::middleMouse, buttons),
              L10n::tr("teaching.trigger.hold_format", L10n::tr("teaching.trigger.middle_mouse")));
    EXPECT_EQ(GestureDemoTimeline::triggerHoldCaption(TriggerButtonType::rightMouse, std::nullopt),
              L10n::tr("teaching.trigger.hold_format", L10n::tr("teaching.trigger.right_mouse")));
    EXPECT_EQ(GestureDemoTimeline::triggerShortName(TriggerButtonType::leftMouseWithControl), L10n::tr("teaching.trigger.control_left"));
}

} // namespace
} // namespace morvane
