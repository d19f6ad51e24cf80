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
            io.declareGrabs = [this, declare = io.declareGrabs](const platform::DeclaredGrabs& grabs) {
                ++declarations;
                if (declare) declare(grabs);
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
        timerCancels = 0;
    }

    bool escapeDeclared() {
        const auto keys = events().declaredGrabs().keys;
        return std::ranges::count(keys, platform::DeclaredKeyGrab{.keyCode = 53, .anyModifiers = true}) > 0;
    }
    long escapesAtTheApplication() const {
        return std::ranges::count_if(received(), [](const InputEvent& e) { return e.type == Type::keyDown && e.keyCode() == 53; });
    }

    int mainPosts = 0;
    // Declarations of the grabs the backend heard.
    int declarations = 0;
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
        // The timers armed at the press (Escape's, and the presentation's where something is
        // shown) are let go at its release, their deadlines with one call.
        EXPECT_EQ(timerCancels, 1) << label;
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

// Escape is taken from the window in front for a gesture only once the press is no longer a
// click: held still past the delay, or moved past the threshold. A plain click then changes no
// grab at its press or its release (the server's answer to a grab would wake the tap thread).
TEST_F(PlainClickMainThreadTest, EscapeIsTakenOnlyOnceThePressIsNoLongerAClick) {
    struct Row {
        const char* name;
        double heldStill; // before the moves, if any
        std::vector<Point> moves;
        bool taken;
    };
    const std::vector<Row> rows{
        {"a plain click", 0.05, {}, false},
        {"held still just short of the delay", 0.149, {}, false},
        {"held still past the delay", 0.151, {}, true},
        {"moved within the threshold", 0.02, {{202, 300}, {203, 301}}, false},
        {"moved past the threshold", 0.02, {{205, 300}, {215, 300}, {230, 300}}, true},
    };
    for (bool trail : {false, true}) {
        for (const Row& row : rows) {
            const std::string label = std::string(row.name) + (trail ? ", trail on" : ", trail off");
            show(trail, trail);
            ASSERT_FALSE(escapeDeclared()) << label;
            declarations = 0;
            inject(button(Type::rightMouseDown, {200, 300}, 1));
            clock().advance(row.heldStill);
            loop().runFor(0);
            for (const Point& p : row.moves) inject(button(Type::rightMouseDragged, p, 1));
            EXPECT_EQ(escapeDeclared(), row.taken) << label;
            EXPECT_EQ(declarations, row.taken ? 1 : 0) << label;
            inject(button(Type::rightMouseUp, row.moves.empty() ? Point{200, 300} : row.moves.back(), 1));
            loop().runUntilIdle();
            EXPECT_FALSE(escapeDeclared()) << label;
            EXPECT_EQ(declarations, row.taken ? 2 : 0) << label;
            // A deadline left behind would take Escape after the release, or wake the main loop.
            loop().runFor(1);
            EXPECT_FALSE(escapeDeclared()) << label;
            EXPECT_FALSE(manager->isGestureTracking()) << label;
        }
    }
}

// Escape cancels a tracked gesture whenever it comes; it goes no further once the gesture took it.
// Sooner (a press that is still a click, which no person cancels within its first moment) the
// key reaches the window in front as well.
TEST_F(PlainClickMainThreadTest, EscapeCancelsAHeldPressAndIsSwallowedOnceTaken) {
    struct Row {
        const char* name;
        double heldStill;
        bool swallowed;
    };
    for (const Row& row : {Row{"held still past the delay", 0.2, true}, Row{"held 1 s", 1.0, true}, Row{"within the delay", 0.05, false}}) {
        show(false, false);
        const long escapesBefore = escapesAtTheApplication();
        inject(button(Type::rightMouseDown, {200, 300}, 1));
        clock().advance(row.heldStill);
        loop().runFor(0);
        inject(InputEvent::keyboard(53, true));
        EXPECT_FALSE(manager->isGestureTracking()) << row.name;
        EXPECT_FALSE(escapeDeclared()) << row.name;
        inject(InputEvent::keyboard(53, false));
        inject(button(Type::rightMouseUp, {200, 300}, 1));
        loop().runUntilIdle();
        EXPECT_TRUE(submitted.empty()) << row.name << ": a cancelled press gives no click back";
        EXPECT_FALSE(std::ranges::any_of(received(), [](const InputEvent& e) { return e.type == Type::rightMouseDown || e.type == Type::rightMouseUp; }))
            << row.name;
        EXPECT_EQ(escapesAtTheApplication() - escapesBefore, row.swallowed ? 0 : 1) << row.name;
    }
}

} // namespace
} // namespace morvane
