/*
 * Checks how gesture steps posted on the tap side turn into delegate calls on the main thread.
 * Tests post starts, updates and closing steps under a revision, then run the main loop and
 * compare the delegate's recorded calls as strings. A step whose revision or tracking state is out
 * of date is dropped, and updates are merged so that the newest one arrives about once a frame.
 * Posting delivers nothing by itself, so whether the loop runs between two posts decides which
 * steps survive. The last tests cover what a reset of the gesture state clears and what it keeps.
 */
#include "EventTapTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace morvane {
namespace {

// A delegate that implements only what it must: the engine's calls with a target bundle still
// reach it through the defaults.
class MinimalDelegate final : public EventTapDelegate {
public:
    std::vector<std::string> calls;
    void gestureDidStart(platform::Point) override { calls.push_back("start"); }
    void gestureDidUpdate(const std::vector<platform::Point>&, const std::string&, const std::optional<GestureRule>&) override {}
    void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>&) override { calls.push_back("end " + pattern); }
    void gestureDidCancel() override { calls.push_back("cancel"); }
    void gestureDidDismiss() override { calls.push_back("dismiss"); }
    void windowSnapPreviewRequested(SnapZone, const platform::Screen&) override {}
    void windowSnapPreviewDismissed() override {}
    void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>&) override {}
    void clickTeachDidCancel() override {}
    void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>&) override {}
    // Takes the plain delta, not the event struct. std::to_string prints six decimals, which is
    // why the expected strings read 44.000000 and 1.500000.
    void windowSwitcherDidScroll(double deltaY, platform::Point, const UUID&) override { calls.push_back("scroll " + std::to_string(deltaY)); }
};

// Leaves each test with a started manager and a drained loop, so calls caused by starting do not
// mix with those under test.
class EventTapNotificationTest : public testing::EventTapFixture {
protected:
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }
    // Begins and posts a start under the state lock, which is released on return so that callers
    // can take it again. The start is merely queued: the delegate hears of it once the loop runs,
    // if the gesture is still current by then.
    std::uint64_t startGesture() {
        std::lock_guard guard(manager->tapStateLockForTesting());
        const auto revision = manager->beginTrackedGesture("com.example.editor");
        manager->postGestureStarted(revision, "com.example.editor", {1, 2});
        return revision;
    }
};

TEST_F(EventTapNotificationTest, DefaultsForwardToTheSimplerForms) {
    auto minimal = std::make_shared<MinimalDelegate>();
    manager->setDelegate(minimal);
    const auto revision = startGesture();
    loop().runUntilIdle();
    {
        // The inner scope drops the lock before the loop runs. Tracking is turned off before the
        // closing step is posted, the order the other closing tests use too.
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->setTrackingForTesting(false);
        manager->postGestureEnded(revision, true, "DR", std::nullopt, "com.example.editor");
    }
    loop().runUntilIdle();
    // The call must go through the base type: the override taking a double hides the base overload
    // that takes the event struct. The default turns a delta of 1 that is not continuous into 44
    // and passes a continuous 1.5 on unchanged.
    EventTapDelegate& base = *minimal;
    base.windowSwitcherDidScroll(WindowSwitcherScrollEvent{.deltaY = 1}, {0, 0}, UUID{});
    base.windowSwitcherDidScroll(WindowSwitcherScrollEvent{.deltaY = 1.5, .isContinuous = true}, {0, 0}, UUID{});
    EXPECT_EQ(minimal->calls, (std::vector<std::string>{"start", "end DR", "scroll 44.000000", "scroll 1.500000"}));
    EXPECT_EQ(manager->activeTargetBundleId(), std::nullopt);
}

TEST_F(EventTapNotificationTest, GestureStepsAreGuardedByRevisionTrackingAndRegistration) {
    // Started and cancelled before the main thread ran: no start, the dismissal only.
    auto revision = startGesture();
    {
        // The start is still queued here. When the loop reaches it, tracking is already off and it
        // is dropped; with hadMoved false the cancellation arrives as a dismissal.
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->setTrackingForTesting(false);
        manager->postGestureCancelled(revision, /*hadMoved=*/false);
    }
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidDismiss"}));

    // A target gone by the release: the end becomes a cancellation.
    delegate->clear();
    revision = startGesture();
    loop().runUntilIdle();
    {
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->setTrackingForTesting(false);
        manager->postGestureEnded(revision, /*targetStillCurrent=*/false, "R", std::nullopt, std::nullopt);
    }
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidStart", "gestureDidCancel"}));

    // An old revision's closing step and bundle clearing do nothing to a newer gesture.
    delegate->clear();
    // Both gestures begin before the loop runs, so the first start is out of date by delivery and
    // one start is expected, not two. Neither clearing the bundle nor dismissing with the old
    // revision may touch the newer gesture.
    const auto old = startGesture();
    const auto newer = startGesture();
    manager->clearActiveTargetBundleId(old);
    EXPECT_EQ(manager->activeTargetBundleId(), "com.example.editor");
    manager->postGestureDismissed(old);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidStart"}));

    // A rebuilt tap drops the steps of the old one.
    delegate->clear();
    manager->postGestureDismissed(newer);
    EXPECT_TRUE(manager->verifyOrReconnect(true));
    loop().runUntilIdle();
    // Rules out a start and nothing else; other calls that follow the rebuild are allowed.
    for (const auto& call : delegate->calls()) EXPECT_NE(call, "gestureDidStart");
}

TEST_F(EventTapNotificationTest, SwitcherPointerMovesCoalesceIntoOneCallWithTheNewestPoint) {
    MainThreadUISnapshotCache::shared().refreshNow(); // the main display's top: 900
    const auto session = UUID::random();
    // The moves are posted without running the loop, so they collapse into the last one, i = 199.
    // Its y is flipped against the display's top, 900 - 100 = 800, which is why the snapshot is
    // refreshed first.
    for (int i = 0; i < 200; ++i) manager->postSwitcherPointerMove({double(i), 100}, session);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"movePointer 199,800"}));
}

TEST_F(EventTapNotificationTest, StopSuspendAndRecoveryDismissEverything) {
    manager->beginClickTeachCapture();
    manager->setSystemSuspended(true);
    loop().runUntilIdle();
    // The full list is expected in this order although no gesture, preview or switcher was opened:
    // the dismissals do not depend on what was active.
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidDismiss", "windowSnapPreviewDismissed",
                                                           "windowResizePreviewDismissed", "clickTeachDidCancel",
                                                           "windowSwitcherShouldCancel"}));
    manager->setSystemSuspended(false);
    delegate->clear();
    // Capture was not begun again after the suspension, yet the teach cancellation is expected a
    // second time. The loop has not run since the system resumed, so any call posted by resuming
    // would show up in this comparison too.
    events().disableTap(*engineTap(), platform::InputEventType::tapDisabledByTimeout);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidDismiss", "windowSnapPreviewDismissed",
                                                           "windowResizePreviewDismissed", "clickTeachDidCancel",
                                                           "windowSwitcherShouldCancel"}));
}

// Records the stroke steps with each update's point count and pattern, so a test can tell which
// update arrived.
class StrokeDelegate final : public EventTapDelegate {
public:
    std::vector<std::string> calls;
    void gestureDidStart(platform::Point) override { calls.push_back("start"); }
    // Optional hooks, left empty by most tests. They are checked before use because calling an
    // empty std::function throws.
    std::function<void(const std::vector<platform::Point>&)> onUpdate;
    std::function<void(const std::optional<GestureRule>&)> onRule;
    void gestureDidUpdate(const std::vector<platform::Point>& points, const std::string& pattern,
                          const std::optional<GestureRule>& rule) override {
        // Recorded before the hooks run, so a list filled by a hook lines up with the update
        // entries in calls.
        calls.push_back("update " + std::to_string(points.size()) + " " + pattern);
        if (onUpdate) onUpdate(points);
        if (onRule) onRule(rule);
    }
    void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>&) override { calls.push_back("end " + pattern); }
    void gestureDidCancel() override { calls.push_back("cancel"); }
    void gestureDidDismiss() override { calls.push_back("dismiss"); }
    void windowSnapPreviewRequested(SnapZone, const platform::Screen&) override {}
    void windowSnapPreviewDismissed() override {}
    void clickTeachDidCapture(platform::Point, const std::optional<CapturedClickAction>&) override {}
    void clickTeachDidCancel() override {}
    void passiveClickDidOccur(platform::Point, const std::optional<PassiveClickAction>&) override {}
};

class EventTapStrokeUpdateTest : public EventTapNotificationTest {
protected:
    // The tests step the loop in fractions and multiples of this value. They rely on a waiting
    // update being delivered within one such frame but not after half of one.
    static constexpr double frame = 1.0 / 60.0;
    void SetUp() override {
        EventTapNotificationTest::SetUp();
        strokes = std::make_shared<StrokeDelegate>();
        manager->setDelegate(strokes);
    }
    // The tap thread's update for the stroke's `count`-th record: `count` points.
    void update(std::uint64_t revision, int count) {
        std::vector<platform::Point> points;
        for (int i = 0; i < count; ++i) points.push_back({double(i), 0});
        manager->postGestureUpdated(revision, points, "p" + std::to_string(count), nullptr);
    }
    static std::string updateCall(int count) { return "update " + std::to_string(count) + " p" + std::to_string(count); }
    std::shared_ptr<StrokeDelegate> strokes;
};

TEST_F(EventTapStrokeUpdateTest, UpdatesWithinAFrameWakeTheMainThreadOnceWithTheNewest) {
    const auto revision = startGesture();
    loop().runUntilIdle();
    // The return value of runUntilIdle is used as the number of jobs run: twenty updates must cost
    // one job, and that job must carry the twentieth.
    for (int count = 1; count <= 20; ++count) update(revision, count);
    EXPECT_EQ(loop().runUntilIdle(), 1u);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", updateCall(20)}));
    // The frame passes with nothing newer: no second delivery, and the next update wakes the
    // main thread again at once.
    loop().runFor(frame * 2);
    EXPECT_EQ(strokes->calls.size(), 2u);
    update(revision, 21);
    EXPECT_EQ(loop().runUntilIdle(), 1u);
    EXPECT_EQ(strokes->calls.back(), updateCall(21));
}

TEST_F(EventTapStrokeUpdateTest, UpdatesAcrossFramesArriveOnceAFrameWithTheNewestOfEach) {
    const auto revision = startGesture();
    loop().runUntilIdle();
    std::vector<std::string> expected{"start"};
    int count = 0;
    // Records 1 to 3 give one delivery, of 3. Each later pass adds three more and expects the last
    // of them, so the deliveries are 3, 6, 9 and so on up to 30.
    for (int record = 0; record < 3; ++record) update(revision, ++count);
    EXPECT_EQ(loop().runUntilIdle(), 1u);
    expected.push_back(updateCall(count));
    for (int f = 1; f < 10; ++f) {
        // Mid-frame, records keep coming; no job is posted for them, the frame timer collects the newest.
        loop().runFor(frame * 0.5);
        for (int record = 0; record < 3; ++record) update(revision, ++count);
        EXPECT_EQ(loop().runUntilIdle(), 0u);
        EXPECT_EQ(strokes->calls, expected);
        // The extra microsecond carries the loop just past the frame boundary, so rounding of the
        // two halves cannot leave the timer a hair short.
        loop().runFor(frame * 0.5 + 1e-6);
        expected.push_back(updateCall(count));
        EXPECT_EQ(strokes->calls, expected);
    }
}

TEST_F(EventTapStrokeUpdateTest, ClosingStepsDeliverTheUpdateStillWaitingFirst) {
    struct Case {
        const char* name;
        std::function<void(EventTapManager&, std::uint64_t)> close;
        const char* closing;
    };
    // Each closing step is paired with the call it must produce. An end whose target is gone
    // becomes a cancel, and a cancellation after movement stays a cancel, where one without
    // movement would be a dismissal.
    const std::vector<Case> cases{
        {"end", [](EventTapManager& m, std::uint64_t r) { m.postGestureEnded(r, true, "R", std::nullopt, "com.example.editor"); }, "end R"},
        {"end, target gone", [](EventTapManager& m, std::uint64_t r) { m.postGestureEnded(r, false, "R", std::nullopt, std::nullopt); },
         "cancel"},
        {"cancel", [](EventTapManager& m, std::uint64_t r) { m.postGestureCancelled(r, /*hadMoved=*/true); }, "cancel"},
        {"dismiss", [](EventTapManager& m, std::uint64_t r) { m.postGestureDismissed(r); }, "dismiss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Waiting for the frame timer when the stroke closes.
        strokes->calls.clear();
        auto revision = startGesture();
        loop().runUntilIdle();
        // Update 1 is delivered at once and opens a frame. Updates 2 and 3 then wait for the
        // timer, 3 replacing 2, and the closing step has to bring 3 along ahead of itself.
        update(revision, 1);
        loop().runUntilIdle();
        update(revision, 2);
        update(revision, 3);
        {
            std::lock_guard guard(manager->tapStateLockForTesting());
            manager->setTrackingForTesting(false);
            c.close(*manager, revision);
        }
        loop().runUntilIdle();
        // Two more frames show that the timer delivers nothing after the stroke has closed.
        loop().runFor(frame * 2);
        EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", updateCall(1), updateCall(3), c.closing}));

        // The main thread not yet reached when the stroke closes.
        strokes->calls.clear();
        revision = startGesture();
        // No loop run separates the start from the close, so the start is dropped because tracking
        // is off, yet update 4 still arrives before the closing call.
        update(revision, 4);
        {
            std::lock_guard guard(manager->tapStateLockForTesting());
            manager->setTrackingForTesting(false);
            c.close(*manager, revision);
        }
        loop().runUntilIdle();
        loop().runFor(frame * 2);
        EXPECT_EQ(strokes->calls, (std::vector<std::string>{updateCall(4), c.closing}));
    }
}

TEST_F(EventTapStrokeUpdateTest, ANewStrokeNeverReceivesAnOlderStrokesUpdate) {
    // Pending before the main thread ran.
    const auto first = startGesture();
    // The second stroke begins before anything is delivered, so both the first stroke's start and
    // its update 5 are dropped.
    update(first, 5);
    const auto second = startGesture();
    loop().runUntilIdle();
    loop().runFor(frame * 2);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start"}));

    // Pending for the frame timer when the next stroke starts; that stroke's own updates still come.
    update(second, 1);
    loop().runUntilIdle();
    // Update 1 has just been delivered, so this one waits for the timer. The third stroke starts
    // first and update 2 must never appear.
    update(second, 2);
    const auto third = startGesture();
    loop().runUntilIdle();
    loop().runFor(frame * 2);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", updateCall(1), "start"}));
    update(third, 7);
    loop().runUntilIdle();
    EXPECT_EQ(strokes->calls.back(), updateCall(7));

    // An old stroke's closing step hands over nothing of the new one.
    update(third, 8);
    manager->postGestureDismissed(second);
    loop().runUntilIdle();
    EXPECT_EQ(strokes->calls.back(), updateCall(7));
    loop().runFor(frame);
    EXPECT_EQ(strokes->calls.back(), updateCall(8));

    // A stroke started while the old one's frame timer still runs gets its first update at once,
    // after its start.
    strokes->calls.clear();
    update(third, 9);
    const auto fourth = startGesture();
    update(fourth, 1);
    // Two jobs are expected, the start and the new stroke's first update, so that update does not
    // wait for the timer left by update 8. Update 9 of the old stroke is lost.
    EXPECT_EQ(loop().runUntilIdle(), 2u);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", updateCall(1)}));
}

TEST_F(EventTapStrokeUpdateTest, UpdatesFromAnotherThreadEndWithTheNewestDelivered) {
    // The tap thread stores while the main thread delivers and clears the schedule: whatever the
    // interleaving, the last update is never left behind, nothing arrives out of order, and every
    // delivery holds the stroke's whole list as it was when its pattern was sent, though each record
    // carries only the points added since the one before. Midway the list is rewritten (as a long
    // stroke's is thinned): it is sent whole again.
    const auto revision = startGesture();
    loop().runUntilIdle();
    constexpr int total = 3000;
    constexpr int rewriteAt = 1500;
    // The y value shows which side of the rewrite a list comes from: p1400 must hold 1400 points
    // with y 0, and p1600 must hold 1600 points with y 1. A list joined from both sides would fail
    // the comparison.
    const auto pointAt = [](int index, int count) { return platform::Point{double(index), count > rewriteAt ? 1.0 : 0.0}; };
    std::atomic<bool> done{false};
    std::thread tap([&] {
        std::vector<platform::Point> points;
        for (int count = 1; count <= total; ++count) {
            // Before record 1501 is appended, the 1500 points already in the list change too, so
            // sending just the new point would no longer be enough. The last argument of the post
            // goes from 0 to 1 at the same record.
            if (count == rewriteAt + 1) {
                for (int i = 0; i < int(points.size()); ++i) points[std::size_t(i)] = pointAt(i, count);
            }
            points.push_back(pointAt(count - 1, count));
            manager->postGestureUpdated(revision, points, "p" + std::to_string(count), nullptr, count > rewriteAt ? 1 : 0);
        }
        done.store(true);
    });
    std::vector<std::vector<platform::Point>> delivered;
    // Setting the hook after the thread has started loses nothing, since deliveries happen on this
    // thread while it runs the loop below.
    strokes->onUpdate = [&](const std::vector<platform::Point>& points) { delivered.push_back(points); };
    while (!done.load()) loop().runFor(frame * 0.3);
    tap.join();
    // The last record may still be waiting when the thread finishes; two frames give it time to
    // arrive.
    loop().runFor(frame * 2);
    ASSERT_GE(strokes->calls.size(), 2u);
    EXPECT_EQ(strokes->calls.back(), updateCall(total));
    // The first entry in calls is the start, which has no point list, so calls[i] belongs to
    // delivered[i - 1].
    ASSERT_EQ(delivered.size(), strokes->calls.size() - 1);
    int previous = 0;
    for (std::size_t i = 1; i < strokes->calls.size(); ++i) {
        // The word "update" contains a p as well, so the search runs from the end: "update 12 p12"
        // gives 12. Counts may skip, because updates are merged, but must rise strictly.
        const int count = std::stoi(strokes->calls[i].substr(strokes->calls[i].rfind('p') + 1));
        EXPECT_GT(count, previous);
        previous = count;
        std::vector<platform::Point> expected;
        for (int k = 0; k < count; ++k) expected.push_back(pointAt(k, count));
        EXPECT_EQ(delivered[i - 1], expected) << strokes->calls[i];
    }
}

TEST_F(EventTapStrokeUpdateTest, TheCandidateRuleFollowsTheNewestUpdateThatNamedIt) {
    // The rule is sent only when another one becomes the candidate; every delivery still shows the
    // newest, including none.
    GestureRule right;
    right.pattern = "R";
    GestureRule rightDown;
    rightDown.pattern = "RD";
    const auto revision = startGesture();
    loop().runUntilIdle();
    std::vector<std::optional<std::string>> seen;
    strokes->onRule = [&](const std::optional<GestureRule>& rule) {
        seen.push_back(rule ? std::optional(rule->pattern) : std::nullopt);
    };
    std::vector<platform::Point> points;
    // The pattern stays the same throughout, so the deliveries differ in the rule and in the
    // number of points.
    const auto post = [&](const GestureRule* rule) {
        points.push_back({double(points.size()), 0});
        manager->postGestureUpdated(revision, points, "p", rule);
    };
    post(&right);
    loop().runUntilIdle();
    for (const GestureRule* rule : {&right, &rightDown, &rightDown}) {
        post(rule);
        // One and a half frames is long enough for the timer to deliver each post before the next
        // one replaces it.
        loop().runFor(frame * 1.5);
    }
    post(nullptr);
    loop().runFor(frame * 1.5);
    // Both posts fall into the same wait, so they give one delivery showing no rule. The whole
    // sequence is therefore R, R, RD, RD, none, none, six entries from seven posts.
    post(&rightDown);
    post(nullptr);
    loop().runFor(frame * 1.5);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"R", "R", "RD", "RD", std::nullopt, std::nullopt}));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

using EventTapResetTest = testing::EventTapFixture;

TEST_F(EventTapResetTest, InspectionTokensWrapInsteadOfFailing) {
    std::lock_guard guard(manager->tapStateLockForTesting());
    auto& state = manager->gestureStateForTesting();
    // The tokens start at the largest value, where adding one to an unsigned integer gives 0. The
    // reference is to the manager's own state, so the reset is visible through it while the lock
    // is held.
    state.teachInspectToken = std::numeric_limits<std::uint64_t>::max();
    state.passiveInspectToken = std::numeric_limits<std::uint64_t>::max();
    state.draggedWindowLookupToken = std::numeric_limits<std::uint64_t>::max();
    manager->resetGestureState();
    EXPECT_EQ(state.teachInspectToken, 0u);
    EXPECT_EQ(state.passiveInspectToken, 0u);
    EXPECT_EQ(state.draggedWindowLookupToken, 0u);
}

TEST_F(EventTapResetTest, AResetKeepsAHeldButtonSuppressedAndClearsTheSession) {
    manager->withStateForTesting([](InputMouseOwnership& ownership, EventTapGestureState& state) {
        // Sets up a button held in mid-gesture by hand, without injecting a press.
        ownership.claim(1, false, 1000);
        state.trackingButton = 1;
        state.hasMovedPastThreshold = true;
    });
    manager->setAnywhereSession(AnywhereWindowSession{.sessionID = UUID::random(), .button = 0});
    EXPECT_TRUE(manager->hasActiveAnywhereSession());
    {
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->resetGestureState();
    }
    // Ownership must outlive the reset, because the button is still down and its release is yet to
    // come. The tracking fields and the window session describe the gesture itself and are
    // cleared.
    EXPECT_TRUE(manager->mouseOwnershipForTesting().isSuppressed(1));
    EXPECT_FALSE(manager->hasActiveAnywhereSession());
    EXPECT_FALSE(manager->gestureStateForTesting().trackingButton);
    EXPECT_FALSE(manager->gestureStateForTesting().hasMovedPastThreshold);
}

} // namespace
} // namespace morvane
