/*
 * Checks where a window can be grabbed and which window a press belongs to. The finders turn a
 * frame and a cursor position into candidate points on the title bar or the border, with fixed
 * distances from the edges. The geometry tests walk window rows from front to back and expect the
 * first one that can be dragged, by the same rule for raw rows and for a cached snapshot.
 */
#include "MorvaneCore/Windows/LiveSingleWindowGeometry.hpp"
#include "MorvaneCore/Windows/TitleBarSafePointFinder.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

TEST(TitleBarSafePointFinder, Candidates) {
    // A window 149 wide gets no candidates at all, so callers must be ready for an empty list.
    EXPECT_TRUE(TitleBarSafePointFinder::candidatePoints({{0, 0}, {149, 400}}, std::nullopt).empty());
    // 600 wide at (100, 50): left 178, right 662; y1 53, y2 61.
    const auto points = TitleBarSafePointFinder::candidatePoints({{100, 50}, {600, 400}}, 5000.0);
    // The cursor at 5000 is pulled back to the right end, 662, and leads the list; the middle of
    // the window, 100 + 300 = 400, comes fourth. The lower row at 61 adds only one point.
    const std::vector<Point> expected{{662, 53}, {180, 53}, {652, 53}, {400, 53}, {242, 53}, {574, 53}, {180, 61}};
    EXPECT_EQ(points, expected);
    // Two x values 7 pt apart give one point; the cursor first.
    const auto near = TitleBarSafePointFinder::candidatePoints({{100, 50}, {600, 400}}, 187.0);
    // 187 lies between 178 and 662 and is used unchanged. That puts it 7 from the usual 180, which
    // is therefore left out.
    EXPECT_EQ(near.front(), (Point{187, 53}));
    EXPECT_EQ(std::ranges::count(near, Point{180, 53}), 0);
}

TEST(TitleBarSafePointFinder, RewriteLocationKeepsBelowTheGrabLine) {
    const std::vector<Rect> displays{{{0, 25}, {1440, 875}}};
    // Both cases move by the same amount and differ only in the starting height. From 30 the
    // result 30 - 20 = 10 stands; from 36 the result 16 is raised to 28, which is 3 below the
    // display's top of 25.
    EXPECT_EQ(TitleBarSafePointFinder::clampedTier1RewriteLocation({300, 30}, {10, -20}, displays), (Point{310, 10}));
    EXPECT_EQ(TitleBarSafePointFinder::clampedTier1RewriteLocation({300, 36}, {10, -20}, displays), (Point{310, 28}));
}

TEST(TitleBarSafePointFinder, BorderPoints) {
    using A = WindowResizeAnchor;
    const Rect f{{100, 100}, {600, 400}};
    // A corner ignores the distant cursor and lies 5 inside both edges.
    EXPECT_EQ(WindowResizeBorderPointFinder::candidateBorderPoint(A::topLeft, {0, 0}, f), (Point{105, 105}));
    // On an edge the point sits 2 inside, 700 - 2 = 698, and follows the cursor along it but keeps
    // off the corner: 120 becomes 134.
    EXPECT_EQ(WindowResizeBorderPointFinder::candidateBorderPoint(A::right, {690, 120}, f), (Point{698, 134}));
    // The same along the bottom: 500 - 2 = 498, and x moves from 110 to 128.
    EXPECT_EQ(WindowResizeBorderPointFinder::candidateBorderPoint(A::bottom, {110, 480}, f), (Point{128, 498}));
    EXPECT_EQ(WindowResizeBorderPointFinder::candidateBorderPoint(A::top, {5, 5}, {{0, 0}, {600, 83}}), std::nullopt);
    // The live probes refuse the own, unknown and test processes.
    EXPECT_EQ(WindowResizeBorderPointFinder::probeLive(A::top, {300, 120}, 7, 0, f, {}, {}), std::nullopt);
    EXPECT_EQ(TitleBarSafePointFinder::probeLive({300, 120}, 7, 900, f, {}, {}), std::nullopt);
}

// Makes one fully opaque row as the window list would give it; layer 0 is the ordinary window
// level.
WindowRow row(std::int64_t number, std::int64_t pid, Rect bounds, std::int64_t layer = 0) {
    return {{Key::number, WindowRowValue::integer(number)},
            {Key::ownerPID, WindowRowValue::integer(pid)},
            {Key::layer, WindowRowValue::integer(layer)},
            {Key::alpha, WindowRowValue::number(1)},
            {Key::bounds, WindowRowValue::bounds(bounds)}};
}

TEST(LiveSingleWindowGeometry, TopStandardWindowSkipsWhatCannotBeDragged) {
    const std::vector<WindowRow> rows{
        row(1, 10, {{0, 0}, {1440, 25}}, 25),   // the menu bar's level
        row(2, 11, {{200, 200}, {100, 300}}),   // narrower than 120
        row(3, 500, {{0, 0}, {1440, 900}}),     // an own click-through overlay
        row(4, 12, {{100, 100}, {800, 600}}),
    };
    // Only window 3 is named as ignored here, while the next test passes over every window of the
    // program through skipsOwnWindows.
    LiveSingleWindowGeometry::TopWindowFacts facts{.ownPID = 500, .ignoredOwnWindowIDs = {3}};
    const auto top = LiveSingleWindowGeometry::topStandardWindow(rows, {250, 250}, facts);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->id, 4u);
    EXPECT_EQ(top->pid, 12);
}

// The drag's fallback reads the input snapshot the tap side keeps, by the same rule: a press over
// a small window or an overlay in front moves the large window behind, never the small one.
TEST(LiveSingleWindowGeometry, TheSnapshotsTopStandardWindowPassesOverSmallWindowsAndOverlays) {
    const Rect large{{100, 100}, {800, 600}};
    struct Case {
        const char* name;
        WindowRow front;
        std::uint32_t expected;
    };
    // Each front window covers the point (250, 250), so an expected 4 means that it was passed
    // over and not simply missed.
    const Case cases[] = {
        {"a window smaller than 120 wide", row(2, 11, {{200, 200}, {119, 300}}), 4},
        {"a window lower than 72", row(2, 11, {{200, 200}, {300, 71}}), 4},
        {"an overlay's window", row(2, 30, {{0, 0}, {1440, 900}}), 4},
        {"a window of the program itself", row(2, 500, {{200, 200}, {300, 300}}), 4},
        {"a pop-up level window", row(2, 11, {{200, 200}, {300, 300}}, 101), 4},
        {"a window of 120 × 72 is a target", row(2, 11, {{200, 200}, {120, 72}}), 2},
    };
    LiveSingleWindowGeometry::TopWindowFacts facts{.ownPID = 500, .skipsOwnWindows = true, .overlayPIDs = {30}};
    for (const auto& c : cases) {
        const auto snapshot = CachedInputWindows::make({c.front, row(4, 12, large)}, {{{0, 0}, {1440, 900}}}, {250, 250});
        const auto top = LiveSingleWindowGeometry::topStandardWindow(snapshot, {250, 250}, facts);
        ASSERT_TRUE(top) << c.name;
        EXPECT_EQ(top->id, c.expected) << c.name;
    }
    const auto snapshot = CachedInputWindows::make({row(4, 12, large)}, {{{0, 0}, {1440, 900}}}, {250, 250});
    // The large window starts at (100, 100), so the point (50, 50) lies outside it.
    EXPECT_FALSE(LiveSingleWindowGeometry::topStandardWindow(snapshot, {50, 50}, facts)) << "no window under the point";
}

} // namespace
} // namespace morvane
