// The per-event path allocates nothing in steady state: a counting global operator new, armed
// only on the thread and for the span being measured.
#include "EventTapTestSupport.hpp"

#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/WindowServer.hpp"
#include "Support/CountingOperatorNew.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;
using Type = InputEventType;

class EventTapAllocationTest : public testing::EventTapFixture {
protected:
    // Handles `event` on the tap thread `count` times after a warm-up; gives the allocations made.
    std::size_t allocationsHandling(InputEvent event, int count) {
        std::size_t counted = 0;
        const auto registration = manager->registration();
        // The first event asks for a window list; let that read finish before the rest (the
        // clock stands still, so no later event asks again).
        EventTapRunLoopThread::shared().performAndWait([&] {
            InputEvent copy = event;
            (void)manager->handleEvent(copy.type, copy, registration);
        });
        EXPECT_TRUE(loop().runUntil([] { return !InputWindowCache::shared().isReadInFlight() && !InputWindowCache::shared().pendingRead(); }));
        EventTapRunLoopThread::shared().performAndWait([&] {
            for (int i = 0; i < 50; ++i) {
                InputEvent copy = event;
                (void)manager->handleEvent(copy.type, copy, registration);
            }
            InputEvent copy = event;
            counted = morvane::testing::allocationsDuring([&] {
                for (int i = 0; i < count; ++i) (void)manager->handleEvent(copy.type, copy, registration);
            });
        });
        return counted;
    }

    static InputEvent hardware(Type type, std::uint32_t button = 0) {
        auto event = mouse(type, {700, 500}, button);
        event.hardwareSenderID = 0x100000123;
        event.timestamp = platform::clock().rawUptimeNanoseconds();
        event.setIntegerField(platform::EventField::mouseEventWindowUnderMousePointerThatCanHandleThisEvent, 1);
        return event;
    }
};

TEST_F(EventTapAllocationTest, MovesAndDragsAllocateNothing) {
    // A bundle identifier too long for the small-string buffer, as most are.
    desktop->updateApplication(appPid, [](platform::VirtualApplication& app) { app.bundleIdentifier = "com.example.editor.with.a.long.identifier"; });
    MainThreadUISnapshotCache::shared().refreshNow();
    // The window list the tap side reads, as the input-window tracker keeps it.
    InputWindowCache::shared().invalidate();
    InputWindowCache::shared().requestRead({700, 500}, {{{0, 0}, {1440, 900}}}, {}, true);
    ASSERT_TRUE(loop().runUntil([] { return !InputWindowCache::shared().isReadInFlight() && !InputWindowCache::shared().pendingRead(); }));
    ASSERT_TRUE(InputWindowCache::shared().cachedSnapshot(true, 0.5));
    ASSERT_TRUE(manager->start());
    loop().runUntilIdle();

    // The counter counts.
    EXPECT_EQ(morvane::testing::allocationsDuring([] { ::operator delete(::operator new(16)); }), 1u);

    EXPECT_EQ(allocationsHandling(hardware(Type::mouseMoved), 1000), 0u);
    auto wheel = hardware(Type::scrollWheel);
    wheel.setIntegerField(platform::EventField::scrollWheelEventIsContinuous, 1);
    // The frame itself allocates nothing for a wheel step; smooth scrolling hands every step back
    // as a new event (its result is a value), which is its one allocation.
    EXPECT_LE(allocationsHandling(wheel, 1000), 1000u);

    manager->setTrackingForTesting(true);
    manager->withStateForTesting([](InputMouseOwnership& ownership, EventTapGestureState& gesture) {
        ownership.claim(1, false, platform::clock().uptime());
        gesture.trackingButton = 1;
        gesture.hasMovedPastThreshold = true;
    });
    EXPECT_EQ(allocationsHandling(hardware(Type::rightMouseDragged, 1), 1000), 0u);
}

} // namespace
} // namespace morvane
