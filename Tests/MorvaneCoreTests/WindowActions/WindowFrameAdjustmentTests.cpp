/*
 * Checks which writes the frame adjustment makes, in what order, and how it reports their outcome.
 * A scripted window stands behind the environment's callbacks: each write is logged and changes
 * the stored frame, which the adjustment then reads back to decide on its next step. Tests set the
 * window's fields to make it refuse, fall short or be cancelled, then compare both the log and the
 * result. A mutation control with a frozen clock carries cancellation between the test and the
 * adjustment. The last test covers the frame comparisons on their own.
 */
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"

#include "MorvaneCore/Windows/AXWindowAttribute.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvane {
namespace {

using platform::AccessibilityError;
using platform::Point;
using platform::Rect;
using platform::Size;

// A scripted window: writes change its frame through `onPosition` / `onSize`, every call is logged.
struct FakeWindow {
    Rect frame;
    std::vector<std::string> log;
    bool enhanced = false;
    bool canSwitchEnhanced = true;
    // Answers are given in turn and the last one repeats: {false, true} gives false, true, true.
    // The list must not be empty, because the index is taken from its size minus one.
    std::vector<bool> settableAnswers{true};
    std::size_t settableAsked = 0;
    // Shortfall of a terminal-like window that snaps to its character grid.
    double sizeShortfall = 0;
    AccessibilityError sizeError = AccessibilityError::success;
    AccessibilityError positionError = AccessibilityError::success;
    std::function<void()> duringSettle;
    int settles = 0;
    std::vector<double> settleTimes;

    // The callbacks capture `this`, so the window must stay where it is for as long as the
    // environment is in use.
    WindowFrameEnvironment environment(double tolerance = 6) {
        WindowFrameEnvironment env;
        env.read = [this] { return AXWindowAttribute<Rect>::value(frame); };
        env.position = [this](Point p) {
            // Asking for a write only prepares it; the log entry and the change of frame happen
            // when the adjustment runs the returned step.
            return WindowFrameWrite::ready([this, p] {
                log.push_back(fmt::format("position {} {}", p.x, p.y));
                // A refused write is logged all the same, so the log shows attempts while the
                // frame shows what was accepted.
                if (positionError == AccessibilityError::success) frame.origin = p;
                return positionError;
            });
        };
        env.size = [this](Size s) {
            return WindowFrameWrite::ready([this, s] {
                log.push_back(fmt::format("size {} {}", s.width, s.height));
                // The shortfall comes off both sides: with 20, a request for 720 × 875 leaves the
                // window at 700 × 855 while the write still reports success.
                if (sizeError == AccessibilityError::success) frame.size = {s.width - sizeShortfall, s.height - sizeShortfall};
                return sizeError;
            });
        };
        env.mode = [this] { return AXWindowAttribute<bool>::value(enhanced); };
        env.setEnhancedUI = [this](bool on) {
            log.push_back(on ? "enhanced on" : "enhanced off");
            // The attempt is already in the log here, and the mode keeps reading as on.
            if (!canSwitchEnhanced) return false;
            enhanced = on;
            return true;
        };
        env.isSizeSettable = [this] {
            const bool answer = settableAnswers[std::min(settableAsked, settableAnswers.size() - 1)];
            ++settableAsked;
            return answer;
        };
        env.sizeTolerance = tolerance;
        env.settle = [this](double seconds) {
            ++settles;
            settleTimes.push_back(seconds);
            // Runs between a write and the read that checks it, which is where a test can cancel
            // an adjustment already under way.
            if (duringSettle) duringSettle();
            return true;
        };
        return env;
    }
};

std::shared_ptr<WindowMutationControl> control(std::optional<platform::ProcessID> pid = 42) {
    double now = 0;
    // The lambda holds its own copy of `now`, so the clock reads 0 for good and the control does
    // not expire.
    return std::make_shared<WindowMutationControl>(pid, nullptr, 5.0, [now] { return now; });
}

TEST(WindowFrameAdjustment, StepOrderForGrowAndMoveAndForShrink) {
    // Grow and move: no shrink; move, then resize.
    FakeWindow grow{.frame = {{100, 100}, {400, 300}}};
    auto c1 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(grow.environment(), *c1, {{0, 25}, {720, 875}}), ActionExecutionResult::completed());
    EXPECT_EQ(grow.log, (std::vector<std::string>{"position 0 25", "size 720 875"}));

    // Narrower by 7 pt only: shrink to (target width, current height), then move.
    FakeWindow narrow{.frame = {{100, 100}, {727, 500}}};
    // A width of 727 against 720 is one point more than the tolerance of 6 allows, which is enough
    // to call for a shrink. Size goes first here, whereas a growing window is moved first.
    auto c2 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(narrow.environment(), *c2, {{0, 0}, {720, 500}}), ActionExecutionResult::completed());
    EXPECT_EQ(narrow.log, (std::vector<std::string>{"size 720 500", "position 0 0"}));

    // A resize that displaces the window: move again, then resize again.
    FakeWindow drifting{.frame = {{500, 500}, {300, 200}}};
    bool displaced = false;
    auto env = drifting.environment();
    // A copy of the original callback is needed, because `env.size` is replaced just below and the
    // new one still has to reach the old.
    const auto size = env.size;
    env.size = [&](Size s) {
        auto write = size(s);
        // The prepared write holds its step in a variant. Taking the step out lets the wrapper run
        // it first and then displace the window, as if the resize itself had done so.
        auto apply = std::get<WindowFrameWrite::Ready>(write.value).apply;
        return WindowFrameWrite::ready([&, apply] {
            const auto code = apply();
            if (!displaced) {
                displaced = true;
                drifting.frame.origin = {40, 40};
            }
            return code;
        });
    };
    auto c3 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(env, *c3, {{0, 0}, {800, 600}}), ActionExecutionResult::completed());
    // No second size appears in the log: the displacement changed only the origin, so the size
    // still matches after the second move.
    EXPECT_EQ(drifting.log, (std::vector<std::string>{"position 0 0", "size 800 600", "position 0 0"}));
}

TEST(WindowFrameAdjustment, AlreadyInPlaceWritesNothingAndLeavesEnhancedInterface) {
    // The differences are 3 and 3 in position and 4 and 5 in size, all within 6. With nothing to
    // write, the enhanced interface is not even switched off, and the control stays uncommitted.
    FakeWindow w{.frame = {{3, 28}, {716, 870}}, .enhanced = true};
    auto c = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(w.environment(), *c, {{0, 25}, {720, 875}}), ActionExecutionResult::completed());
    EXPECT_TRUE(w.log.empty());
    EXPECT_FALSE(c->committed());
}

TEST(WindowFrameAdjustment, TerminalToleranceOfTwentyEight) {
    const Rect target{{0, 25}, {720, 875}};
    // The window ends at 700 × 855, 20 short each way. That lies within a tolerance of 28 and
    // counts as done, while the same shortfall against 6 below is a refusal.
    FakeWindow terminal{.frame = {{300, 300}, {400, 400}}, .sizeShortfall = 20};
    auto c1 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(terminal.environment(28), *c1, target), ActionExecutionResult::completed());

    FakeWindow other{.frame = {{300, 300}, {400, 400}}, .sizeShortfall = 20};
    auto c2 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(other.environment(6), *c2, target),
              ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));

    EXPECT_EQ(WindowFrameEnvironment::sizeToleranceFor("com.googlecode.iterm2"), 28);
    EXPECT_EQ(WindowFrameEnvironment::sizeToleranceFor("org.gnome.TextEditor"), 6);
    // A missing or empty identifier gets the ordinary tolerance.
    EXPECT_EQ(WindowFrameEnvironment::sizeToleranceFor(std::nullopt), 6);
    EXPECT_EQ(WindowFrameEnvironment::sizeToleranceFor(""), 6);
}

TEST(WindowFrameAdjustment, PartialResultsAfterAnAcceptedWrite) {
    const Rect target{{0, 0}, {800, 600}};
    // First write rejected: the write's own text.
    FakeWindow rejected{.frame = {{100, 100}, {400, 300}}, .positionError = AccessibilityError::cannotComplete};
    auto c1 = control();
    // The window is growing, so the position is written first. Its refusal means nothing has
    // changed yet, and the error is reported as a plain failure and not as a partial result.
    EXPECT_EQ(WindowFrameAdjustment::apply(rejected.environment(), *c1, target),
              axMutationFailureText(AccessibilityError::cannotComplete));

    // Position accepted, size fails: partial followed by the size error's text.
    FakeWindow sizeFails{.frame = {{100, 100}, {400, 300}}, .sizeError = AccessibilityError::attributeUnsupported};
    auto c2 = control();
    const auto result = WindowFrameAdjustment::apply(sizeFails.environment(), *c2, target);
    // The move has already happened by now, so the caller must be told that the frame is only
    // partly applied. The two texts are joined by a single space.
    EXPECT_EQ(result, ActionExecutionResult::indeterminate(
                          windowOutcomeText("action.window.frame_partial") + " " +
                          *axMutationFailureText(AccessibilityError::attributeUnsupported).errorMessage()));

    // Cancelled while settling after an accepted write: the partial text alone.
    FakeWindow cancelled{.frame = {{100, 100}, {400, 300}}};
    auto c3 = control();
    cancelled.duringSettle = [&] { c3->recordFailure(ActionExecutionResult::cancelled()); };
    EXPECT_EQ(WindowFrameAdjustment::apply(cancelled.environment(), *c3, target),
              ActionExecutionResult::indeterminate(windowOutcomeText("action.window.frame_partial")));

    // Cancelled before the first write: cancelled.
    FakeWindow early{.frame = {{100, 100}, {400, 300}}};
    auto c4 = control();
    c4->recordFailure(ActionExecutionResult::cancelled());
    EXPECT_EQ(WindowFrameAdjustment::apply(early.environment(), *c4, target), ActionExecutionResult::cancelled());
    // An empty log shows that the control is consulted before the first write and not only after
    // it.
    EXPECT_TRUE(early.log.empty());
}

TEST(WindowFrameAdjustment, EnhancedInterfaceSwitchedOffAndRestoredEvenOnCancel) {
    const Rect target{{0, 0}, {800, 600}};
    FakeWindow w{.frame = {{100, 100}, {400, 300}}, .enhanced = true};
    auto c = control();
    w.duringSettle = [&] { c->recordFailure(ActionExecutionResult::cancelled()); };
    const auto result = WindowFrameAdjustment::apply(w.environment(), *c, target);
    EXPECT_TRUE(result.isIndeterminate());
    ASSERT_FALSE(w.log.empty());
    EXPECT_EQ(w.log.front(), "enhanced off");
    // The switch back on comes last, after the cancel, so an adjustment that stops early does not
    // leave the application's mode changed.
    EXPECT_EQ(w.log.back(), "enhanced on");
    EXPECT_TRUE(w.enhanced);

    // It cannot be switched off: each write waits 400 ms and reads once.
    FakeWindow stuck{.frame = {{100, 100}, {400, 300}}, .enhanced = true, .canSwitchEnhanced = false, .sizeShortfall = 50};
    auto c2 = control();
    EXPECT_TRUE(WindowFrameAdjustment::apply(stuck.environment(), *c2, target).isFailed());
    for (const double t : stuck.settleTimes) EXPECT_DOUBLE_EQ(t, 0.4);
    // position, size, and nothing more: one read per write.
    EXPECT_EQ(stuck.settles, 2);
}

TEST(WindowFrameAdjustment, SizeNotSettable) {
    const Rect centre{{216, 112.5}, {1008, 700}};
    // Asked twice: the second answer lets it go on.
    FakeWindow second{.frame = {{0, 0}, {400, 300}}, .settableAnswers = {false, true}};
    auto c1 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(second.environment(), *c1, centre), ActionExecutionResult::completed());

    // Never settable: refused, unless the action only needs the window moved.
    FakeWindow fixed{.frame = {{0, 0}, {400, 300}}, .settableAnswers = {false}};
    auto c2 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(fixed.environment(), *c2, centre),
              ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    // The refusal comes before the move too: a window that cannot take the size is left where it
    // was.
    EXPECT_TRUE(fixed.log.empty());

    // The target's centre is (216 + 504, 112.5 + 350) = (720, 462.5). Taking off half of 400 × 300
    // gives the origin (520, 312.5).
    FakeWindow moved{.frame = {{0, 0}, {400, 300}}, .settableAnswers = {false}};
    auto c3 = control();
    EXPECT_EQ(WindowFrameAdjustment::apply(moved.environment(), *c3, centre, {.moveWithoutResizing = true}),
              ActionExecutionResult::completed());
    // Centred where the target is, at its own size: (216 + 304, 112.5 + 200).
    EXPECT_EQ(moved.log, (std::vector<std::string>{"position 520 312.5"}));
    EXPECT_EQ(moved.frame.size, (Size{400, 300}));
}

TEST(WindowFrameComparison, MatchAndFit) {
    const Rect a{{0, 0}, {100, 100}};
    // A tolerance of 0 still allows 6 points, in position as well as in size. A larger tolerance
    // widens the size only as far as its own value: 28 passes below and 28.5 does not.
    EXPECT_TRUE(framesMatch(a, {{6, -6}, {106, 94}}, 0));
    EXPECT_FALSE(framesMatch(a, {{6.5, 0}, {100, 100}}, 0));
    EXPECT_TRUE(framesMatch(a, {{0, 0}, {128, 100}}, 28));
    EXPECT_FALSE(framesMatch(a, {{0, 0}, {128.5, 100}}, 28));
    const Rect bad{{std::nan(""), 0}, {100, 100}};
    // A frame with a NaN coordinate matches nothing, not even itself, so an unreadable position
    // cannot pass for a window already in place.
    EXPECT_FALSE(framesMatch(bad, bad, 6));
    // The slack applies on each side: the frame runs from -2 to 102 around an area of 0 to 100.
    // Starting at -2.5 is too far out, however small the frame is.
    EXPECT_TRUE(frameFitsWithin({{-2, -2}, {104, 104}}, a, 2));
    EXPECT_FALSE(frameFitsWithin({{-2.5, 0}, {50, 50}}, a, 2));
}

} // namespace
} // namespace morvane
