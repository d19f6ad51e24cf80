#include "EventTapTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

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
    void windowSwitcherDidScroll(double deltaY, platform::Point, const UUID&) override { calls.push_back("scroll " + std::to_string(deltaY)); }
};

class EventTapNotificationTest : public testing::EventTapFixture {
protected:
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }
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
        std::lock_guard guard(manager->tapStateLockForTesting());
        manager->setTrackingForTesting(false);
        manager->postGestureEnded(revision, true, "DR", std::nullopt, "com.example.editor");
    }
    loop().runUntilIdle();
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
    for (const auto& call : delegate->calls()) EXPECT_NE(call, "gestureDidStart");
}

TEST_F(EventTapNotificationTest, SwitcherPointerMovesCoalesceIntoOneCallWithTheNewestPoint) {
    MainThreadUISnapshotCache::shared().refreshNow(); // the main display's top: 900
    const auto session = UUID::random();
    for (int i = 0; i < 200; ++i) manager->postSwitcherPointerMove({double(i), 100}, session);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"movePointer 199,800"}));
}

TEST_F(EventTapNotificationTest, StopSuspendAndRecoveryDismissEverything) {
    manager->beginClickTeachCapture();
    manager->setSystemSuspended(true);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidDismiss", "windowSnapPreviewDismissed",
                                                           "windowResizePreviewDismissed", "clickTeachDidCancel",
                                                           "windowSwitcherShouldCancel"}));
    manager->setSystemSuspended(false);
    delegate->clear();
    events().disableTap(*engineTap(), platform::InputEventType::tapDisabledByTimeout);
    loop().runUntilIdle();
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"gestureDidDismiss", "windowSnapPreviewDismissed",
                                                           "windowResizePreviewDismissed", "clickTeachDidCancel",
                                                           "windowSwitcherShouldCancel"}));
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

using EventTapResetTest = testing::EventTapFixture;

TEST_F(EventTapResetTest, InspectionTokensWrapInsteadOfFailing) {
    std::lock_guard guard(manager->tapStateLockForTesting());
    auto& state = manager->gestureStateForTesting();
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
    EXPECT_TRUE(manager->mouseOwnershipForTesting().isSuppressed(1));
    EXPECT_FALSE(manager->hasActiveAnywhereSession());
    EXPECT_FALSE(manager->gestureStateForTesting().trackingButton);
    EXPECT_FALSE(manager->gestureStateForTesting().hasMovedPastThreshold);
}

} // namespace
} // namespace morvane
