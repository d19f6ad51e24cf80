#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "Platform/Host/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using Type = InputEventType;

// The tap thread handles events while the main thread runs the engine's steps and timers, swaps
// hooks and the configuration, reads the health and reconnects; run under ThreadSanitizer.
class EventTapConcurrencyTest : public testing::EventTapFixture {};

TEST_F(EventTapConcurrencyTest, TheTapThreadAndTheMainThreadShareTheEngine) {
    ASSERT_TRUE(manager->start());
    loop().runUntilIdle();
    // Atomic because the hook counts on the thread that handles the key, while the test reads the
    // total on the main thread.
    std::atomic<int> hookCalls{0};
    manager->setFeatureStandInForTesting([](EventTapManager& self, InputEventType type, InputEvent& event) -> std::optional<TapDecision> {
        auto& state = self.gestureStateForTesting();
        if (type == Type::rightMouseDown) {
            self.mouseOwnershipUnderLock().claim(1, false, platform::clock().uptime());
            // The revision of the gesture just begun goes with its start notice, so the begin has
            // to come before the post.
            const auto revision = self.beginTrackedGesture("com.example.editor");
            state.trackingButton = 1;
            self.postGestureStarted(revision, "com.example.editor", event.location);
            return TapDecision::swallow;
        }
        // With no gesture tracked, the release falls through to nullopt and the manager's own
        // rules decide it.
        if (type == Type::rightMouseUp && self.isGestureTracking()) {
            self.setTrackingForTesting(false);
            state.trackingButton.reset();
            self.mouseOwnershipUnderLock().forget(1);
            self.postGestureEnded(self.gestureRevision(), true, "R", std::nullopt, std::nullopt);
            return TapDecision::swallow;
        }
        if (type == Type::mouseMoved) {
            (void)self.callShouldBypassGestureAtPoint(event.location);
            self.postSwitcherPointerMove(event.location, UUID{});
        }
        return std::nullopt;
    });

    manager->setShouldBypassKeyboardHandling([&hookCalls] {
        ++hookCalls;
        return false;
    });
    std::atomic<bool> done{false};
    // Captures locals by reference; they stay alive because the loop below does not end before
    // done is set.
    EventTapRunLoopThread::shared().perform([&] {
        for (int i = 0; i < 400; ++i) {
            inject(mouse(Type::mouseMoved, {double(i % 500), 100}));
            inject(mouse(Type::rightMouseDown, {200, 200}, 1));
            inject(mouse(Type::rightMouseDragged, {260, 200}, 1));
            inject(mouse(Type::rightMouseUp, {260, 200}, 1));
            inject(platform::InputEvent::keyboard(0, true));
            (void)MainThreadUISnapshotCache::shared().containsOwnWindow({10, 10});
            (void)MainThreadUISnapshotCache::shared().snapshotProcess(appPid);
        }
        done = true;
    });

    int round = 0;
    double advanced = 0;
    while (!done) {
        ++round;
        // Counts like the hook it replaces, so hookCalls grows whichever of the two a key meets.
        manager->setShouldBypassKeyboardHandling([&hookCalls] {
            ++hookCalls;
            return false;
        });
        manager->setShouldBypassGestureAtPoint([](platform::Point) { return false; });
        // Alternates: round 50 turns smooth scrolling off, round 100 turns it on.
        if (round % 50 == 0) setConfig([round](AppConfig& c) { c.general.enableSmoothMouseScrolling = round % 100 == 0; });
        if (round % 200 == 0) (void)manager->verifyOrReconnect(true);
        if (round % 30 == 0) MainThreadUISnapshotCache::shared().refreshNow();
        (void)manager->atomicHealthSnapshot();
        (void)manager->isReceivingEvents();
        // Time moves, so the watchdog and the steps' timers fire, but slowly: a press held past
        // 10 s of virtual time while the tap thread waits would count as a lost release.
        if (round % 20 == 0 && advanced < 6.0) {
            // Stops at about 6 s in total, however often the loop turns, which stays under the 10
            // s limit.
            clock().advance(0.05);
            advanced += 0.05;
        }
        loop().runPending();
        std::this_thread::yield();
    }
    // Runs what the tap thread posted after the loop's last pass, before the final state is read.
    loop().runUntilIdle();
    EXPECT_GT(hookCalls.load(), 0);
    EXPECT_FALSE(manager->mouseOwnershipForTesting().isHeld(1));
    // Nothing of the right button reached the application alone.
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
    EXPECT_EQ(events().refusedSwallowCount(), 0u);
    int down = 0;
    for (const auto& event : received()) {
        if (event.type == Type::rightMouseDown) ++down;
        if (event.type == Type::rightMouseUp) {
            // Compares the count before lowering it: press then release gives 1 > 0, while a
            // release with no press before it gives 0 > 0 and fails.
            EXPECT_GT(down--, 0);
        }
    }
}

} // namespace
} // namespace morvane
