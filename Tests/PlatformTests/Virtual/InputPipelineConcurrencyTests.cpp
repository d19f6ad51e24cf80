/*
 * Puts the input pipeline under load from several threads and then balances the books: what was
 * sent must equal what the tap saw and what was delivered. Totals are read only after the threads
 * have been joined.
 */
#include "Platform/InputEvents.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace morvane::platform {
namespace {

class InputPipelineConcurrencyTest : public testing::VirtualTimeTest {};

// Several threads inject and post at once while a tap counts what passes and the model changes
// underneath: every event is tapped exactly once and delivered exactly once.
TEST_F(InputPipelineConcurrencyTest, EveryEventPassesTheTapAndArrivesOnceUnderContention) {
    auto desktop = VirtualDesktop::create();
    desktop->virtualPermissions()->grantAll();
    desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}});
    const ProcessID app = desktop->addApplication({.name = "Target"});
    desktop->addWindow({.ownerPid = app, .frame = {{0, 0}, {1920, 1080}}});
    desktop->activateApplication(app);
    auto& input = *desktop->services().inputEvents;

    std::atomic<int> tapped{0};
    // The mask names just the two event types the threads send, so each tapped event is one of
    // theirs.
    input.createTap({.eventsOfInterest = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::mouseMoved),
                     .callback = [&](const InputEvent& event) -> std::optional<InputEvent> {
                         tapped.fetch_add(1, std::memory_order_relaxed);
                         return event;
                     }});

    constexpr int perThread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Two threads act as hardware moving the mouse and two post key presses, so both
                // ways into the pipeline run at once.
                if (t % 2 == 0) {
                    desktop->inject(InputEvent::mouse(InputEventType::mouseMoved, {double(i % 100), double(t)}));
                } else {
                    input.post(EventTapLocation::session, InputEvent::keyboard(static_cast<std::uint16_t>(i % 50), true));
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            // The small window covers some of the points the mouse threads use, so the window
            // under the pointer changes while events are on their way.
            const WindowID id = desktop->addWindow({.ownerPid = app, .frame = {{0, 0}, {10, 10}}, .layer = 3});
            (void)input.recentlyPostedEvents();
            desktop->removeWindow(id);
        }
    });
    // Joining orders the relaxed increments before the reads below.
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(tapped.load(), 4 * perThread);
    // An event that goes to no application lands in the system's list, so the sum is 4 × 500 =
    // 2000 however they were split.
    EXPECT_EQ(desktop->receivedEvents(app).size() + desktop->systemReceivedEvents().size(), std::size_t(4 * perThread));
    // Only posted events are ledgered. Two threads post 1000 in total, and the ledger stops at its
    // capacity.
    EXPECT_EQ(input.recentlyPostedEvents().size(), VirtualInputEvents::ledgerCapacity);
}

} // namespace
} // namespace morvane::platform
