/*
 * Runs the frame adjustment through the live accessibility calls against a window on a virtual
 * desktop. The fixture looks up the window's element and makes a mutation control; `environment`
 * ties both into the live environment and removes the waiting. Each test applies a target frame,
 * then compares the reported result with the frame the window really has.
 */
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"

#include "EditorDesktop.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::Rect;

// The live frame environment over the virtual desktop's accessibility service (settle times cut
// to nothing: the virtual window takes every write at once).
class FrameAdjustmentDesktop : public testing::EditorDesktop {
protected:
    void SetUp() override {
        EditorDesktop::SetUp();
        element_ = *desktop_->virtualAccessibility()->windowElement(window_);
        // The clock stands still at 0, so the control cannot run out of time during a test.
        control_ = std::make_shared<WindowMutationControl>(app_, nullptr, 1e9, [] { return 0.0; });
    }

    WindowFrameEnvironment environment() {
        auto env = WindowFrameEnvironment::live(element_, control_);
        // Returning false once the control holds a failure keeps cancellation visible even though
        // no time is spent waiting.
        env.settle = [this](double) { return !control_->failure(); };
        return env;
    }

    platform::AccessibilityElement element_;
    WindowMutationControlPtr control_;
};

TEST_F(FrameAdjustmentDesktop, GrowAndMoveReachesTheTarget) {
    EXPECT_EQ(WindowFrameAdjustment::apply(environment(), *control_, {{0, 25}, {720, 875}}), ActionExecutionResult::completed());
    EXPECT_EQ(frame(), (Rect{{0, 25}, {720, 875}}));
    EXPECT_TRUE(control_->committed());
}

TEST_F(FrameAdjustmentDesktop, AWindowThatWillNotShrinkIsReportedRefused) {
    platform::WindowAccessibility config;
    config.minimumSize = platform::Size{500, 350};
    desktop_->virtualAccessibility()->configureWindow(window_, config);
    // The element is looked up again after the window has been reconfigured, and `environment`
    // picks up the new one.
    element_ = *desktop_->virtualAccessibility()->windowElement(window_);
    // The target is 360 wide and the window stops at its minimum of 500. The height of 875 is
    // accepted, so the write takes effect in part although the result is a failure.
    EXPECT_EQ(WindowFrameAdjustment::apply(environment(), *control_, {{0, 25}, {360, 875}}),
              ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    // It moved and took the part of the size it accepts.
    EXPECT_EQ(frame(), (Rect{{0, 25}, {500, 875}}));
}

TEST_F(FrameAdjustmentDesktop, AFixedSizeWindowIsMovedWithoutResizing) {
    auto env = environment();
    env.isSizeSettable = [] { return false; };
    const Rect centre{{216, 112.5}, {1008, 700}};
    EXPECT_EQ(WindowFrameAdjustment::apply(env, *control_, centre, {.moveWithoutResizing = true}), ActionExecutionResult::completed());
    // The window keeps its 600 × 400 and shares the target's centre: x = 216 + (1008 - 600) / 2 =
    // 420, y = 112.5 + (700 - 400) / 2 = 262.5.
    EXPECT_EQ(frame(), (Rect{{420, 262.5}, {600, 400}}));
}

TEST_F(FrameAdjustmentDesktop, EnhancedInterfaceIsSwitchedBackOn) {
    auto& ax = *desktop_->virtualAccessibility();
    const auto app = platform::AccessibilityElement::application(app_);
    ax.setAttributeValue(app, "AXEnhancedUserInterface", platform::AccessibilityValue::boolean(true));
    auto env = environment();
    bool seenOff = false;
    env.settle = [&](double) {
        seenOff = ax.attributeValue(app, "AXEnhancedUserInterface")->asBoolean() == false;
        // The failure arrives after a write was accepted, so the result is indeterminate and not a
        // plain cancel. Settle itself still answers true, so the adjustment has to learn of the
        // cancel from the control.
        control_->recordFailure(ActionExecutionResult::cancelled());
        return true;
    };
    EXPECT_EQ(WindowFrameAdjustment::apply(env, *control_, {{0, 25}, {720, 875}}),
              ActionExecutionResult::indeterminate(windowOutcomeText("action.window.frame_partial")));
    EXPECT_TRUE(seenOff);
    EXPECT_EQ(ax.attributeValue(app, "AXEnhancedUserInterface")->asBoolean(), true);
}

} // namespace
} // namespace morvane
