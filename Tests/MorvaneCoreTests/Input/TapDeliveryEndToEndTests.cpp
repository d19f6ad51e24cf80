#include "DeliveryFixture.hpp"

#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"

namespace morvane {
namespace {

using T = platform::InputEventType;
namespace EventField = platform::EventField;

// The real engine over its live environment, the shared delivery controller and the live replay,
// on the virtual desktop in strict grab mode: a right click the engine swallowed reaches the
// application exactly once, replayed.
class TapDeliveryEndToEndTest : public testing::DeliveryFixture {
public:
    void SetUp() override {
        DeliveryFixture::SetUp();
        // The stand-in dispatcher of the fixture makes way for the real one, which starts delivery itself.
        desktop->services().inputEvents->removeTap(*tap);
        tap.reset();
        InputDeliveryController::shared().stop();
        desktop->virtualInputEvents()->setStrictGrabMode(true);
        std::shared_ptr<InputDeliveryController> delivery(std::shared_ptr<void>{}, &InputDeliveryController::shared());
        manager = EventTapManager::create(EventTapEnvironment::live(), delivery);
        ASSERT_TRUE(manager->start());
        loop().runUntilIdle();
        ASSERT_TRUE(loop().runUntil([] { return InputWindowCache::shared().cachedSnapshot(true, 0.5) != nullptr; }));
        FenroLog::clearFlightRecorder();
    }
    void TearDown() override {
        manager->stop();
        loop().runUntilIdle();
        manager.reset();
        DeliveryFixture::TearDown();
    }
    std::shared_ptr<EventTapManager> manager;
};

TEST_F(TapDeliveryEndToEndTest, ASwallowedRightClickIsReplayedOnceToTheApplication) {
    const auto before = ClickReplayLoopbackTracker::shared().stats();
    desktop->clearReceivedEvents();
    press(1, {400, 300});
    loop().runUntilIdle();
    step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
    settle(0.2);
    const auto events = editorMouseEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, T::rightMouseDown);
    EXPECT_EQ(events[1].type, T::rightMouseUp);
    for (const auto& e : events) {
        EXPECT_EQ(e.location, (platform::Point{400, 300}));
        EXPECT_EQ(e.sourceUserData(), KeySimulation::syntheticEventTag) << "the replay, not the hardware click";
        EXPECT_EQ(e.integerField(EventField::mouseEventClickState), 1);
    }
    const double gap = static_cast<double>(events[1].timestamp - events[0].timestamp) / 1e9;
    EXPECT_GE(gap, 0.012 - 1e-9);
    EXPECT_LE(gap, 0.012 + schedulingSlack);
    const auto after = ClickReplayLoopbackTracker::shared().stats();
    EXPECT_EQ(after.returned - before.returned, 2u) << "both came back through the engine's tap";
    EXPECT_EQ(after.missed, before.missed);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

// A context menu of the editor open at the pop-up-menu level: a right press on it or within 4 pt
// of it is the menu's, passed on untouched; 6 pt away the press is the trigger's again, taken
// and replayed.
TEST_F(TapDeliveryEndToEndTest, ARightPressOnAnOpenPopUpMenuReachesItUntouched) {
    desktop->addWindow({.ownerPid = editor, .title = "", .frame = {{400, 300}, {180, 120}}, .layer = 101});
    refreshSnapshot({400, 300});
    struct Case {
        platform::Point at;
        bool passed;
    };
    for (const auto& c : {Case{{450, 350}, true}, Case{{396, 350}, true}, Case{{394, 350}, false}}) {
        desktop->clearReceivedEvents();
        press(1, c.at);
        loop().runUntilIdle();
        step(0.3, true, [this] { return editorMouseEvents().size() >= 2; });
        settle(0.2);
        const auto events = editorMouseEvents();
        ASSERT_EQ(events.size(), 2u) << c.at.x;
        EXPECT_EQ(events[0].type, T::rightMouseDown) << c.at.x;
        for (const auto& e : events) {
            EXPECT_EQ(e.sourceUserData() != KeySimulation::syntheticEventTag, c.passed) << c.at.x << ": the hardware press, not a replay";
        }
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

} // namespace
} // namespace morvane
