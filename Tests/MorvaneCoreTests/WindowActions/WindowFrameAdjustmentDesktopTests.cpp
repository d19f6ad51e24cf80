#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::Rect;

// The live frame environment over the virtual desktop's accessibility service (settle times cut
// to nothing: the virtual window takes every write at once).
class FrameAdjustmentDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        desktop_ = platform::VirtualDesktop::create();
        desktop_->virtualPermissions()->grantAll();
        desktop_->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        app_ = desktop_->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
        window_ = desktop_->addWindow({.ownerPid = app_, .title = "Doc", .frame = {{100, 100}, {600, 400}}});
        desktop_->activateApplication(app_);
        desktop_->install();
        element_ = *desktop_->virtualAccessibility()->windowElement(window_);
        control_ = std::make_shared<WindowMutationControl>(app_, nullptr, 1e9, [] { return 0.0; });
    }
    void TearDown() override { platform::MainLoop::shared().reset(); }

    WindowFrameEnvironment environment() {
        auto env = WindowFrameEnvironment::live(element_, control_);
        env.settle = [this](double) { return !control_->failure(); };
        return env;
    }
    Rect frame() const { return desktop_->window(window_)->frame; }

    std::shared_ptr<platform::VirtualDesktop> desktop_;
    platform::ProcessID app_ = 0;
    platform::WindowID window_ = 0;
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
    element_ = *desktop_->virtualAccessibility()->windowElement(window_);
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
