/*
 * Checks the window manager's decisions against a scripted desk in place of real windows. An
 * action passes through the environment's callbacks in stages: find the window, read its frame and
 * display, write the new frame, deliver the result. Each stage's queue is the main loop, so the
 * order is fixed and a test only has to run the loop until idle. The desk holds the frames, the
 * recorded writes and the switches that make a stage refuse or wait. Later tests replace single
 * callbacks to cover own windows, closing and minimizing, where a proof must come before focus
 * moves on.
 */
#include "MorvaneCore/Windows/WindowManager.hpp"

#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Platform.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::Point;
using platform::ProcessID;
using platform::Rect;

constexpr ProcessID appPID = 501;

// Another application's windows on scripted displays; every queue is the main loop, so a test
// runs the loop until idle and reads the results.
struct Desk {
    // The usable area starts at y = 25, so a result that ignores the display's origin shows up in
    // the expected frames.
    std::vector<WindowDisplay> displays{{1, {{0, 25}, {1440, 875}}}};
    // Keyed by the element's token, which also serves as the window's number in `windowID`.
    std::map<std::uint64_t, Rect> frames;
    AccessibilityElement pointed{appPID, 1};
    std::vector<std::pair<std::uint64_t, Rect>> writes;
    // Frame writes the window refuses, leaving it at this frame with the control committed.
    std::optional<Rect> refuseAndLeaveAt;
    // Refuses without claiming the control, so the manager sees a failure with nothing committed.
    // `refuseAndLeaveAt` gives the opposite case, a failure after the claim.
    bool refuseBeforeWriting = false;
    int zoomPresses = 0;
    ActionExecutionResult zoomResult = ActionExecutionResult::submitted();
    bool fullScreen = false;
    bool permitted = true;
    // Parks frame writes in `heldWrites` until the test runs them, which keeps an action in flight
    // while another one is issued.
    bool holdWrites = false;
    std::deque<std::function<void()>> heldWrites;
    // The manager's clock, moved only by a test. The age of a request is measured against it.
    double now = 100;

    WindowActionEnvironment environment() {
        WindowActionEnvironment io;
        auto post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        // No own window is under the pointer by default, so actions go on to `resolve`.
        io.ownTarget = [](std::optional<Point>) { return std::nullopt; };
        io.permitted = [this] { return permitted; };
        // The point is ignored: whatever position a test passes, the action lands on `pointed`.
        io.resolve = [this](std::optional<Point>, bool, const std::set<platform::WindowID>&, const WindowMutationControlPtr&) {
            return WindowLookupResult<AccessibilityElement>::found(pointed);
        };
        io.frame = [this](const AccessibilityElement& e) -> std::optional<Rect> {
            const auto it = frames.find(e.token);
            if (it == frames.end()) return std::nullopt;
            return it->second;
        };
        io.display = [this](const Rect& f) -> std::optional<WindowDisplay> {
            for (const auto& d : displays) {
                // A window belongs to the display that contains its centre. If none does, the
                // first display in the list is used, and only an empty list gives no display.
                if (d.visibleFrame.contains({f.minX() + f.size.width / 2, f.minY() + f.size.height / 2})) return d;
            }
            return displays.empty() ? std::nullopt : std::optional(displays.front());
        };
        io.displays = [this] { return displays; };
        io.setFrame = [this](const AccessibilityElement& e, const Rect& target, const WindowMutationControlPtr& control, bool) {
            // Validity is checked before anything else, so a write that was superseded while
            // parked reports the control's refusal and leaves the frame and the record alone.
            if (!control->isStillValid()) return control->refusalOutcome();
            if (refuseBeforeWriting) return ActionExecutionResult::failed("refused");
            // The claim marks the control as committed, and it must come before the frame changes,
            // since the manager treats a failure differently once something may have been written.
            control->claim();
            writes.emplace_back(e.token, target);
            if (refuseAndLeaveAt) {
                // The window ends somewhere other than the target and the write still fails, as
                // with an application that takes only part of a new size.
                frames[e.token] = *refuseAndLeaveAt;
                return ActionExecutionResult::failed("refused");
            }
            frames[e.token] = target;
            return ActionExecutionResult::completed();
        };
        io.windowID = [](const AccessibilityElement& e) { return static_cast<platform::WindowID>(e.token); };
        io.pid = [](const AccessibilityElement& e) -> std::optional<ProcessID> { return e.pid; };
        io.pressZoom = [this](const AccessibilityElement&, const WindowMutationControlPtr&) {
            ++zoomPresses;
            return zoomResult;
        };
        io.twinSurface = [](platform::WindowID, ProcessID, const Rect&) { return false; };
        io.frontmostPID = [] { return std::optional<ProcessID>(appPID); };
        io.sizeToleranceForPID = [](ProcessID) { return 6.0; };
        io.scope = [](const AccessibilityElement&, ProcessID pid, bool, bool) {
            return std::optional(WindowMutationScope{pid, [] { return std::optional<ActionExecutionResult>{}; }});
        };
        io.native = post;
        io.adjust = [this, post](std::function<void()> work) {
            // Only the frame writes can be held. Finding the window and delivering results keep
            // going through the loop, so a cancelled action can report while its write is still
            // parked.
            if (holdWrites) {
                heldWrites.push_back(std::move(work));
            } else {
                post(std::move(work));
            }
        };
        io.deliver = post;
        io.now = [this] { return now; };
        io.cancelFocusRecovery = [] {};
        io.ignoredOwnWindows = [] { return std::set<platform::WindowID>{}; };
        io.isWindowFullScreen = [this](const AccessibilityElement&) { return fullScreen; };
        io.close = [](const AccessibilityElement&, const WindowMutationControlPtr&) { return ActionExecutionResult::completed(); };
        return io;
    }
};

class WindowManagerTest : public ::testing::Test {
protected:
    // No backend: remembered frames of the scripted process are not pruned as gone.
    void SetUp() override {
        platform::install({});
        // The loop is shared by the whole process, so it is reset on both sides of a test to keep
        // one test's work out of the next.
        platform::MainLoop::shared().reset();
    }
    void TearDown() override { platform::MainLoop::shared().reset(); }

    ActionExecutionResult run(WindowManager& manager, WindowActionType action, double padding = 0,
                              std::optional<Point> point = Point{300, 300}) {
        std::optional<ActionExecutionResult> result;
        int calls = 0;
        manager.execute(action, point, padding, std::nullopt, nullptr, [&](const ActionExecutionResult& r) {
            result = r;
            ++calls;
        });
        platform::MainLoop::shared().runUntilIdle();
        // The completion must come exactly once; a second call would overwrite the result and
        // otherwise go unnoticed.
        EXPECT_EQ(calls, 1);
        return result.value_or(ActionExecutionResult::failed("no result"));
    }
    Rect frame() const { return desk.frames.at(desk.pointed.token); }

    Desk desk;
};

// Thirds and percentages do not come out exact in floating point, so the sides are compared with a
// small allowance.
void expectRect(const Rect& a, const Rect& b) {
    EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
    EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

TEST_F(WindowManagerTest, CyclingSequences) {
    const Rect v{{0, 25}, {1440, 875}};
    for (const double p : {0.0, 32.0}) {
        // Each padding starts with a fresh frame and a new manager, so neither the step of the
        // cycle nor the remembered frame carries over from the pass before.
        desk.frames[1] = {{200, 200}, {500, 400}};
        WindowManager manager(desk.environment());
        using A = WindowActionType;
        // Repeating a side goes half, two thirds, third and back to half. Changing to the other
        // side starts again at half, and centre alternates between two zones.
        const std::vector<std::pair<A, SnapZone>> left{
            {A::leftHalf, SnapZone::leftHalf}, {A::leftHalf, SnapZone::leftTwoThirds}, {A::leftHalf, SnapZone::leftThird},
            {A::leftHalf, SnapZone::leftHalf}, {A::rightHalf, SnapZone::rightHalf},    {A::rightHalf, SnapZone::rightTwoThirds},
            {A::rightHalf, SnapZone::rightThird}, {A::rightHalf, SnapZone::rightHalf}, {A::center, SnapZone::center},
            {A::center, SnapZone::centerThird},   {A::center, SnapZone::center},
        };
        for (const auto& [action, zone] : left) {
            EXPECT_EQ(run(manager, action, p), ActionExecutionResult::completed());
            expectRect(frame(), targetRect(zone, v, p));
        }
        // Maximize alternates with almost-maximize (inset 24 without padding, max(2p, 16) with).
        EXPECT_EQ(run(manager, A::maximize, p), ActionExecutionResult::completed());
        expectRect(frame(), WindowManager::maximizeFrame(v, p));
        EXPECT_EQ(run(manager, A::maximize, p), ActionExecutionResult::completed());
        // With padding 32 the inset is max(2 × 32, 16) = 64, which gives 1312 × 747 at (64, 89).
        const double inset = p > 0 ? 64 : 24;
        expectRect(frame(), {{inset, 25 + inset}, {1440 - 2 * inset, 875 - 2 * inset}});
        EXPECT_EQ(run(manager, A::maximize, p), ActionExecutionResult::completed());
        expectRect(frame(), WindowManager::maximizeFrame(v, p));
        // Restore: the frame before the first snap; then the centred 75 % × 80 % fallback.
        EXPECT_EQ(run(manager, A::restore, p), ActionExecutionResult::completed());
        // Ten and more actions have passed since, yet the frame from before the first of them is
        // the one restored.
        expectRect(frame(), {{200, 200}, {500, 400}});
        EXPECT_EQ(run(manager, A::restore, p), ActionExecutionResult::completed());
        // The first restore used up the remembered frame, so this one is computed: 1440 × 0.75 =
        // 1080 and 875 × 0.8 = 700, centred at x = 180 and y = 25 + 87.5 = 112.5.
        expectRect(frame(), {{180, 112.5}, {1080, 700}});
    }
}

TEST_F(WindowManagerTest, FrameTableHelpers) {
    const Rect v{{0, 0}, {1600, 1000}};
    // Padding 5 doubles to 10, which is under the floor, so the inset is 16. Padding 10 gives 20,
    // and no padding at all gives the fixed 24.
    expectRect(WindowManager::almostMaximizeFrame(v, 5), {{16, 16}, {1568, 968}});
    expectRect(WindowManager::almostMaximizeFrame(v, 10), {{20, 20}, {1560, 960}});
    expectRect(WindowManager::almostMaximizeFrame(v, 0), {{24, 24}, {1552, 952}});
    expectRect(WindowManager::restoreFallbackFrame(v), {{200, 100}, {1200, 800}});

    // mapFrameToDisplay between displays of different sizes.
    struct MapCase {
        Rect frame, from, to, expected;
    };
    // Position and size scale with the displays. In the first case x = 1600 + 100 / 1600 × 2000 =
    // 1725 and the width is 800 / 1600 × 2000 = 1000. The last source has no width to divide by,
    // so the target itself is the answer.
    const std::vector<MapCase> cases{
        {{{100, 100}, {800, 600}}, v, {{1600, 0}, {2000, 1200}}, {{1725, 120}, {1000, 720}}},
        // Larger than the target: clamped to its size, inside it.
        {{{0, 0}, {1600, 1000}}, v, {{1600, 0}, {800, 600}}, {{1600, 0}, {800, 600}}},
        // To a smaller display on the left, stacked below: proportional.
        {{{800, 500}, {400, 250}}, v, {{-1280, 1000}, {1280, 800}}, {{-640, 1400}, {320, 200}}},
        // A degenerate source answers the target itself.
        {{{0, 0}, {10, 10}}, {{0, 0}, {0, 100}}, {{5, 5}, {50, 50}}, {{5, 5}, {50, 50}}},
    };
    for (const auto& c : cases) expectRect(WindowManager::mapFrameToDisplay(c.frame, c.from, c.to), c.expected);

    const Rect almost = WindowManager::almostMaximizeFrame(v, 0);
    // Missing 20 points on one side still counts as nearly maximized, but 15 on all four sides
    // does not, and neither does the almost-maximized frame itself.
    EXPECT_TRUE(WindowManager::isNearlyMaximized({{0, 0}, {1600, 980}}, v, almost, 6));
    EXPECT_FALSE(WindowManager::isNearlyMaximized({{15, 15}, {1570, 970}}, v, almost, 6));
    EXPECT_FALSE(WindowManager::isNearlyMaximized(almost, v, almost, 6));
}

TEST_F(WindowManagerTest, DisplayMovesWalkAndWrap) {
    // The displays are listed out of order on purpose. The walk follows their position from left
    // to right, not the list: 100, 1540, 2980, then round to 100 again.
    desk.displays = {{3, {{2880, 0}, {1440, 900}}}, {1, {{0, 0}, {1440, 900}}}, {2, {{1440, 0}, {1440, 900}}}};
    desk.frames[1] = {{100, 100}, {400, 300}};
    WindowManager manager(desk.environment());
    for (const double x : {1540.0, 2980.0, 100.0}) {
        EXPECT_EQ(run(manager, WindowActionType::nextDisplay), ActionExecutionResult::completed());
        EXPECT_DOUBLE_EQ(frame().minX(), x);
    }
    // The window is back on the leftmost display, so one step backwards wraps to the rightmost.
    EXPECT_EQ(run(manager, WindowActionType::prevDisplay), ActionExecutionResult::completed());
    EXPECT_DOUBLE_EQ(frame().minX(), 2980);

    desk.displays = {{1, {{0, 0}, {1440, 900}}}};
    WindowManager single(desk.environment());
    EXPECT_EQ(run(single, WindowActionType::nextDisplay),
              ActionExecutionResult::failed(windowOutcomeText("action.window.no_other_display")));
}

TEST_F(WindowManagerTest, RefusalsBeforeAnyWindowIsTouched) {
    desk.frames[1] = {{200, 200}, {500, 400}};
    WindowManager manager(desk.environment());
    // NaN needs a test of its own, because a plain check for values below zero is false for it.
    for (const double p : {std::nan(""), -1.0}) {
        EXPECT_EQ(run(manager, WindowActionType::leftHalf, p), ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    }
    // Negative zero equals zero and is accepted. This action does write, so the record is cleared
    // next; otherwise the final check for no writes would fail.
    EXPECT_EQ(run(manager, WindowActionType::leftHalf, -0.0), ActionExecutionResult::completed());
    desk.writes.clear();

    desk.fullScreen = true;
    // Restore is refused in full screen just like the snapping actions.
    EXPECT_EQ(run(manager, WindowActionType::restore),
              ActionExecutionResult::failed(windowOutcomeText("hud.window.fullscreen_cannot_snap")));
    desk.fullScreen = false;
    EXPECT_EQ(run(manager, WindowActionType::maximize, 0, Point{std::nan(""), 1}),
              ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
    desk.permitted = false;
    EXPECT_EQ(run(manager, WindowActionType::maximize),
              ActionExecutionResult::failed(windowOutcomeText("action.window.accessibility_required")));
    desk.permitted = true;
    // Issued more than 1.5 s ago.
    auto request = ActionExecutionRequest::make(desk.now - 2);
    request->bind();
    // The claim follows the bind and yields the permit that carries the issue time into `execute`.
    const auto permit = request->claim();
    std::optional<ActionExecutionResult> late;
    manager.execute(WindowActionType::maximize, Point{1, 1}, 0, std::nullopt, permit, [&](const auto& r) { late = r; });
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(late, ActionExecutionResult::failed(windowOutcomeText("action.window.check_timeout")));
    EXPECT_TRUE(desk.writes.empty());
}

TEST_F(WindowManagerTest, NewerActionAtTheSamePointWins) {
    desk.frames[1] = {{200, 200}, {500, 400}};
    desk.holdWrites = true;
    WindowManager manager(desk.environment());
    std::vector<ActionExecutionResult> first, second;
    // Each completion is collected in a list and not in a single value, so a second report for the
    // same action would show.
    manager.execute(WindowActionType::leftHalf, Point{5, 5}, 0, std::nullopt, nullptr, [&](const auto& r) { first.push_back(r); });
    // Still resolving: superseded at once.
    manager.execute(WindowActionType::rightHalf, Point{5, 5}, 0, std::nullopt, nullptr, [&](const auto& r) { second.push_back(r); });
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(first, std::vector{ActionExecutionResult::cancelled()});
    // Only the second action got as far as a write; the first was dropped while its window was
    // still being looked up.
    ASSERT_EQ(desk.heldWrites.size(), 1u);

    // Writing: a third action on the same window cancels the write in flight.
    std::vector<ActionExecutionResult> third;
    // The point differs from the earlier one, but the desk resolves it to the same window, and
    // that is what makes the actions compete.
    manager.execute(WindowActionType::maximize, Point{9, 9}, 0, std::nullopt, nullptr, [&](const auto& r) { third.push_back(r); });
    platform::MainLoop::shared().runUntilIdle();
    // The second action is reported as cancelled while its write is still parked, so the caller
    // does not wait for the window to answer.
    EXPECT_EQ(second, std::vector{ActionExecutionResult::cancelled()});
    ASSERT_EQ(desk.heldWrites.size(), 2u);
    // Both parked writes now run in order. The second action's write finds its control no longer
    // valid and changes nothing, so only the maximize reaches the window.
    for (auto& work : desk.heldWrites) work();
    platform::MainLoop::shared().runUntilIdle();
    // Running the stale write must not report the cancelled action a second time.
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(third, std::vector{ActionExecutionResult::completed()});
    expectRect(frame(), {{0, 25}, {1440, 875}});
}

TEST_F(WindowManagerTest, FailedMaximizeFallsBackToNearlyMaximizedOrTheZoomButton) {
    desk.displays = {{1, {{0, 0}, {1600, 1000}}}};
    desk.frames[1] = {{300, 300}, {500, 400}};
    // The write fails but leaves the window only 20 points short in height, which is near enough
    // to count as maximized without pressing zoom.
    desk.refuseAndLeaveAt = Rect{{0, 0}, {1600, 980}};
    WindowManager manager(desk.environment());
    EXPECT_EQ(run(manager, WindowActionType::maximize), ActionExecutionResult::completed());
    EXPECT_EQ(desk.zoomPresses, 0);

    // The window goes back to an ordinary frame so that each maximize starts from the same place.
    desk.frames[1] = {{300, 300}, {500, 400}};
    desk.refuseAndLeaveAt = Rect{{15, 15}, {1570, 970}};
    // This time the window stops too far from the target, so zoom is pressed and its result,
    // submitted, becomes the action's.
    EXPECT_EQ(run(manager, WindowActionType::maximize), ActionExecutionResult::submitted());
    EXPECT_EQ(desk.zoomPresses, 1);

    // Refused before anything was written: the zoom press decides, its failure gives the write's.
    desk.frames[1] = {{300, 300}, {500, 400}};
    desk.refuseAndLeaveAt.reset();
    desk.refuseBeforeWriting = true;
    desk.zoomResult = ActionExecutionResult::failed("no zoom");
    // When both ways fail, the caller gets the reason of the frame write, "refused", and not "no
    // zoom".
    EXPECT_EQ(run(manager, WindowActionType::maximize), ActionExecutionResult::failed("refused"));
    EXPECT_EQ(desk.zoomPresses, 2);
}

TEST_F(WindowManagerTest, RememberedFramesKeepTheFirstAndEvictTheOldest) {
    WindowManager manager(desk.environment());
    manager.rememberOriginalFrame({appPID, 1}, {{1, 1}, {100, 100}});
    manager.rememberOriginalFrame({appPID, 1}, {{2, 2}, {200, 200}});
    // Windows 2 to 65 add 64 entries to the one for window 1. That makes 65, one over the limit of
    // 64, so window 1 is dropped and window 2 becomes the oldest left.
    for (std::uint64_t i = 2; i <= 65; ++i) manager.rememberOriginalFrame({appPID, i}, {{0, 0}, {10, 10}});
    EXPECT_EQ(manager.rememberedFrameCount(), 64u);
    // Taking a frame that is no longer remembered gives nothing, which is the case where restore
    // uses its computed frame.
    EXPECT_EQ(manager.takeOriginalFrame({appPID, 1}), std::nullopt);
    EXPECT_EQ(manager.takeOriginalFrame({appPID, 2}), (Rect{{0, 0}, {10, 10}}));
}

TEST_F(WindowManagerTest, WithoutACompletionFailuresAreAnnounced) {
    WindowManager manager(desk.environment());
    std::vector<platform::NotificationUserInfo> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(std::string(ActionDispatcher::failureNotification), std::nullopt,
                                          [&](const platform::Notification& n) { seen.push_back(n.userInfo); });
    // The last argument is an empty completion, and the padding of -1 makes the action fail before
    // it needs a window.
    manager.execute(WindowActionType::leftHalf, Point{1, 1}, -1, std::nullopt, nullptr, nullptr);
    platform::MainLoop::shared().runUntilIdle();
    // The observer refers to the local `seen` and the centre is shared by the process, so it has
    // to be removed before the test returns.
    center.removeObserver(token);
    ASSERT_EQ(seen.size(), 1u);
    // `any_cast` throws unless the stored type matches exactly, so these lines also fix the types
    // in the notification: a bool and a `std::string`.
    EXPECT_EQ(std::any_cast<bool>(seen[0].at("indeterminate")), false);
    EXPECT_EQ(std::any_cast<std::string>(seen[0].at("error")), windowOutcomeText("action.state_refused"));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

TEST_F(WindowManagerTest, OwnWindowsRunWithoutTheAccessibilityPermission) {
    desk.permitted = false;
    auto io = desk.environment();
    int ran = 0;
    // Any point now counts as being over own window 7, which takes the action past the permission
    // check and `resolve`.
    io.ownTarget = [](std::optional<Point>) { return std::optional(OwnWindowTarget{7}); };
    io.executeOwn = [&](const OwnWindowTarget& t, WindowActionType, double, WindowMutationControl& control) {
        ++ran;
        EXPECT_EQ(t.windowNumber, 7u);
        // The claim decides the outcome: an action cancelled in the meantime would return the
        // control's refusal and not a completion.
        return NativeOwnWindowOutcome{control.claim() ? ActionExecutionResult::completed() : control.refusalOutcome()};
    };
    WindowManager manager(io);
    EXPECT_EQ(run(manager, WindowActionType::leftHalf), ActionExecutionResult::completed());
    EXPECT_EQ(ran, 1);

    // Aimed at another application while the own window is under the point.
    std::optional<ActionExecutionResult> other;
    // The caller names the process it aimed at. The own window found under the point is not that
    // process, so the action must fail and `executeOwn` must not run again.
    manager.execute(WindowActionType::leftHalf, Point{1, 1}, 0, appPID, nullptr, [&](const auto& r) { other = r; });
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(other, ActionExecutionResult::failed(windowOutcomeText("action.target.changed")));
    EXPECT_EQ(ran, 1);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// Close and minimize are confirmed on screen before focus moves on.
TEST_F(WindowManagerTest, CloseAndMinimizeWaitForTheirProof) {
    desk.frames[1] = {{200, 200}, {500, 400}};
    // Stands for what is on screen. `close` clears it, and the snapshot then no longer lists
    // window 1.
    bool windowShown = true;
    std::vector<std::pair<std::optional<platform::WindowID>, std::optional<ProcessID>>> focused;
    ActionExecutionResult minimizeResult = ActionExecutionResult::submitted();
    auto io = desk.environment();
    // Window 2 is listed in each snapshot, so a missing window 1 reads as that window being gone
    // and not as an empty or failed snapshot.
    io.focusSnapshot = [&](ProcessID) {
        std::vector<WindowFocusSurface> surfaces;
        if (windowShown) surfaces.push_back({1, appPID, true, true, {{200, 200}, {500, 400}}});
        surfaces.push_back({2, appPID, true, true, {{0, 0}, {300, 300}}});
        return WindowFocusSnapshot::of(surfaces);
    };
    // Retries run at once; the deadline (1.5 s away on a clock that stands still) never comes.
    io.focusLater = [](double delay, std::function<void()> work) {
        // The deadline's work is dropped and not posted. Posting it would run it at once, and the
        // wait would end as timed out before the proof could arrive.
        if (delay < 1) platform::MainLoop::shared().post(std::move(work));
        return WindowFocusTimer{};
    };
    io.focusNext = [&](std::optional<platform::WindowID> w, std::optional<ProcessID> p) { focused.emplace_back(w, p); };
    io.close = [&](const AccessibilityElement&, const WindowMutationControlPtr& c) {
        c->claim();
        windowShown = false;
        return ActionExecutionResult::submitted();
    };
    io.minimize = [&](const AccessibilityElement&, const WindowMutationControlPtr& c) {
        c->claim();
        return minimizeResult;
    };
    // The window keeps answering that it is not minimized, so the minimize below cannot be proved
    // by its state either.
    io.isWindowMinimized = [](const AccessibilityElement&) { return std::optional(false); };
    WindowManager manager(io);
    // Aimed at window 1, so its number is read and the proof names it.
    auto request = ActionExecutionRequest::make(desk.now, 1);
    request->bind();
    std::optional<ActionExecutionResult> closed;
    manager.execute(WindowActionType::closeWindow, Point{300, 300}, 0, std::nullopt, request->claim(),
                    [&](const ActionExecutionResult& r) { closed = r; });
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(closed, ActionExecutionResult::submitted());
    // Focus moves once, and only after the snapshot has shown the window to be gone.
    ASSERT_EQ(focused.size(), 1u);
    EXPECT_EQ(focused[0].first, std::optional<platform::WindowID>(1));

    // A minimize the window ignores: it stays visible and says it is not minimized.
    windowShown = true;
    // The write was reported as submitted, but the proof does not come, so the action ends as a
    // failure.
    EXPECT_EQ(run(manager, WindowActionType::minimize),
              ActionExecutionResult::failed(windowOutcomeText("action.window.minimize_unsupported")));
    // The count is still one from the close: a minimize without proof must not take focus away
    // from a window that is still there.
    EXPECT_EQ(focused.size(), 1u);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// An own window's close is confirmed against the own windows' snapshot before focus moves on, and
// the outcome's cleanup runs once in every case, after the last snapshot.
TEST_F(WindowManagerTest, OwnWindowClosesWaitForTheirProofAndCleanUpOnce) {
    auto io = desk.environment();
    const ProcessID self = 4242; // this process, as the own windows report it
    bool shown = true;
    int cleanups = 0;
    int snapshotsAfterCleanup = 0;
    std::vector<std::pair<std::optional<platform::WindowID>, std::optional<ProcessID>>> focused;
    io.ownTarget = [](std::optional<Point>) { return std::optional(OwnWindowTarget{7}); };
    io.executeOwn = [&](const OwnWindowTarget&, WindowActionType action, double, WindowMutationControl& control) {
        control.claim();
        NativeOwnWindowOutcome outcome{ActionExecutionResult::submitted()};
        // Only a close has something to prove, namely that window 7 of this process is gone. Other
        // actions carry an empty proof and finish without a wait.
        outcome.proof = action == WindowActionType::closeWindow ? WindowFocusProof::closed(self, {7}, false) : WindowFocusProof::none();
        // The callback is run after `executeOwn` has returned, so what it refers to must live in
        // the test body and not in this function.
        outcome.snapshot = [&, self] {
            // Counts looks taken too late; the cleanup may release what the snapshot depends on,
            // so the count has to stay at 0.
            if (cleanups > 0) ++snapshotsAfterCleanup;
            std::vector<WindowFocusSurface> surfaces;
            if (shown) surfaces.push_back({7, self, true, true, {}});
            // The first snapshot still lists the window and the next one does not, so the proof
            // fails once and has to be tried again.
            shown = false; // gone by the second look
            return WindowFocusSnapshot::of(surfaces);
        };
        outcome.cleanup = [&] { ++cleanups; };
        return outcome;
    };
    io.focusLater = [](double delay, std::function<void()> work) {
        if (delay < 1) platform::MainLoop::shared().post(std::move(work));
        return WindowFocusTimer{};
    };
    io.focusNext = [&](std::optional<platform::WindowID> w, std::optional<ProcessID> p) { focused.emplace_back(w, p); };
    WindowManager manager(io);
    EXPECT_EQ(run(manager, WindowActionType::closeWindow), ActionExecutionResult::submitted());
    // The cleanup ran once although the snapshot was taken more than once.
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(snapshotsAfterCleanup, 0);
    ASSERT_EQ(focused.size(), 1u);
    // Focus moves on from window 7 with no process given, unlike the search among another
    // application's windows.
    EXPECT_EQ(focused[0], (std::pair<std::optional<platform::WindowID>, std::optional<ProcessID>>{7, std::nullopt}));

    // Nothing to prove: no gate, the cleanup at once.
    EXPECT_EQ(run(manager, WindowActionType::leftHalf), ActionExecutionResult::submitted());
    // The cleanup is owed even when there is no proof to wait for, and the focus count stays at
    // one because nothing was closed.
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(focused.size(), 1u);
}

} // namespace
} // namespace morvane
