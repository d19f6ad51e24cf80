/*
 * Checks the plain arithmetic behind moving and resizing a window from a grab anywhere in it.
 * Frames, drag distances and display rectangles go in as values, and an anchor or a frame comes
 * out, so the tests need no window and share no state. The expected numbers also pin the margins
 * and minimum sizes the geometry applies.
 */
#include "MorvaneCore/Windows/WindowAnywhereGeometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;
using A = WindowResizeAnchor;
namespace G = WindowAnywhereGeometry;

TEST(WindowAnywhereGeometry, Anchors) {
    const Rect f{{0, 0}, {300, 300}};
    struct Case {
        Point grab;
        A anchor;
    };
    // The middle cell has no edge of its own and resolves to a corner: {120, 150} lies 0.4 across
    // and 0.5 down, which gives bottomLeft. A grab just outside the frame, such as y = 302, still
    // gets an anchor.
    const std::vector<Case> cases{
        {{30, 0}, A::topLeft},      {{150, 302}, A::bottom},    {{280, -5}, A::topRight},  {{150, 30}, A::top},
        {{30, 150}, A::left},       {{290, 150}, A::right},     {{290, 290}, A::bottomRight}, {{120, 150}, A::bottomLeft},
        {{180, 120}, A::topRight},  {{30, 290}, A::bottomLeft},
    };
    for (const auto& c : cases) EXPECT_EQ(G::resolveAnchor(c.grab, f), c.anchor) << c.grab.x << "," << c.grab.y;
    EXPECT_EQ(G::resolveAnchor({0, 0}, {{0, 0}, {1, 500}}), A::bottomRight);
    // nx = 0.66 is in the right third; just below it is not.
    const Rect unit{{0, 0}, {100, 100}};
    EXPECT_EQ(G::resolveAnchor({66, 10}, unit), A::topRight);
    EXPECT_EQ(G::resolveAnchor({65.99999999999998, 10}, unit), A::top);
    EXPECT_EQ(windowResizeAnchorFromString("bottomRight"), A::bottomRight);
    EXPECT_EQ(windowResizeAnchorFromString("BottomRight"), std::nullopt);
}

TEST(WindowAnywhereGeometry, MovedFramesStayReachable) {
    const std::vector<Rect> displays{{{0, 0}, {1440, 900}}};
    const Rect w{{100, 100}, {500, 300}};
    EXPECT_EQ(G::computeMovedFrame(w, {0, -400}, Point{300, 10}, displays), (Rect{{100, 0}, {500, 300}}));
    // The drag alone would end at x = 100 - 560 = -460. It stops at -428, so 72 of the 500 points
    // stay on the display; the 50-wide window below is too narrow for that and is kept whole at x
    // = 0.
    EXPECT_EQ(G::computeMovedFrame(w, {-560, 0}, Point{10, 300}, displays), (Rect{{-428, 100}, {500, 300}}));
    EXPECT_EQ(G::computeMovedFrame({{100, 100}, {50, 300}}, {-200, 0}, Point{10, 300}, displays), (Rect{{0, 100}, {50, 300}}));
    EXPECT_EQ(G::computeMovedFrame(w, {2.5, -2.5}, std::nullopt, {}), (Rect{{103, 98}, {500, 300}}));
    // The top edge stops at 866, leaving 34 points above the display's bottom at 900.
    EXPECT_EQ(G::computeMovedFrame(w, {0, 900}, Point{300, 899}, displays), (Rect{{100, 866}, {500, 300}}));
}

// The edge opposite the dragged one stays put. From the top, 200 - 300 = -100 stops at 25 while
// the bottom stays at 600, hence a height of 575. From the left, the right edge stays at 600, so
// the 220 minimum puts x at 380.
TEST(WindowAnywhereGeometry, ResizedFrames) {
    const std::vector<Rect> displays{{{0, 25}, {1440, 875}}};
    // A small window by its right edge: at least 120 × 90 at once, growing downward, left edge kept.
    EXPECT_EQ(G::computeResizedFrame({{100, 100}, {100, 80}}, A::right, {5, 0}, G::defaultMinimumSize, displays),
              (Rect{{100, 100}, {120, 90}}));
    // From the top past the display's top: stops there.
    EXPECT_EQ(G::computeResizedFrame({{100, 200}, {500, 400}}, A::top, {0, -300}, G::defaultMinimumSize, displays),
              (Rect{{100, 25}, {500, 575}}));
    // From the left, limited by the minimum width.
    EXPECT_EQ(G::computeResizedFrame({{100, 200}, {500, 400}}, A::left, {400, 0}, G::defaultMinimumSize, displays),
              (Rect{{380, 200}, {220, 400}}));
}

TEST(WindowAnywhereGeometry, MaximizedFrame) {
    const std::vector<Rect> displays{{{0, 25}, {1440, 875}}};
    // Being 5 points off passes even with both trailing arguments at 0.
    EXPECT_TRUE(G::isMaximizedFrame({{5, 30}, {1435, 870}}, displays, 0, 0));
    EXPECT_FALSE(G::isMaximizedFrame({{24, 49}, {1392, 827}}, displays, 0, 16));
    EXPECT_TRUE(G::isMaximizedFrame({{32, 57}, {1376, 811}}, displays, 32, 6));
    EXPECT_FALSE(G::isMaximizedFrame({{0, 25}, {0, 875}}, displays, 0, 6));
    // The tap's names answer the same.
    EXPECT_TRUE(G::occupiesMaximizedFrame({{5, 30}, {1435, 870}}, displays, 0, 0));
    EXPECT_EQ(G::displayForMovedFrame({5000, 5000}, false, displays, {{10, 30}, {100, 100}}), displays[0]);
}

} // namespace
} // namespace morvane
