/*
 * Drives the window manager from an action and a pointer position to the resulting frame of a
 * window on a virtual desktop. The fixture takes the live environment and swaps in plain forms of
 * the frame write, the full-screen toggle and the mutation scope. `run` starts an action, turns
 * the main loop until its completion arrives and returns the result. A manager is kept through a
 * whole test because restoring depends on the frame it remembered earlier.
 */
#include "MorvaneCore/Windows/WindowManager.hpp"

#include "EditorDesktop.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::Rect;

// The live environment over the virtual desktop, except for the refusals a test process makes
// (the frame write, the full-screen toggle and the mutation scope), which are replaced by their plain forms.
class WindowManagerDesktop : public testing::EditorDesktop {
protected:
    WindowActionEnvironment environment() {
        auto io = WindowActionEnvironment::live();
        io.setFrame = [](const platform::AccessibilityElement& window, const Rect& target, const WindowMutationControlPtr& control,
                         bool moveOnly) {
            return WindowFrameAdjustment::apply(WindowFrameEnvironment::live(window, control), *control, target,
                                                {.moveWithoutResizing = moveOnly});
        };
        io.fullScreen = WindowActionEnvironment::toggleFullScreen;
        io.scope = [](const platform::AccessibilityElement&, platform::ProcessID pid, bool, bool) {
            // The empty optional means that the scope's check has no refusal to report, so the
            // action may go on.
            return std::optional(WindowMutationScope{pid, [] { return std::optional<ActionExecutionResult>{}; }});
        };
        return io;
    }

    ActionExecutionResult run(WindowManager& manager, WindowActionType action, platform::Point point) {
        std::optional<ActionExecutionResult> result;
        manager.execute(action, point, 0, std::nullopt, nullptr, [&](const ActionExecutionResult& r) { result = r; });
        // The completion is delivered through the main loop, so the loop has to turn before there
        // is a result. After 5 seconds without one the expectation fails, and the fallback below
        // is returned in place of an empty optional.
        EXPECT_TRUE(platform::MainLoop::shared().runUntil([&] { return result.has_value(); }, 5.0));
        return result.value_or(ActionExecutionResult::failed("no result"));
    }
};

TEST_F(WindowManagerDesktop, SnapsTheWindowUnderThePointerAndRestoresIt) {
    WindowManager manager(environment());
    EXPECT_EQ(run(manager, WindowActionType::leftHalf, {300, 300}), ActionExecutionResult::completed());
    EXPECT_EQ(frame(), (Rect{{0, 0}, {720, 900}}));
    EXPECT_EQ(run(manager, WindowActionType::maximize, {300, 300}), ActionExecutionResult::completed());
    EXPECT_EQ(frame(), (Rect{{0, 0}, {1440, 900}}));
    // Restore goes back to the frame before the first snap, not to the left half that preceded the
    // maximize.
    EXPECT_EQ(run(manager, WindowActionType::restore, {300, 300}), ActionExecutionResult::completed());
    EXPECT_EQ(frame(), (Rect{{100, 100}, {600, 400}}));
    // Nothing under the pointer.
    desktop_->updateWindow(window_, [](platform::VirtualWindow& w) { w.frame = {{0, 0}, {200, 200}}; });
    EXPECT_EQ(run(manager, WindowActionType::leftHalf, {1000, 800}),
              ActionExecutionResult::failed(windowOutcomeText("action.window.no_target")));
}

// The full-screen toggle flips what the window reads; a window that cannot tell its state is not
// answering, and nothing is written to it.
TEST_F(WindowManagerDesktop, TheFullScreenToggleFlipsTheStateItReadsAndAnUnreadableOneIsAnUnresponsiveWindow) {
    WindowManager manager(environment());
    EXPECT_EQ(run(manager, WindowActionType::toggleFullScreen, {300, 300}), ActionExecutionResult::completed());
    EXPECT_EQ(frame(), (Rect{{0, 0}, {1440, 900}})) << "in full screen";
    EXPECT_EQ(run(manager, WindowActionType::toggleFullScreen, {300, 300}), ActionExecutionResult::completed());
    // The frame from before full screen comes back, so the two toggles cancel out.
    EXPECT_EQ(frame(), (Rect{{100, 100}, {600, 400}})) << "and out again";

    const auto element = desktop_->virtualAccessibility()->windowElement(window_);
    ASSERT_TRUE(element);
    // An error and a missing value are treated alike. Guessing a state from a missing value could
    // toggle the window the wrong way.
    for (const auto error : {platform::AccessibilityError::cannotComplete, platform::AccessibilityError::noValue}) {
        // From here the element answers with this error, so the toggle cannot learn the current
        // state.
        desktop_->virtualAccessibility()->setElementBehavior(*element, {.error = error});
        EXPECT_EQ(WindowActionEnvironment::toggleFullScreen(*element, WindowMutationControl::standalone(app_)),
                  ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
        EXPECT_EQ(frame(), (Rect{{100, 100}, {600, 400}})) << "left as it was";
    }
}

} // namespace
} // namespace morvane
