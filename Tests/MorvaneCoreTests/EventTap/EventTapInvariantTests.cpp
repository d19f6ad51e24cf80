/*
 * Drives a right-button stroke through the event tap, interrupts it halfway, and checks both what
 * the application received and what the delegate was told. A handler installed on the manager
 * plays the feature: it claims the button at the press, swallows the drags and posts the gesture's
 * start and end. The table test injects the press and a drag, runs one interruption, then injects
 * another drag and the release. Delegate calls arrive when the main loop runs, so the points where
 * the loop is drained are part of each scenario.
 */
#include "EventTapTestSupport.hpp"

#include "Platform/Host/Clock.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using Type = InputEventType;

// Interruptions of a held trigger button: whatever happens meanwhile, the application never gets
// a release whose press it never got, and every gesture the delegate saw start closes once.
class EventTapInvariantTest : public testing::EventTapFixture {
protected:
    void SetUp() override {
        EventTapFixture::SetUp();
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
        installStrokeStandIn();
    }

    // Stands in for the stroke feature: a right press starts a gesture that owns the button,
    // drags move it, the release ends it.
    void installStrokeStandIn() {
        manager->setFeatureStandInForTesting(
            [this](EventTapManager& self, InputEventType type, InputEvent& event) -> std::optional<TapDecision> {
                auto& state = self.gestureStateForTesting();
                const bool tracking = self.isGestureTracking();
                if (type == Type::rightMouseDown) {
                    self.mouseOwnershipUnderLock().claim(1, false, platform::clock().uptime());
                    revision = self.beginTrackedGesture("com.example.editor");
                    state.trackingButton = 1;
                    self.postGestureStarted(revision, "com.example.editor", event.location);
                    return TapDecision::swallow;
                }
                if (type == Type::rightMouseDragged && tracking) {
                    state.hasMovedPastThreshold = true;
                    return TapDecision::swallow;
                }
                // Tracking is switched off before the end is posted, so another release would not
                // enter this branch. The revision saved at the press ties this end to its own
                // start.
                if (type == Type::rightMouseUp && tracking) {
                    self.setTrackingForTesting(false);
                    state.trackingButton.reset();
                    self.mouseOwnershipUnderLock().forget(1);
                    self.postGestureEnded(revision, true, "R", std::nullopt, "com.example.editor");
                    return TapDecision::swallow;
                }
                return std::nullopt;
            });
    }

    // The application's button stream is balanced: no release without its press.
    void expectBalancedButtonStream() {
        // A press still open at the end is accepted; what fails is a release arriving at a count
        // of 0. That release leaves -1, so the next press only brings the count back to 0 and its
        // release is reported as well.
        int down = 0;
        for (const auto& event : received()) {
            if (event.type == Type::rightMouseDown) ++down;
            if (event.type == Type::rightMouseUp) {
                EXPECT_GT(down, 0) << "a release reached the application without its press";
                --down;
            }
        }
    }

    // Every gesture start the delegate saw is followed by exactly one closing call.
    void expectEachStartClosedOnce() {
        // Closings before the first start are ignored. For example dismiss, start, end gives -1,
        // 0, 1 and passes, while start, cancel, dismiss gives 0, 1, 2 and fails the last check.
        int open = -1; // closings since the last start; -1 before any start
        int starts = 0;
        for (const auto& call : delegate->calls()) {
            if (call == "gestureDidStart") {
                EXPECT_TRUE(open == -1 || open == 1) << "a gesture started before the previous one closed";
                open = 0;
                ++starts;
            } else if (call == "gestureDidEnd" || call == "gestureDidCancel" || call == "gestureDidDismiss") {
                if (open >= 0) ++open;
            }
        }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(open, 1) << "closings after the start";
    }

    std::uint64_t revision = 0;
};

TEST_F(EventTapInvariantTest, InterruptionsOfAHeldButtonTable) {
    struct Scenario {
        const char* name;
        std::function<void()> interrupt;
    };
    const std::vector<Scenario> scenarios{
        {"nothing interrupts", [] {}},
        {"stop while the button is held",
         [this] {
             manager->stop();
             platform::MainLoop::shared().runUntilIdle();
         }},
        {"the tap is disabled during the hold and brought back",
         [this] {
             events().disableTap(*engineTap(), Type::tapDisabledByTimeout);
             platform::MainLoop::shared().runFor(1);
         }},
        {"a forced reconnect during the hold",
         [this] {
             EXPECT_TRUE(manager->verifyOrReconnect(true));
             platform::MainLoop::shared().runUntilIdle();
         }},
        {"the system suspends during the hold",
         [this] {
             manager->setSystemSuspended(true);
             platform::MainLoop::shared().runUntilIdle();
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh engine per scenario.
        manager->stop();
        loop().runUntilIdle();
        makeManager();
        ASSERT_TRUE(manager->start());
        // The handler belongs to the manager it was set on, so the new manager needs its own.
        installStrokeStandIn();
        desktop->clearReceivedEvents();
        loop().runUntilIdle();

        inject(mouse(Type::rightMouseDown, {300, 300}, 1));
        inject(mouse(Type::rightMouseDragged, {340, 300}, 1));
        // Without this run the start would still be queued when the interruption comes, and the
        // check for one start could fail.
        loop().runUntilIdle(); // the delegate sees the start
        scenario.interrupt();
        inject(mouse(Type::rightMouseDragged, {380, 300}, 1));
        inject(mouse(Type::rightMouseUp, {380, 300}, 1));
        loop().runUntilIdle();

        expectBalancedButtonStream();
        // Stricter than the balance check, which would also accept a press and its release both
        // passing through.
        EXPECT_TRUE(received().empty()) << "the held press and everything of it stay with the engine";
        expectEachStartClosedOnce();
        EXPECT_EQ(events().refusedSwallowCount(), 0u);
        EXPECT_FALSE(manager->mouseOwnershipForTesting().isHeld(1));
    }
}

} // namespace
} // namespace morvane
