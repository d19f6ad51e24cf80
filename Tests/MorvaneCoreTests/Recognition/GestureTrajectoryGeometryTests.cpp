#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;

TEST(GestureTrajectoryGeometryTest, TokensAndSegments) {
    EXPECT_EQ(GestureTrajectoryGeometry("udl").tokens, (std::vector<std::string>{"U", "D", "L"}));
    EXPECT_EQ(GestureTrajectoryGeometry::parseTokens("U?r"), (std::vector<std::string>{"U", "R"}));
    EXPECT_EQ(GestureTrajectoryGeometry::parseTokens("CIRCLE"), (std::vector<std::string>{"CIRCLE"}));

    const GestureTrajectoryGeometry uu("UU");
    ASSERT_EQ(uu.segments.size(), 2u);
    EXPECT_DOUBLE_EQ(uu.segments[0].endFraction, 0.5);
    EXPECT_DOUBLE_EQ(uu.segments[1].startFraction, 0.5);
    EXPECT_EQ(uu.cornerFractions, (std::vector<double>{0.5}));
    EXPECT_EQ(uu.relativePoints.back(), (Point{0, -2}));

    const GestureTrajectoryGeometry diagonal("↘");
    EXPECT_EQ(diagonal.relativePoints.back(), (Point{0.7071, 0.7071}));
    EXPECT_EQ(diagonal.segments[0].arrow, "↘");
    EXPECT_EQ(diagonal.segments[0].displayName, L10n::tr("direction.down_right"));

    const GestureTrajectoryGeometry none("?!");
    EXPECT_TRUE(none.relativePoints.empty());
    EXPECT_TRUE(none.segments.empty());
    EXPECT_TRUE(none.fittedPoints({{0, 0}, {100, 100}}, 10).empty());
    EXPECT_FALSE(none.point(0.5, {{0, 0}, {100, 100}}, 10));
    EXPECT_EQ(none.spokenInstruction(), "");
}

TEST(GestureTrajectoryGeometryTest, Circle) {
    const GestureTrajectoryGeometry circle(" circle ");
    EXPECT_TRUE(circle.isCircle);
    ASSERT_EQ(circle.relativePoints.size(), 49u);
    EXPECT_NEAR(circle.relativePoints.front().y, -1, 1e-12);
    EXPECT_NEAR(circle.relativePoints.back().y, -1, 1e-12);
    EXPECT_GT(circle.relativePoints[1].x, 0); // clockwise in the y-down plane
    EXPECT_EQ(circle.segments.size(), 1u);
    EXPECT_EQ(circle.segments[0].arrow, "⭕");
    EXPECT_TRUE(circle.cornerFractions.empty());
    EXPECT_EQ(circle.strokeEvaluation(0.37), (GestureTrajectoryGeometry::StrokeEvaluation{0.37, 0}));
    EXPECT_EQ(circle.spokenInstruction(), L10n::tr("teaching.instruction.circle"));
}

TEST(GestureTrajectoryGeometryTest, FittingIntoARectangle) {
    // A single R has no height: widened by 0.45 each way, so width limits the scale.
    const auto fitted = GestureTrajectoryGeometry("R").fittedPoints({{0, 0}, {100, 100}}, 10);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_DOUBLE_EQ(fitted[0].x, 10);
    EXPECT_DOUBLE_EQ(fitted[1].x, 90);
    EXPECT_DOUBLE_EQ(fitted[0].y, 50);

    // Width 12 with inset 10 is shrunk by 2.4 on each side; width 3 leaves 1.8, too narrow.
    EXPECT_DOUBLE_EQ(GestureTrajectoryGeometry("R").fittedPoints({{0, 0}, {12, 100}}, 10).front().x, 2.4);
    EXPECT_TRUE(GestureTrajectoryGeometry("R").fittedPoints({{0, 0}, {3, 100}}, 10).empty()); // 1.8 left

    const GestureTrajectoryGeometry ur("UR");
    const Rect box{{0, 0}, {120, 120}};
    EXPECT_EQ(ur.point(0, box, 10), ur.fittedPoints(box, 10).front());
    EXPECT_EQ(ur.point(1, box, 10), ur.fittedPoints(box, 10).back());
    const auto middle = ur.point(0.5, box, 10);
    ASSERT_TRUE(middle);
    EXPECT_EQ(*middle, ur.fittedPoints(box, 10)[1]); // the corner
}

TEST(GestureTrajectoryGeometryTest, StrokeEvaluationPausesAtCorners) {
    const GestureTrajectoryGeometry urd("URD");
    // Three segments: pause min(0.28 / 2, 0.09) = 0.09, moving share 0.82.
    using E = GestureTrajectoryGeometry::StrokeEvaluation;
    EXPECT_EQ(urd.strokeEvaluation(1), (E{1, 2}));
    EXPECT_EQ(urd.strokeEvaluation(0), (E{0, 0}));
    const double firstEnd = 0.82 / 3;
    const auto inPause = urd.strokeEvaluation(firstEnd + 0.05);
    EXPECT_DOUBLE_EQ(inPause.pathFraction, urd.cornerFractions[0]);
    EXPECT_EQ(inPause.activeSegmentIndex, 0);
    const auto second = urd.strokeEvaluation(firstEnd + 0.09 + 0.82 / 6);
    EXPECT_NEAR(second.pathFraction, 0.5, 1e-12);
    EXPECT_EQ(second.activeSegmentIndex, 1);
}

TEST(GestureTrajectoryGeometryTest, InstructionJoinsTheSegmentNames) {
    EXPECT_EQ(GestureTrajectoryGeometry("UR").spokenInstruction(),
              L10n::tr("teaching.instruction.single_format", L10n::tr("direction.up")) + L10n::tr("teaching.instruction.joiner") +
                  L10n::tr("teaching.instruction.then_format", L10n::tr("direction.right")));
}

} // namespace
} // namespace morvane
