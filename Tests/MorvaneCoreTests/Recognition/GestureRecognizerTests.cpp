#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

using platform::Point;

Point polar(Point origin, double degrees, double length) {
    const double r = degrees * std::numbers::pi / 180;
    return {origin.x + length * std::cos(r), origin.y + length * std::sin(r)};
}

TEST(GestureRecognizerTest, SamplesAccumulateFromThePivotUntilTheMinimumLength) {
    GestureRecognizer r(25, false, true);
    r.start({0, 0});
    EXPECT_EQ(r.addPoint({10, 0}), "");
    EXPECT_EQ(r.addPoint({20, 0}), "");
    EXPECT_EQ(r.addPoint({30, 0}), "R");
    ASSERT_EQ(r.segments().size(), 1u);
    EXPECT_EQ(r.segments()[0], (StrokeSegmentSample{StrokeDirection::right, 30, {0, 0}, {30, 0}}));
    EXPECT_EQ(r.points().size(), 4u);

    // A further step the same way extends the run; a turn starts a new one at the pivot.
    r.addPoint({60, 0});
    EXPECT_EQ(r.segments()[0].length, 60);
    EXPECT_EQ(r.segments()[0].endPoint, (Point{60, 0}));
    EXPECT_EQ(r.addPoint({60, 40}), "RD");
    EXPECT_EQ(r.segments()[1].startPoint, (Point{60, 0}));
    EXPECT_EQ(r.directions(), (std::vector<StrokeDirection>{StrokeDirection::right, StrokeDirection::down}));
}

TEST(GestureRecognizerTest, AddPointWithoutStartMakesThePivotAndNonNumbersNeverCount) {
    GestureRecognizer r;
    EXPECT_EQ(r.addPoint({5, 5}), "");
    EXPECT_EQ(r.addPoint({5, 5}), "");
    EXPECT_EQ(r.addPoint({NAN, 100}), "");
    EXPECT_EQ(r.addPoint({5, 40}), "D");
}

TEST(GestureRecognizerTest, HysteresisKeepsTheRunWithinItsHalfWidth) {
    struct Case { bool use8Way; bool hysteresis; double stepDegrees; std::string expected; };
    const Case cases[] = {
        {false, true, 50, "R"},  {false, true, 60, "RD"}, {false, false, 50, "RD"},
        {true, true, 30, "R"},   {true, true, 40, "R↘"},  {true, false, 30, "R↘"},
    };
    for (const Case& c : cases) {
        GestureRecognizer r(25, c.use8Way, c.hysteresis);
        r.start({0, 0});
        r.addPoint({40, 0});
        r.addPoint(polar({40, 0}, c.stepDegrees, 40));
        EXPECT_EQ(r.currentPattern(), c.expected) << c.use8Way << c.hysteresis << c.stepDegrees;
    }
}

TEST(GestureRecognizerTest, AStepOfExactlyTheHalfWidthAfterRightStaysRight) {
    // From the pivot at the origin, this step is at exactly 55 degrees (computed as
    // (atan2 * 180) / pi), the four-way half-width: inclusive, so the run stays R.
    const Point step{17.207866666967732, 24.575380480714045};
    GestureRecognizer r(25, false, true);
    r.start({-40, 0});
    r.addPoint({0, 0});
    EXPECT_EQ(r.addPoint(step), "R");
    EXPECT_EQ(r.addPoint({step.x, step.y + 60}), "RD");
}

TEST(GestureRecognizerTest, ThinningHalvesThePointListAndKeepsTheLastPoint) {
    GestureRecognizer r(1000);
    r.start({0, 0});
    for (int i = 1; i < 2048; ++i) r.addPoint({double(i), 0});
    EXPECT_EQ(r.points().size(), 2048u);
    r.addPoint({2048, 0});
    ASSERT_EQ(r.points().size(), 1025u);
    EXPECT_EQ(r.points()[1], (Point{2, 0}));
    EXPECT_EQ(r.points().back(), (Point{2048, 0}));
    // It thins again whenever the list passes the maximum: 1025 + 1024 = 2049 points.
    for (int i = 1; i <= 1024; ++i) r.addPoint({2048.0 + i, 0});
    EXPECT_EQ(r.points().size(), 1025u);
    EXPECT_EQ(r.points().back(), (Point{3072, 0}));
}

TEST(GestureRecognizerTest, QueriesOfAnEmptyRecogniser) {
    GestureRecognizer r;
    EXPECT_EQ(r.currentPattern(), "");
    EXPECT_EQ(r.totalLength(), 0);
    EXPECT_EQ(r.boundingRect(), platform::Rect{});
    EXPECT_FALSE(r.isClosedLoop());
}

GestureRecognizer drawn(const std::vector<Point>& points) {
    GestureRecognizer r(25, true, true);
    r.start(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) r.addPoint(points[i]);
    return r;
}

std::vector<Point> arc(double radius, double sweepDegrees, int count) {
    std::vector<Point> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(polar({100, 100}, -90 + sweepDegrees * i / (count - 1), radius));
    }
    return out;
}

TEST(GestureRecognizerTest, ClosedLoop) {
    EXPECT_TRUE(drawn(arc(60, 360, 100)).isClosedLoop());
    EXPECT_FALSE(drawn(arc(60, 300, 100)).isClosedLoop());  // ends 60 apart
    EXPECT_FALSE(drawn(arc(60, 360, 7)).isClosedLoop());    // too few points

    std::vector<Point> square;
    for (int i = 0; i <= 39; i += 3) square.push_back({double(i), 0});
    for (int i = 0; i <= 39; i += 3) square.push_back({39, double(i)});
    for (int i = 39; i >= 0; i -= 3) square.push_back({double(i), 39});
    for (int i = 39; i >= 0; i -= 3) square.push_back({0, double(i)});
    EXPECT_FALSE(drawn(square).isClosedLoop()); // side below 40

    // An open loop that crosses its own path after a full turn and a bit still counts.
    EXPECT_TRUE(drawn(arc(60, 420, 140)).isClosedLoop());
    // A flat ellipse fails the aspect test.
    std::vector<Point> flat;
    for (Point p : arc(60, 360, 100)) flat.push_back({p.x * 3, p.y});
    EXPECT_FALSE(drawn(flat).isClosedLoop());
}

// The length (in all and up to each point), box and loop verdict kept as points come agree with a
// walk over the points at every step, through the thinning at the point limit, and a verdict asked
// early never goes stale.
TEST(GestureRecognizerTest, KeptExtentAndLoopVerdictFollowEveryPoint) {
    std::vector<Point> points = arc(60, 360, 100);
    for (int i = 0; i < 2100; ++i) points.push_back(polar({100, 100}, 0.4 * i, 30 + (i % 7))); // past the limit
    GestureRecognizer kept(25, false, true);
    kept.start(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        kept.addPoint(points[i]);
        if (i % 37 != 0 && i + 1 != points.size() && i != 99) continue;
        const auto& now = kept.points();
        double length = 0;
        double minX = now[0].x, maxX = now[0].x, minY = now[0].y, maxY = now[0].y;
        const auto& along = kept.lengthsAlong();
        ASSERT_EQ(along.size(), now.size()) << "after point " << i;
        ASSERT_EQ(along[0], 0.0);
        for (std::size_t k = 1; k < now.size(); ++k) {
            length += platform::distance(now[k - 1], now[k]);
            ASSERT_EQ(along[k], length) << "point " << k << " after point " << i;
            minX = std::min(minX, now[k].x), maxX = std::max(maxX, now[k].x);
            minY = std::min(minY, now[k].y), maxY = std::max(maxY, now[k].y);
        }
        ASSERT_EQ(kept.totalLength(), length) << "after point " << i;
        ASSERT_EQ(kept.boundingRect(), (platform::Rect{{minX, minY}, {maxX - minX, maxY - minY}})) << "after point " << i;
        GestureRecognizer fresh(25, false, true); // the same points, nothing asked yet
        fresh.start(points.front());
        for (std::size_t k = 1; k <= i; ++k) fresh.addPoint(points[k]);
        ASSERT_EQ(kept.isClosedLoop(), fresh.isClosedLoop()) << "after point " << i;
    }
    EXPECT_LE(kept.points().size(), GestureRecognizer::maxPointCount);

    // The open arc becomes a loop once it closes: the early "no" is not kept.
    GestureRecognizer growing(25, true, true);
    const auto circle = arc(60, 360, 100);
    growing.start(circle.front());
    for (std::size_t i = 1; i < 80; ++i) growing.addPoint(circle[i]);
    EXPECT_FALSE(growing.isClosedLoop());
    for (std::size_t i = 80; i < circle.size(); ++i) growing.addPoint(circle[i]);
    EXPECT_TRUE(growing.isClosedLoop());
}

// The pair verdict is the verdict of either recogniser, also where the eight-way reading reaches
// all four sides and the four-way one does not.
TEST(GestureRecognizerTest, EitherClosedLoopOfAStrokesTwoReadings) {
    const auto read = [](const std::vector<Point>& points, bool use8Way) {
        GestureRecognizer r(25, use8Way, true);
        r.start(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) r.addPoint(points[i]);
        return r;
    };
    std::vector<Point> lShape;
    for (int i = 0; i <= 60; ++i) lShape.push_back({100.0 + 4 * i, 100});
    for (int i = 1; i <= 60; ++i) lShape.push_back({340, 100.0 + 4 * i});
    for (const auto& points : {arc(60, 360, 100), arc(60, 300, 100), lShape, arc(60, 420, 140)}) {
        const auto four = read(points, false);
        const auto eight = read(points, true);
        const bool expected = read(points, false).isClosedLoop() || read(points, true).isClosedLoop();
        EXPECT_EQ(GestureRecognizer::isEitherClosedLoop(four, eight), expected);
        EXPECT_EQ(eight.isClosedLoop(), read(points, true).isClosedLoop());
    }
}

TEST(GestureCompletionPolicyTest, RealGesture) {
    EXPECT_FALSE(GestureCompletionPolicy::isRealGesture(false, "R", true));
    EXPECT_TRUE(GestureCompletionPolicy::isRealGesture(true, "R", false));
    EXPECT_FALSE(GestureCompletionPolicy::isRealGesture(true, "", false));
    EXPECT_TRUE(GestureCompletionPolicy::isRealGesture(true, "", true));
}

} // namespace
} // namespace morvane
