/*
 * Describes windows as plain values and asks which points and rectangles in them count as a
 * practice surface. The windows use interface coordinates, with y growing downwards, while the
 * points asked about and the rectangles returned have y growing upwards, and the display height of
 * 1000 converts between them. Both tests start from the same window with one surface; the second
 * changes a fresh copy of it for each row.
 */
#include "MorvaneApp/AppState/PracticeSurfaces.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// A practice window at interface (100, 100) 400x300 on a main display 1000 points tall, with a
// surface at (150, 150) 100x100 inside a container.
PracticeWindow practiceWindow() {
    PracticeWindow w;
    w.windowNumber = 7;
    w.frame = {{100, 100}, {400, 300}};
    w.contentRect = {{100, 100}, {400, 280}};
    PracticeView surface{.isPracticeSurface = true, .surfaceRect = {{150, 150}, {100, 100}}};
    // The surface lies two levels below the content, so finding it takes a walk down the tree, and
    // a flag on the container can hide it.
    w.content.children.push_back(PracticeView{.children = {surface}});
    return w;
}

constexpr double top = 1000;
// Window-server point of the surface's centre: (200, 1000 - 200).
constexpr platform::Point onSurface{200, 800};

TEST(PracticeSurfaces, APointOnAQualifyingSurfaceIsBypassed) {
    const std::vector<PracticeWindow> windows{practiceWindow()};
    EXPECT_TRUE(PracticeSurfaces::contains(windows, onSurface, true, top));
    EXPECT_FALSE(PracticeSurfaces::contains(windows, {400, 800}, true, top)); // in the window, off the surface
    const auto rects = PracticeSurfaces::rects(windows, true, top);
    ASSERT_EQ(rects.size(), 1u);
    // The flip uses the bottom edge: 1000 - 150 - 100 = 750.
    EXPECT_EQ(rects[0], (platform::Rect{{150, 750}, {100, 100}}));
    // The fourth argument leaves out the window with that number, here the practice window itself.
    EXPECT_TRUE(PracticeSurfaces::rects(windows, true, top, 7u).empty());
}

TEST(PracticeSurfaces, WindowsThatDoNotQualifyAndHiddenViewsAreSkipped) {
    struct Row {
        const char* name;
        void (*change)(PracticeWindow&);
        bool anyScreen;
        bool expected;
    };
    // In the last row the surface stays put, but the content now starts at x = 300 and the point
    // is at x = 200.
    const Row rows[] = {
        {"another space", [](PracticeWindow& w) { w.isOnActiveSpace = false; }, true, false},
        {"another space without screens", [](PracticeWindow& w) { w.isOnActiveSpace = false; }, false, true},
        {"minimized", [](PracticeWindow& w) { w.isMiniaturized = true; }, true, false},
        {"transparent", [](PracticeWindow& w) { w.alpha = 0.005; }, true, false},
        {"showing a sheet", [](PracticeWindow& w) { w.hasAttachedSheet = true; }, true, false},
        {"ignoring the mouse", [](PracticeWindow& w) { w.acceptsMouseEvents = false; }, true, false},
        {"hidden ancestor", [](PracticeWindow& w) { w.content.children[0].isHidden = true; }, true, false},
        {"transparent surface", [](PracticeWindow& w) { w.content.children[0].children[0].alpha = 0; }, true, false},
        {"point outside the content", [](PracticeWindow& w) { w.contentRect = {{300, 100}, {200, 280}}; }, true, false},
    };
    for (const auto& row : rows) {
        auto w = practiceWindow();
        row.change(w);
        EXPECT_EQ(PracticeSurfaces::contains({w}, onSurface, row.anyScreen, top), row.expected) << row.name;
    }
}

} // namespace
} // namespace morvane::app
