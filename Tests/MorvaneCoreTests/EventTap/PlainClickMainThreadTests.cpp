#include "GestureTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace morvane {
namespace {

using testing::GestureEndToEndTest;
using platform::InputEvent;
using platform::Point;
using Type = platform::InputEventType;

// A plain click handed back shows nothing, with the trail and the action badge on or off, so it
// must not wake the main thread at all (each wake of a sleeping thread costs about as much as the
// click's own work there). The main thread is told of a gesture's start once it needs it: the
// stroke's first record, the press held still for the presentation delay (where something is
// shown), or the release of a stroke that runs a rule; the start is dated from the press.
class PlainClickMainThreadTest : public GestureEndToEndTest {
protected:
    void SetUp() override {
        GestureEndToEndTest::SetUp();
        restartWith([this](EventTapEnvironment& io) {
            io.ui = [this, ui = io.ui](std::function<void()> work) {
                ++mainPosts;
                ui(std::move(work));
            };
            io.timersCancelled = [this] { ++timerCancels; };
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
        timerCancels = 0;
    }

    int mainPosts = 0;
    // Cancelled timers whose deadlines were let go, so as to wake nothing.
    int timerCancels = 0;
};

TEST_F(PlainClickMainThreadTest, APlainClickWakesTheMainThreadOnlyWhereItShowsTheGesture) {
    struct Row {
        bool trail, badge;
        std::vector<std::string> calls;
    };
    // The first gesture that shows something is told at its press: the main thread makes the
    // trail's window there, ahead of a stroke's first frame.
    std::vector<Row> rows{Row{false, false, {}}, Row{true, true, {"start", "dismiss"}}};
    for (bool trail : {false, true}) {
        for (bool badge : {false, true}) rows.push_back(Row{trail, badge, {}});
    }
    for (const Row& row : rows) {
        const std::string label = std::string("trail ") + (row.trail ? "on" : "off") + ", badge " + (row.badge ? "on" : "off");
        show(row.trail, row.badge);
        click(Type::rightMouseDown, Type::rightMouseUp, 1, {200, 300}, 0.05);
        ASSERT_NE(onlyClick(), nullptr) << label;
        EXPECT_EQ(onlyClick()->point, (Point{200, 300})) << label;
        EXPECT_EQ(strokes->calls, row.calls) << label;
        EXPECT_EQ(mainPosts > 0, !row.calls.empty()) << label;
        // The presentation timer armed at a press that shows something is let go at its release.
        EXPECT_EQ(timerCancels, row.calls.empty() && (row.trail || row.badge) ? 1 : 0) << label;
        // Its deadline runs nothing either.
        mainPosts = 0;
        loop().runFor(1);
        EXPECT_EQ(mainPosts, 0) << label;
        EXPECT_EQ(strokes->calls, row.calls) << label;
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

// With the trail shown, the main thread is told of a press at the presentation delay if the
// button is held still (the trail window and the badge's coach and cheat sheet come then), or at
// the stroke's first record, ahead of it.
TEST_F(PlainClickMainThreadTest, WithTheTrailShownAHeldPressIsToldAtTheDelayAndAStrokeAtItsFirstRecord) {
    show(true, true);
    click(Type::rightMouseDown, Type::rightMouseUp, 1, {50, 50}, 0.05); // told at its press: the first shown
    show(true, true);

    inject(button(Type::rightMouseDown, {200, 300}, 1));
    clock().advance(0.149);
    loop().runFor(0);
    EXPECT_TRUE(strokes->calls.empty());
    EXPECT_EQ(mainPosts, 0);
    clock().advance(0.002);
    loop().runFor(0);
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start"}));
    ASSERT_EQ(strokes->lateStartsSecondsAgo.size(), 1u);
    EXPECT_NEAR(strokes->lateStartsSecondsAgo[0], 0.15, 0.002);
    inject(button(Type::rightMouseUp, {200, 300}, 1));
    loop().runUntilIdle();
    EXPECT_EQ(strokes->calls, (std::vector<std::string>{"start", "dismiss"}));
    ASSERT_NE(onlyClick(), nullptr);
    EXPECT_EQ(timerCancels, 0);

    // Sixty 10 ms steps: the first record goes out 10 ms after the press, its start just ahead.
    show(true, true);
    stroke(Type::rightMouseDown, Type::rightMouseDragged, Type::rightMouseUp, 1, {{100, 400}, {400, 400}});
    ASSERT_GE(strokes->calls.size(), 3u);
    EXPECT_EQ(strokes->calls.front(), "start");
    EXPECT_EQ(strokes->calls[1], "update");
    EXPECT_EQ(strokes->calls.back(), "end");
    EXPECT_EQ(std::count(strokes->calls.begin(), strokes->calls.end(), "start"), 1);
    ASSERT_EQ(strokes->lateStartsSecondsAgo.size(), 1u);
    EXPECT_LT(strokes->lateStartsSecondsAgo[0], 0.15);
    ASSERT_NE(onlyAction(), nullptr);
    EXPECT_EQ(onlyAction()->action, maximize);
}

} // namespace
} // namespace morvane
