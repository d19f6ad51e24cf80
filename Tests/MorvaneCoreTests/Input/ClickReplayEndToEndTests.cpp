#include "DeliveryFixture.hpp"

#include "MorvaneCore/Input/ClickHandBackThread.hpp"

#include <future>

namespace morvane {
namespace {

namespace EventField = platform::EventField;
using T = platform::InputEventType;
namespace EventFlag = platform::EventFlag;

class ClickReplayEndToEndTest : public testing::DeliveryFixture {
protected:
    // Runs the submission to the poster and lets virtual time pass until the pair arrived.
    void deliver() {
        loop().runUntilIdle();
        step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
        settle(0.2); // the loopback time-outs run out
    }
};

TEST_F(ClickReplayEndToEndTest, ClickTable) {
    struct Row {
        const char* name;
        TriggerButtonType trigger;
        std::uint32_t button;
        platform::EventFlags heldFlags;
        std::string bundle;
        int physicalClicks; // 2: a double click, the second press is replayed
        T down, up;
        platform::EventFlags flags;
        std::int64_t clickState;
        double gap;
    };
    const std::vector<Row> rows{
        {"right click", TriggerButtonType::rightMouse, 1, EventFlag::shift, "com.example.editor", 1, T::rightMouseDown,
         T::rightMouseUp, 0, 1, 0.012},
        {"right click on a slow context menu", TriggerButtonType::rightMouse, 1, 0, "com.apple.finder", 1, T::rightMouseDown,
         T::rightMouseUp, 0, 1, 0.06},
        {"double right click keeps its count", TriggerButtonType::rightMouse, 1, 0, "com.example.editor", 2,
         T::rightMouseDown, T::rightMouseUp, 0, 2, 0.012},
        {"middle click never carries modifiers", TriggerButtonType::middleMouse, 2, EventFlag::command,
         "com.example.editor", 1, T::otherMouseDown, T::otherMouseUp, 0, 1, 0.012},
        {"option-left click carries only option", TriggerButtonType::leftMouseWithOption, 0,
         EventFlag::alternate | EventFlag::shift, "com.example.editor", 1, T::leftMouseDown, T::leftMouseUp,
         EventFlag::alternate, 1, 0.012},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clock().advance(1.0); // the rows are not one another's double clicks
        desktop->updateApplication(editor, [&](platform::VirtualApplication& app) { app.bundleIdentifier = row.bundle; });
        MainThreadUISnapshotCache::shared().refresh();
        refreshSnapshot();
        setTrigger(row.trigger);
        SyntheticMouseEventFactory::resetClickStateForTesting();
        const auto before = ClickReplayLoopbackTracker::shared().stats();
        const platform::Point at{400, 300};
        if (row.physicalClicks == 2) {
            press(row.button, at, row.heldFlags);
            deliver();
            clock().advance(0.1);
        }
        desktop->clearReceivedEvents();
        FenroLog::clearFlightRecorder();
        press(row.button, at, row.heldFlags);
        deliver();

        const auto events = editorMouseEvents();
        ASSERT_EQ(events.size(), 2u) << "exactly one down and one up";
        const auto& down = events[0];
        const auto& up = events[1];
        EXPECT_EQ(down.type, row.down);
        EXPECT_EQ(up.type, row.up);
        for (const auto* e : {&down, &up}) {
            EXPECT_EQ(e->location, at);
            EXPECT_EQ(e->integerField(EventField::mouseEventButtonNumber), row.button);
            EXPECT_EQ(e->integerField(EventField::mouseEventClickState), row.clickState);
            EXPECT_EQ(e->flags & SyntheticMouseEventFactory::intentionalModifierMask, row.flags);
        }
        const double gap = static_cast<double>(up.timestamp - down.timestamp) / 1e9;
        EXPECT_GE(gap, row.gap - 1e-9);
        EXPECT_LE(gap, row.gap + schedulingSlack);
        const auto after = ClickReplayLoopbackTracker::shared().stats();
        EXPECT_EQ(after.returned - before.returned, 2u * row.physicalClicks) << "the loopback note of down and up";
        EXPECT_EQ(after.missed, before.missed);
        EXPECT_EQ(ClickReplayLoopbackTracker::shared().pendingCount(), 0u);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
}

// The up never waits for the main thread: with the main loop blocked right after the down, the
// up still follows the down by the release delay.
TEST_F(ClickReplayEndToEndTest, TheUpArrivesOnTimeWhileTheMainLoopIsBlocked) {
    press(1, {400, 300});
    loop().runUntilIdle(); // the submission reaches the sequencer, which hands the pair to the poster
    // From here on the main loop does not run for 1.6 s.
    step(1.6, false, [this] { return editorMouseEvents().size() >= 2; });
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u) << "the up arrived while the main loop was blocked";
    const double gap = static_cast<double>(events[1].timestamp - events[0].timestamp) / 1e9;
    EXPECT_LE(gap, 0.012 + schedulingSlack);
    settle(0.3);
    EXPECT_EQ(ClickReplayLoopbackTracker::shared().stats().missed, 0u);
    EXPECT_EQ(editorMouseEvents().size(), 2u);
}

// A swallowed click is handed back whatever the main thread does: with the main loop never run
// from the first press on, for longer than a click's deadline, three clicks reach the
// application, each down and up at its place, in the order made.
TEST_F(ClickReplayEndToEndTest, ClicksMadeWhileTheMainLoopIsBlockedArriveInOrder) {
    const std::vector<platform::Point> places{{400, 300}, {420, 300}, {440, 310}};
    for (const auto& at : places) {
        press(1, at);
        step(0.05, false);
    }
    step(1.6, false, [&] { return editorMouseEvents().size() >= 2 * places.size(); });
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2 * places.size()) << "every click arrived while the main loop was blocked";
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(events[2 * i].type, T::rightMouseDown);
        EXPECT_EQ(events[2 * i + 1].type, T::rightMouseUp);
        EXPECT_EQ(events[2 * i].location, places[i]);
    }
    loop().runUntilIdle();
    settle(0.3);
    EXPECT_EQ(editorMouseEvents().size(), 2 * places.size());
    EXPECT_EQ(ClickReplayLoopbackTracker::shared().stats().missed, 0u);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(ClickReplayEndToEndTest, NothingIsPostedAfterDeliveryStopped) {
    // The hand-back thread is kept busy, so that the click still waits when delivery stops.
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    ClickHandBackThread::shared().async([opened] { opened.wait(); });
    press(1, {400, 300});
    InputDeliveryController::shared().stop();
    gate.set_value();
    loop().runUntilIdle();
    settle(0.1);
    EXPECT_TRUE(editorMouseEvents().empty());
    InputDeliveryController::shared().start();
}

TEST_F(ClickReplayEndToEndTest, AModifiedClickRunsOnlyUnderTheDeliveryEpoch) {
    const auto epoch = InputDeliveryController::shared().activeEpoch();
    ASSERT_TRUE(InputDeliveryNative::replayModifiedClick(0, {400, 300}, EventFlag::command, 1, epoch));
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].flags & SyntheticMouseEventFactory::intentionalModifierMask, EventFlag::command);
    desktop->clearReceivedEvents();
    InputDeliveryController::shared().stop();
    InputDeliveryController::shared().start();
    EXPECT_FALSE(InputDeliveryNative::replayModifiedClick(0, {400, 300}, EventFlag::command, 1, epoch))
        << "a click of an earlier run of delivery is not posted";
    settle(0.1);
    EXPECT_TRUE(editorMouseEvents().empty());
}

} // namespace
} // namespace morvane
