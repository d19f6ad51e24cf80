#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Input/InputFeedbackGuard.hpp"
#include "Platform/Host/Clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;
using Type = InputEventType;

class EventTapDispatcherTest : public testing::EventTapFixture {
protected:
    // The base SetUp comes first, as it provides the manager. Running the loop until idle finishes
    // the work queued by the start, so no test begins halfway through it.
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
    }

    // Stands in for a feature that takes right-button presses: the press is swallowed and the
    // button owned (suppressed or not) until its release.
    void claimRightPresses(bool suppress) {
        manager->setFeatureStandInForTesting(
            [suppress](EventTapManager& self, InputEventType type, InputEvent&) -> std::optional<TapDecision> {
                // Only the press is claimed. Drags and releases get no answer here, so the manager
                // decides them from the ownership.
                if (type != Type::rightMouseDown) return std::nullopt;
                self.mouseOwnershipUnderLock().claim(1, suppress, platform::clock().uptime());
                return TapDecision::swallow;
            });
    }

    // Takes the event by value, so handleEvent works on a copy and a test can pass the same event
    // twice. The registration is read on each call and so belongs to the current manager.
    TapDecision decide(InputEvent event) { return manager->handleEvent(event.type, event, manager->registration()); }

    // A tagged event as our own posts carry it.
    InputEvent tagged(Type type, std::int64_t pid = ownPid, std::uint32_t button = 0) {
        auto event = mouse(type, {100, 100}, button);
        // The event is only built, not posted, so a test can give it a number that the backend's
        // ledger has never seen.
        event.setIntegerField(EventField::eventSourceUserData, EventTapManager::syntheticEventTag);
        event.setIntegerField(EventField::eventSourceUnixProcessID, pid);
        return event;
    }
};

TEST_F(EventTapDispatcherTest, OwnEventsAreTheTagOurPidAndOurPostLedger) {
    std::vector<std::pair<std::int64_t, bool>> loopbacks;
    auto io = makeEnvironment();
    io.noteOwnClickLoopback = [&loopbacks](std::int64_t number, bool isUp) { loopbacks.emplace_back(number, isUp); };
    // The callbacks are handed over at creation, so the loopback hook needs a new manager; the old
    // one is stopped and its queued work run before it is replaced.
    manager->stop();
    loop().runUntilIdle();
    manager = EventTapManager::create(io, delivery);
    ASSERT_TRUE(manager->start());

    // Posted by us: tag, our pid, and the backend's ledger has them.
    for (auto type : {Type::leftMouseDown, Type::leftMouseUp}) {
        auto event = mouse(type, {100, 100});
        event.setIntegerField(EventField::eventSourceUserData, EventTapManager::syntheticEventTag);
        event.setIntegerField(EventField::mouseEventNumber, 7);
        // Posted rather than injected: the post is what enters the event in the ledger.
        events().post(platform::EventTapLocation::session, event);
    }
    EXPECT_EQ(receivedTypes(), (std::vector<Type>{Type::leftMouseDown, Type::leftMouseUp}));
    // Press and release share number 7, and each is noted once, with false for the press and true
    // for the release.
    EXPECT_EQ(loopbacks, (std::vector<std::pair<std::int64_t, bool>>{{7, false}, {7, true}}));

    // The same tag from our pid with an event number we never posted, and from another process:
    // foreign synthetic events, which do not reach the loopback tracker.
    auto unposted = tagged(Type::leftMouseDown);
    // The tag and pid are right here, so only the unknown number 99 tells this event from one of
    // ours.
    unposted.setIntegerField(EventField::mouseEventNumber, 99);
    EXPECT_EQ(decide(unposted), TapDecision::pass);
    auto foreign = tagged(Type::leftMouseUp, 777);
    foreign.setIntegerField(EventField::mouseEventNumber, 8);
    EXPECT_EQ(decide(foreign), TapDecision::pass);
    // The decision is pass for own and foreign events alike, so the unchanged count is what shows
    // that these two were not taken as ours.
    EXPECT_EQ(loopbacks.size(), 2u);
}

TEST_F(EventTapDispatcherTest, AForeignTaggedReleaseEndsTheOwnershipOfItsButton) {
    claimRightPresses(/*suppress=*/false);
    manager->setTrackingForTesting(true);
    // Names the tracked button; the release below has to match it to end the gesture's hold on it.
    manager->withStateForTesting([](InputMouseOwnership&, EventTapGestureState& state) { state.trackingButton = 1; });
    inject(mouse(Type::rightMouseDown, {200, 200}, 1));
    ASSERT_TRUE(manager->mouseOwnershipForTesting().isHeld(1));

    // Another process writes our tag into a release: it is not ours, so the gesture on that
    // button gives the button up instead of the release passing as one of our own events.
    InputEvent release = tagged(Type::rightMouseUp, 777, 1);
    EXPECT_EQ(decide(release), TapDecision::pass);
    EXPECT_FALSE(manager->mouseOwnershipForTesting().isHeld(1));
}

TEST_F(EventTapDispatcherTest, ButtonOwnershipTable) {
    struct Case {
        const char* name;
        bool suppress;
        std::vector<InputEvent> after; // events after the claimed press
        std::vector<Type> expectedAtApplication;
        bool heldAfterwards;
    };
    // The other times are offsets from this one, so press - 1 is older than the press and press +
    // 1 is newer.
    const std::uint64_t press = 5'000'000'000;
    auto at = [](Type type, std::uint64_t timestamp) {
        auto event = mouse(type, {300, 300}, 1);
        event.timestamp = timestamp;
        return event;
    };
    const std::vector<Case> cases{
        {"suppressed press: drags and release are swallowed",
         true,
         {at(Type::rightMouseDragged, press + 1), at(Type::rightMouseDragged, press + 2), at(Type::rightMouseUp, press + 3)},
         {},
         false},
        {"an up older than the press it follows is stale and swallowed",
         false,
         {at(Type::rightMouseUp, press - 1)},
         {},
         true},
        {"a move during a suppressed press passes",
         true,
         {at(Type::mouseMoved, press + 1)},
         {Type::mouseMoved},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->clearReceivedEvents();
        // A case may leave the button held, as the stale release does, so each one starts with no
        // ownership.
        manager->withStateForTesting([](InputMouseOwnership& ownership, EventTapGestureState&) { ownership.removeAll(); });
        claimRightPresses(c.suppress);
        inject(at(Type::rightMouseDown, press));
        for (const auto& event : c.after) inject(event);
        EXPECT_EQ(receivedTypes(), c.expectedAtApplication);
        EXPECT_EQ(manager->mouseOwnershipForTesting().isHeld(1), c.heldAfterwards);
        EXPECT_EQ(events().refusedSwallowCount(), 0u);
        // End the press for the next case.
        manager->setFeatureStandInForTesting(nullptr);
        inject(at(Type::rightMouseUp, press + 10));
    }
}

TEST_F(EventTapDispatcherTest, FrameRulesTable) {
    struct Case {
        const char* name;
        InputEvent event;
        TapDecision expected;
    };
    auto nanMove = mouse(Type::mouseMoved, {std::numeric_limits<double>::quiet_NaN(), 10});
    // The largest float is about 3.4e38, so 1e300 is finite as a double but does not fit.
    auto hugeDrag = mouse(Type::leftMouseDragged, {1e300, 10});
    auto button40 = mouse(Type::otherMouseDown, {10, 10}, 40);
    auto wideKey = InputEvent::keyboard(0, true);
    // 16 bits end at 65535; cut to that width, 70000 would turn into the key code 4464.
    wideKey.setIntegerField(EventField::keyboardEventKeycode, 70000);
    const std::vector<Case> cases{
        {"a move at a NaN location is swallowed", nanMove, TapDecision::swallow},
        {"a drag beyond single precision is swallowed", hugeDrag, TapDecision::swallow},
        {"an other-mouse button number of 40 passes", button40, TapDecision::pass},
        {"a key code beyond 16 bits passes", wideKey, TapDecision::pass},
        {"a tap-disabled notice reaching the frame passes", mouse(Type::tapDisabledByUserInput, {0, 0}), TapDecision::pass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputEvent event = c.event;
        bool needsRecovery = false;
        // dispatchEvent is called directly here, so the test takes the tap-state lock itself, anew
        // for each case.
        std::lock_guard guard(manager->tapStateLockForTesting());
        EXPECT_EQ(manager->dispatchEvent(event.type, event, needsRecovery), c.expected);
        // Stays false in each case, the tap-disabled notice included: none of these events asks
        // for recovery.
        EXPECT_FALSE(needsRecovery);
    }
}

TEST_F(EventTapDispatcherTest, OwnScrollIsTheSwitchersWhileASessionIsOpen) {
    auto scroll = tagged(Type::scrollWheel);
    EXPECT_EQ(decide(scroll), TapDecision::pass);
    // The same event is decided before and after this line, so the open session alone turns pass
    // into swallow.
    manager->windowSwitcherGate().activateHoldModifier(WindowSwitcherPrimaryModifier::option, UUID::random());
    EXPECT_EQ(decide(scroll), TapDecision::swallow);
}

TEST_F(EventTapDispatcherTest, AFloodOfUnidentifiedPressesTripsAtTheThirteenth) {
    // Without a hardware identity the presses are counted; the second half turns it back on and
    // sends more of them, faster.
    events().setHardwareIdentityAvailable(false);
    for (int i = 1; i <= 13; ++i) {
        inject(mouse(Type::leftMouseDown, {50, 50}));
        inject(mouse(Type::leftMouseUp, {50, 50}));
        // Spaces the presses 0.05 s apart, so the thirteenth comes 0.6 s after the first.
        clock().advance(0.05);
        EXPECT_EQ(manager->isRecovering(), i == 13) << "press " << i;
    }
    // The thirteenth press still reached the application; the recovery waits at least 2 s.
    EXPECT_EQ(received().size(), 26u);
    ASSERT_FALSE(recordedDelays().empty());
    EXPECT_EQ(recordedDelays().back(), 2.0);

    // Presses that carry a hardware identity are never counted.
    manager->stop();
    loop().runUntilIdle();
    // A new manager, so neither the recovery nor the count from the flood carries over.
    makeManager();
    ASSERT_TRUE(manager->start());
    events().setHardwareIdentityAvailable(true);
    // Twenty presses with the clock standing still, more than the thirteen that tripped it above.
    for (int i = 0; i < 20; ++i) {
        inject(mouse(Type::leftMouseDown, {50, 50}));
        inject(mouse(Type::leftMouseUp, {50, 50}));
    }
    EXPECT_FALSE(manager->isRecovering());
}

TEST_F(EventTapDispatcherTest, WhileRecoveringOnlyOwnershipIsKept) {
    ASSERT_TRUE(engineTap());
    // The manager is recovering as soon as this returns; the loop is not run in between.
    events().disableTap(*engineTap(), Type::tapDisabledByTimeout);
    ASSERT_TRUE(manager->isRecovering());
    // The system enables the tap again before our timer does; the features are not consulted.
    events().setTapEnabled(*engineTap(), true);
    // Would swallow the press if it were asked, so the press reaching the application shows that
    // it was not.
    claimRightPresses(true);
    inject(mouse(Type::rightMouseDown, {20, 20}, 1));
    inject(mouse(Type::rightMouseUp, {20, 20}, 1));
    EXPECT_EQ(receivedTypes(), (std::vector<Type>{Type::rightMouseDown, Type::rightMouseUp}));
    EXPECT_FALSE(manager->mouseOwnershipForTesting().isHeld(1));
}

TEST_F(EventTapDispatcherTest, AfterStopTheHeldButtonsReleaseIsSwallowedAndTheTapRetired) {
    claimRightPresses(false);
    inject(mouse(Type::rightMouseDown, {400, 400}, 1));
    manager->stop();
    loop().runUntilIdle();
    // A held button keeps the tap alive past the stop: without it the release would reach an
    // application that never saw the press.
    ASSERT_TRUE(engineTap()); // kept for the release
    inject(mouse(Type::rightMouseDragged, {410, 400}, 1));
    inject(mouse(Type::rightMouseUp, {410, 400}, 1));
    EXPECT_TRUE(receivedTypes().empty());
    // The release itself retires the tap, with no further run of the loop.
    EXPECT_FALSE(engineTap());
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
}

TEST_F(EventTapDispatcherTest, AfterStopAHeldButtonIsReleasedByTheFallbackAfterThirtySeconds) {
    claimRightPresses(false);
    inject(mouse(Type::rightMouseDown, {400, 400}, 1));
    manager->stop();
    // No release is sent, so only time can end this: the tap is still there after 29 s and gone
    // after 31 s.
    loop().runFor(29);
    EXPECT_TRUE(engineTap());
    loop().runFor(2);
    EXPECT_FALSE(engineTap());
}

} // namespace
} // namespace morvane
