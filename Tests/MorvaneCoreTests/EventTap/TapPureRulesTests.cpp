#include "MorvaneCore/EventTap/AnywhereFrameRules.hpp"
#include "MorvaneCore/EventTap/EdgeScrollManager.hpp"
#include "MorvaneCore/EventTap/GestureStrokeTracking.hpp"
#include "MorvaneCore/EventTap/TapPressRules.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace morvane {
namespace {

namespace G = GestureStrokeTracking;
using platform::Point;
using platform::Rect;

// The keystrokes of this desktop that change the windows on screen (stored flags: command is
// Ctrl, option Alt, control Super).
TEST(TapPressRules, KeystrokesThatChangeWindowsAreThisDesktops) {
    namespace F = platform::EventFlag;
    const struct {
        const char* chord;
        std::int64_t key;
        platform::EventFlags flags;
        bool changes;
    } rows[] = {
        {"Esc", 53, 0, true},
        {"Alt+Tab", 48, F::alternate, true},
        {"Alt+Shift+Tab", 48, F::alternate | F::shift, true},
        {"Alt+F4", 118, F::alternate, true},
        {"Alt+`", 50, F::alternate, true},
        {"Super+Tab", 48, F::control, true},
        {"Super+Up", 126, F::control, true},
        {"Super+D", 2, F::control, true},
        {"Super+1", 18, F::control, true},
        {"Ctrl+W", 13, F::command, true},
        {"Ctrl+Q", 12, F::command, true},
        {"Ctrl+Tab", 48, F::command, true},
        {"Ctrl+Page Down", 121, F::command, true},
        {"Ctrl+3", 20, F::command, true},
        {"Ctrl+Alt+Right", 124, F::command | F::alternate, true},
        {"Ctrl+H", 4, F::command, false},
        {"Ctrl+M", 46, F::command, false},
        {"Alt+F", 3, F::alternate, false},
        {"Tab", 48, 0, false},
        {"Ctrl+Alt+Tab", 48, F::command | F::alternate, false},
        {"F4", 118, 0, false},
        {"a key past 16 bits", 0x10035, 0, false},
    };
    for (const auto& row : rows) EXPECT_EQ(TapPressRules::keystrokeChangesWindows(row.key, row.flags), row.changes) << row.chord;
}

// A window manager draws the close button at the left or, mostly, at the right.
TEST(TapPressRules, TheCloseButtonAreaIsInEitherTopCorner) {
    const Rect frame{{100, 200}, {600, 400}};
    EXPECT_TRUE(TapPressRules::isInCloseButtonArea({110, 210}, frame));
    EXPECT_TRUE(TapPressRules::isInCloseButtonArea({690, 210}, frame)) << "the right corner";
    EXPECT_FALSE(TapPressRules::isInCloseButtonArea({400, 210}, frame));
    EXPECT_FALSE(TapPressRules::isInCloseButtonArea({690, 260}, frame));
}

TEST(MenuBarBand, ThirtyEightPointsUnderTheDisplayTop) {
    const std::vector<Rect> frames{{{0, 25}, {1440, 875}}};
    EXPECT_TRUE(isPointInMenuBarBand({100, 10}, frames));  // above the display: the fallback band
    EXPECT_TRUE(isPointInMenuBarBand({100, 63}, frames));
    EXPECT_FALSE(isPointInMenuBarBand({100, 64}, frames));
    EXPECT_TRUE(isPointInMenuBarBand({100, 38}, {}));
    EXPECT_FALSE(isPointInMenuBarBand({100, 39}, {}));
    EXPECT_FALSE(isPointInMenuBarBand({100, -1}, {}));
    EXPECT_FALSE(isPointInMenuBarBand({std::numeric_limits<double>::infinity(), 5}, frames));
}

TEST(LeftTrigger, ExactlyItsOneModifier) {
    using platform::EventFlag::alternate;
    using platform::EventFlag::command;
    using platform::EventFlag::control;
    using platform::EventFlag::shift;
    EXPECT_TRUE(TapPressRules::leftTriggerMatches(TriggerButtonType::leftMouseWithOption, alternate));
    EXPECT_TRUE(TapPressRules::leftTriggerMatches(TriggerButtonType::leftMouseWithOption, alternate | 0x800000));
    EXPECT_FALSE(TapPressRules::leftTriggerMatches(TriggerButtonType::leftMouseWithOption, alternate | shift));
    EXPECT_TRUE(TapPressRules::leftTriggerMatches(TriggerButtonType::leftMouseWithCommand, command));
    EXPECT_TRUE(TapPressRules::leftTriggerMatches(TriggerButtonType::leftMouseWithControl, control));
    EXPECT_FALSE(TapPressRules::leftTriggerMatches(TriggerButtonType::rightMouse, alternate));
}

TEST(PreThresholdBuffer, ThinsToEvenPositionsPlusTheLast) {
    std::vector<Point> buffer;
    for (int i = 0; i < 64; ++i) G::appendPreThresholdPoint(buffer, {double(i), 0});
    ASSERT_EQ(buffer.size(), 33u);
    EXPECT_EQ(buffer[1], (Point{2, 0}));
    EXPECT_EQ(buffer[31], (Point{62, 0}));
    EXPECT_EQ(buffer.back(), (Point{63, 0}));
    for (int i = 64; i < 70; ++i) G::appendPreThresholdPoint(buffer, {double(i), 0});
    EXPECT_EQ(buffer.size(), 39u);
    // Grows again and is thinned again at 64; a last point equal to the last kept one is not doubled.
    std::vector<Point> same(63, Point{1, 1});
    G::appendPreThresholdPoint(same, {1, 1});
    EXPECT_EQ(same.size(), 32u);
}

TEST(PreviewThrottle, SixteenMillisecondsOrEightPoints) {
    EXPECT_TRUE(G::isPreviewDue(100.0, 0, {0, 0}, {0, 0}));              // the first update
    EXPECT_FALSE(G::isPreviewDue(100.005, 100.0, {3, 0}, {0, 0}));
    EXPECT_TRUE(G::isPreviewDue(100.005, 100.0, {9, 0}, {0, 0}));
    EXPECT_TRUE(G::isPreviewDue(100.005, 100.0, {8, 0}, {0, 0}));
    EXPECT_TRUE(G::isPreviewDue(100.016, 100.0, {1, 0}, {0, 0}));
    EXPECT_FALSE(G::isPreviewDue(100.015, 100.0, {7.9, 0}, {0, 0}));
}

TEST(PreviewThrottle, TheStrokeIsLookedUpOnceAFrameOrWhenADirectionIsAdded) {
    struct Case {
        double uptime, lastTime;
        std::size_t tokens, lastTokens;
        bool due;
    };
    const Case cases[] = {
        {100.0, 0, 0, 0, true},          // the stroke's first update
        {100.005, 100.0, 2, 2, false},   // a jump within the frame, no new direction
        {100.005, 100.0, 3, 2, true},    // a recogniser took another direction
        {100.016, 100.0, 2, 2, true},    // a frame later
        {100.0159, 100.0, 2, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(G::isResolutionDue(c.uptime, c.lastTime, c.tokens, c.lastTokens), c.due) << c.uptime << " " << c.tokens;
    }
}

TEST(ReleaseDecision, StrokeShortPressAndLongPress) {
    using K = G::ReleaseKind;
    struct Case {
        G::ReleaseFacts facts;
        K kind;
    };
    const Case cases[] = {
        {{.movedPastThreshold = true, .hasPattern = true, .elapsed = 3}, K::runRule},
        {{.movedPastThreshold = true, .isClosedLoop = true, .elapsed = 0.2}, K::runRule},
        {{.movedPastThreshold = true, .elapsed = 0.5}, K::replayClick},      // moved, no pattern
        {{.hasPattern = true, .elapsed = 0.5}, K::replayClick},              // below the threshold
        {{.elapsed = 1.19}, K::replayClick},
        {{.elapsed = 1.2}, K::drop},
        {{.elapsed = 1.3, .hasTarget = true, .hasSideButton = true, .hasSideAction = true}, K::drop},
        {{.elapsed = 0.3, .hasTarget = true, .hasSideButton = true, .hasSideAction = true}, K::sideAction},
        {{.elapsed = 0.3, .hasTarget = false, .hasSideButton = true, .hasSideAction = true}, K::replayClick},
        {{.elapsed = 0.3, .hasTarget = true, .hasSideButton = true}, K::replayClick},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(G::decideRelease(cases[i].facts), cases[i].kind) << i;

    EXPECT_EQ(G::replayButton(true, std::nullopt, TriggerButtonType::rightMouse), 1u);
    EXPECT_EQ(G::replayButton(false, 4, TriggerButtonType::rightMouse), 4u);
    EXPECT_EQ(G::replayButton(false, std::nullopt, TriggerButtonType::middleMouse), 2u);
    EXPECT_EQ(G::replayButton(false, std::nullopt, TriggerButtonType::leftMouseWithOption), 0u);
}

TEST(AnywhereFrame, MovedFrameKeepsAReachableOverlap) {
    const std::vector<Rect> displays{{{0, 0}, {1440, 900}}};
    const Rect window{{100, 100}, {400, 300}};
    // Plain move, rounded.
    EXPECT_EQ(AnywhereFrameRules::movedFrame(window, {200, 200}, {205.5, 203.4}, displays), (Rect{{106, 103}, {400, 300}}));
    // Far to the left: 72 pt stay on the display.
    EXPECT_EQ(AnywhereFrameRules::movedFrame(window, {200, 200}, {-290, 200}, displays).origin.x, 72 - 400);
    // Far to the right and down: 72 × 34 stay.
    const auto f = AnywhereFrameRules::movedFrame(window, {110, 110}, {1439, 899}, displays);
    EXPECT_EQ(f.origin.x, 1440 - 72);
    EXPECT_EQ(f.origin.y, 900 - 34);
    // The top edge never goes above the display.
    EXPECT_EQ(AnywhereFrameRules::movedFrame(window, {200, 200}, {200, 50}, displays).origin.y, 0);
    // A window narrower than 72 pt stays whole.
    EXPECT_EQ(AnywhereFrameRules::movedFrame({{100, 100}, {50, 20}}, {110, 110}, {-200, 110}, displays).origin.x, 0);
    // Without a display the rounded frame is used as it is.
    EXPECT_EQ(AnywhereFrameRules::movedFrame(window, {200, 200}, {-5000, 200}, {}).origin.x, -5100);

    EXPECT_EQ(AnywhereFrameRules::clampedSnapGap(50), 32);
    EXPECT_EQ(AnywhereFrameRules::clampedSnapGap(-3), 0);
    EXPECT_EQ(AnywhereFrameRules::clampedSnapGap(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(AnywhereFrame, ResizeKeepsTheMinimumSize) {
    using A = WindowResizeAnchor;
    const std::vector<Rect> displays{{{0, 0}, {1440, 900}}};
    const Rect window{{100, 100}, {400, 300}};
    const auto min = WindowAnywhereGeometry::defaultMinimumSize;
    EXPECT_EQ(WindowAnywhereGeometry::computeResizedFrame(window, A::bottomRight, {50, 20}, min, displays),
              (Rect{{100, 100}, {450, 320}}));
    EXPECT_EQ(WindowAnywhereGeometry::computeResizedFrame(window, A::bottomRight, {-1000, -1000}, min, displays),
              (Rect{{100, 100}, {220, 140}}));
    EXPECT_EQ(WindowAnywhereGeometry::computeResizedFrame(window, A::topLeft, {500, 500}, min, displays),
              (Rect{{280, 260}, {220, 140}}));
    // The dragged edge may leave the display; only the reachable part must stay on it.
    EXPECT_EQ(WindowAnywhereGeometry::computeResizedFrame(window, A::left, {-500, 0}, min, displays),
              (Rect{{-400, 100}, {900, 300}}));

    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({110, 110}, window), A::topLeft);
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({300, 110}, window), A::top);
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({490, 390}, window), A::bottomRight);
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({110, 250}, window), A::left);
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({290, 240}, window), A::topLeft);   // centre quadrant
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({300, 50}, window), A::top);        // above the frame
    EXPECT_EQ(WindowAnywhereGeometry::resizeAnchor({300, 300}, {{0, 0}, {1, 50}}), A::bottomRight);
}

TEST(CornerScrollZone, ClampAndGeometry) {
    using R = EdgeScrollManager::ScreenEdgeRegion;
    EXPECT_EQ(EdgeScrollManager::clampedZoneSize(10), 16);
    EXPECT_EQ(EdgeScrollManager::clampedZoneSize(100), 64);
    EXPECT_EQ(EdgeScrollManager::clampedZoneSize(40), 40);
    EXPECT_EQ(EdgeScrollManager::clampedZoneSize(std::numeric_limits<double>::infinity()), 28);
    EXPECT_EQ(EdgeScrollManager::clampedZoneSize(std::numeric_limits<double>::quiet_NaN()), 28);

    const Rect screen{{0, 0}, {1440, 900}};  // interface coordinates: y up
    EXPECT_EQ(EdgeScrollManager::corner({5, 895}, screen, 28), R::topLeftCorner);
    EXPECT_EQ(EdgeScrollManager::corner({1435, 895}, screen, 28), R::topRightCorner);
    EXPECT_EQ(EdgeScrollManager::corner({5, 5}, screen, 28), R::bottomLeftCorner);
    EXPECT_EQ(EdgeScrollManager::corner({1435, 5}, screen, 28), R::bottomRightCorner);
    EXPECT_EQ(EdgeScrollManager::corner({1441, 5}, screen, 28), R::bottomRightCorner);  // within the 2 pt margin
    EXPECT_EQ(EdgeScrollManager::corner({1443, 5}, screen, 28), R::normalContent);
    EXPECT_EQ(EdgeScrollManager::corner({30, 5}, screen, 28), R::normalContent);
    EXPECT_EQ(EdgeScrollManager::corner({30, 5}, screen, 10), R::normalContent);    // 10 acts as 16
    EXPECT_EQ(EdgeScrollManager::corner({15, 5}, screen, 10), R::bottomLeftCorner);
    EXPECT_EQ(EdgeScrollManager::corner({60, 5}, screen, 100), R::bottomLeftCorner); // 100 acts as 64
    // On a 40-point-wide screen the horizontal zone is 20: right wins over left at the middle.
    EXPECT_EQ(EdgeScrollManager::corner({20, 5}, {{0, 0}, {40, 900}}, 64), R::bottomRightCorner);
    EXPECT_EQ(EdgeScrollManager::corner({5, 5}, {{0, 0}, {0, 900}}, 28), R::normalContent);
}

TEST(CornerScrollDelta, Normalization) {
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(0.4, 0, false, false), 0.4);
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(0.0005, 3, false, false), 3);
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(0, 0, false, false), 0);
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(1, 0, true, false), -1);
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(1, 0, true, true), 1);
    EXPECT_EQ(EdgeScrollManager::normalizePhysicalDelta(std::numeric_limits<double>::infinity(), 2, false, false), 2);
}

} // namespace
} // namespace morvane
