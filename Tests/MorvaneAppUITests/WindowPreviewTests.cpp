// The snap preview's fades by generation and the resize badge's placement, size text, and when
// it moves, on the virtual clock.
#include "Support/TestSupport.hpp"

#include "MorvaneApp/UI/Overlays/WindowPreviews.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using A = WindowResizeAnchor;
namespace RB = ResizeBadgeLayout;

// The full frame comes first, then the visible frame, which leaves out a 30-point strip at the
// top. Clamping is measured against the visible frame.
const std::vector<RB::ScreenArea> oneScreen = {{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870)}};

TEST(ResizeBadgeLayoutTest, TheInnerRectangleTouchesTheDraggedCornerOrEdge) {
    const QRectF w(400, 200, 600, 400); // minX 400, maxX 1000, midX 700; top 200, bottom 600, midY 400
    struct Case {
        A anchor;
        QPointF origin;
    };
    // The origins fit a 142 by 50 badge whose inner rectangle, 136 by 44, starts 6 points in from
    // the left and top. At the top left that gives 400 − 6 = 394; at the bottom right 1000 − 142 =
    // 858 and 600 − 50 = 550; at the top, centred, 700 − 6 − 68 = 626.
    for (const Case& c : {Case{A::topLeft, {394, 194}}, Case{A::top, {626, 194}}, Case{A::topRight, {858, 194}}, Case{A::left, {394, 372}},
                          Case{A::right, {858, 372}}, Case{A::bottomLeft, {394, 550}}, Case{A::bottom, {626, 550}},
                          Case{A::bottomRight, {858, 550}}}) {
        EXPECT_EQ(RB::badgeOrigin(c.anchor, w, oneScreen), c.origin) << int(c.anchor);
    }
}

TEST(ResizeBadgeLayoutTest, TheBadgeIsKeptInsideTheVisibleFrame) {
    const QRectF maximised(0, 30, 1440, 870);
    EXPECT_EQ(RB::badgeOrigin(A::topLeft, maximised, oneScreen), QPointF(2, 32)) << "2 points from the left and top edges";
    // Unclamped, the origin would be (1298, 850). The clamp leaves 8 points beyond the badge at
    // the right and bottom: 150 = 142 + 8 and 58 = 50 + 8.
    EXPECT_EQ(RB::badgeOrigin(A::bottomRight, maximised, oneScreen), QPointF(1440 - 150, 900 - 58));
    EXPECT_EQ(RB::badgeOrigin(A::topLeft, QRectF(100, 100, 300, 200), {}), QPointF(94, 94)) << "no screen: not clamped";
    // A visible frame lower than the badge: the top bound wins.
    const std::vector<RB::ScreenArea> low = {{QRectF(0, 0, 800, 50), QRectF(0, 0, 800, 50)}};
    // The upper bound is 50 − 58 = −8, below the lower bound of 2, so the order in which the two
    // bounds are applied decides the result.
    EXPECT_EQ(RB::badgeOrigin(A::bottom, QRectF(100, 0, 200, 40), low).y(), 2);
    // Halves round away from zero.
    EXPECT_EQ(RB::badgeOrigin(A::top, QRectF(400.5, 200, 601, 400), oneScreen).x(), 627);
}

TEST(ResizeBadgeLayoutTest, SizeTextAndPill) {
    const auto [w, h] = RB::shownSize(QRectF(0, 0, 1280.5, 799.4));
    EXPECT_EQ(RB::sizeText(w, h), "1281 × 799");
    // Rounding alone would give 0 × 0; each side is held to at least 1.
    EXPECT_EQ(RB::shownSize(QRectF(0, 0, 0.2, 0.4)), (std::pair<int, int>(1, 1)));
    // The pill is the text width plus 18, here 60 + 18 = 78, and sits 10 points from the right and
    // 8 from the bottom.
    EXPECT_EQ(RB::pillRect(A::bottomRight, 60), QRectF(142 - 78 - 10, 50 - 8 - 24, 78, 24));
    EXPECT_EQ(RB::pillRect(A::topLeft, 200).width(), 136 - 14) << "never wider than the badge allows";
    // Centred on the inner rectangle rather than the whole badge: 6 + (44 − 24) / 2 = 16.
    EXPECT_EQ(RB::pillRect(A::left, 60).y(), 16);
}

class WindowPreviewTest : public morvane::testing::VirtualTimeTest {};

TEST_F(WindowPreviewTest, TheResizeBadgeIgnoresTinyFramesAndMovesOnlyByHalfAPoint) {
    QtResizePreviewWindow badge(nullptr);
    badge.screens = oneScreen;
    badge.show({{400, 200}, {600, 400}}, A::bottomRight);
    ASSERT_TRUE(badge.isOrderedIn());
    EXPECT_EQ(badge.view().windowOpacity(), 1.0) << "no fade-in";
    EXPECT_EQ(badge.lastOrigin(), QPointF(858, 550));
    // Kept to show that a rejected frame returns before touching any state: neither the generation
    // nor the last origin may change.
    const auto generation = badge.hideGeneration();
    badge.show({{400, 200}, {16, 400}}, A::bottomRight);
    badge.show({{400, 200}, {std::numeric_limits<double>::quiet_NaN(), 400}}, A::bottomRight);
    EXPECT_EQ(badge.hideGeneration(), generation) << "ignored";
    EXPECT_EQ(badge.lastOrigin(), QPointF(858, 550));
    badge.show({{400, 200}, {600.3, 400}}, A::bottomRight);
    EXPECT_EQ(badge.lastOrigin(), QPointF(858, 550)) << "less than half a point: stays";
    // The right edge is now at 1001, a full point further, so the badge follows: 1001 − 142 = 859.
    badge.show({{400, 200}, {601, 400}}, A::bottomRight);
    EXPECT_EQ(badge.lastOrigin(), QPointF(859, 550));
    badge.hide();
    // The origin is cleared at once by hide(), whereas the window is checked only after the clock
    // has run.
    EXPECT_FALSE(badge.lastOrigin());
    loop().runFor(0.1);
    EXPECT_FALSE(badge.isOrderedIn());
}

TEST_F(WindowPreviewTest, ASnapShowDuringTheFadeOutKeepsThePreviewUp) {
    QtSnapPreviewWindow preview(nullptr);
    preview.show({{0, 30}, {720, 870}});
    EXPECT_TRUE(preview.isOrderedIn());
    EXPECT_EQ(preview.view().geometry(), QRect(0, 30, 720, 870));
    preview.hide();
    // Short enough to land inside the fade-out; the 0.5 s run after the second show then goes well
    // past the point where that fade would have ended.
    loop().runFor(0.05);
    preview.show({{720, 30}, {720, 870}});
    loop().runFor(0.5);
    EXPECT_TRUE(preview.isOrderedIn()) << "the old fade's end does nothing";
    EXPECT_EQ(preview.view().geometry(), QRect(720, 30, 720, 870)) << "it jumps to the new zone";
    preview.hide();
    // With no show in between, the same fade does take the window down within this time.
    loop().runFor(0.13);
    EXPECT_FALSE(preview.isOrderedIn());
}

} // namespace
} // namespace morvane::app
