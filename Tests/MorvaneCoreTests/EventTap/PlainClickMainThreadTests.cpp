#include "GestureTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace morvane {
namespace {

using testing::GestureEndToEndTest;
using platform::InputEvent;
using platform::Point;
using Type = platform::InputEventType;

// With neither the trail nor the action badge the main thread shows nothing for a gesture, so a
// plain click handed back must not wake it at all (each wake of a sleeping thread costs about as
// much as the click's own work there); a stroke that runs a rule is told whole at its release,
// its start still dated from the press.
class PlainClickMainThreadTest : public GestureEndToEndTest {
protected:
    void SetUp() override {
        GestureEndToEndTest::SetUp();
        restartWith([this](EventTapEnvironment& io) {
            io.ui = [this, ui = io.ui](std::function<void()> work) {
                ++mainPosts;
                ui(std::move(work));
            };
        });
    }

    void show(bool trail, bool badge) {
        setConfig([&](AppConfig& c) {
            c.general.showGestureTrail = trail;
            c.general.showActionHUD = badge;
        });
        loop().runUntilIdle();
        strokes->calls.clear();
        strokes->lateStartsSecondsAgo.clear();
        submitted.clear();
        mainPosts = 0;
    }

    int mainPosts = 0;
};

TEST_F(PlainClickMainThreadTest, APlainClickWakesTheMainThreadOnlyWhereItShowsTheGesture) {
    struct Row {
        bool trail, badge;
        std::vector<std::string> calls;
    };
    for (const Row& row : {Row{false, false, {}}, Row{true, false, {"start", "dismiss"}}, Row{false, true, {"start", "dismiss"}},
                           Row{true, true, {"start", "dismiss"}}}) {
        const std::string label = std::string("trail ") + (row.trail ? "on" : "off") + ", badge " + (row.badge ? "on" : "off");
        show(row.trail, row.badge);
        click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 0.05);
        ASSERT_NE(onlyClick(), nullptr) << label;
        EXPECT_EQ(onlyClick()->point, (Point{200, 300})) << label;
        EXPECT_EQ(strokes->calls, row.calls) << label;
        EXPECT_EQ(mainPosts > 0, !row.calls.empty()) << label;
        // Nothing of the click is left behind for the next gesture to find.
        EXPECT_FALSE(manager->activeTargetBundleId()) << label;
        EXPECT_FALSE(manager->isGestureTracking()) << label;
    }
}

TEST_F(PlainClickMainThreadTest, WithNothingShownAStrokeIsToldAtItsReleaseAndACancelledOneNotAtAll) {
    show(false, false);
    // Sixty 10 ms steps: the stroke's press was 0.6 s before its release.
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "end"}));
    ASSERT_EQ(strokes->ends.size(), 1u);
    EXPECT_EQ(strokes->ends[0].pattern, "R");
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
    ASSERT_EQ(strokes->lateStartsSecondsAgo.size(), 1u);
    EXPECT_NEAR(strokes->lateStartsSecondsAgo[0], 0.6, 0.011);

    // Escape mid-stroke: cancelled and swallowed, with nothing to take down on the main thread.
    show(false, false);
    inject(button(Type::rightMouseDown, {100, 400}, 1));
    for (int x = 105; x <= 200; x += 5) inject(button(Type::rightMouseDragged, {double(x), 400}, 1));
    inject(InputEvent::keyboard(53, true));
    inject(button(Type::rightMouseUp, {200, 400}, 1));
    loop().runUntilIdle();
    EXPECT_TRUE(strokes->calls.empty());
    EXPECT_EQ(mainPosts, 0);
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(receivedButtonEvents().empty());
    EXPECT_FALSE(manager->activeTargetBundleId());
}

} // namespace
} // namespace morvane
