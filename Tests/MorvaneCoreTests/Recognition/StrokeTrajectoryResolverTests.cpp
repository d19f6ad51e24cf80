#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include "MorvaneCoreTests/Recognition/RuleFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace morvane {
namespace {

using platform::Point;
using testing::polyline;
using testing::strokeRule;
using Mode = StrokeResolutionMode;

const std::vector<GestureRule> kNoRules;

struct Leg {
    StrokeDirection direction;
    double length;
};

// A stroke drawn with one point per corner, so that the eight-way segments are exactly the legs.
std::vector<Point> drawnLegs(const std::vector<Leg>& legs) {
    std::vector<Point> points{{200, 200}};
    for (const Leg& leg : legs) {
        const double angle = leg.direction.centerAngleDegrees() * std::numbers::pi / 180;
        points.push_back({points.back().x + leg.length * std::cos(angle), points.back().y + leg.length * std::sin(angle)});
    }
    return points;
}

TEST(StrokeTrajectoryResolverTest, FewerThanTwoPointsGiveNothing) {
    const std::vector<Point> one{{3, 4}};
    const auto a = StrokeTrajectoryResolver::analyzePoints(one, 25, Mode::runtimeExecution(kNoRules));
    EXPECT_EQ(a, StrokeTrajectoryAnalysis{});
    EXPECT_EQ(StrokeTrajectoryResolver::analyze(GestureRecognizer(), GestureRecognizer(25, true), Mode::runtimeExecution(kNoRules)),
              StrokeTrajectoryAnalysis{});
}

TEST(StrokeTrajectoryResolverTest, WobblyStraightStrokeTakesTheFastPath) {
    std::vector<Point> points;
    for (int x = 0; x <= 200; x += 4) points.push_back({double(x), 10 * std::sin(x / 40.0)});
    const auto a = StrokeTrajectoryResolver::analyzePoints(points, 25, Mode::runtimeExecution(kNoRules));
    EXPECT_EQ(a.pattern, "R");
    EXPECT_TRUE(a.usedSingleStrokeFastPath);
    ASSERT_TRUE(a.trunkAngleDegrees);
    EXPECT_NEAR(*a.trunkAngleDegrees, 0, 6);
    EXPECT_FALSE(a.isClosedLoop);
    EXPECT_LT(a.straightness, 1);
}

TEST(StrokeTrajectoryResolverTest, FortyFiveDegreeStrokeInEachMode) {
    const auto stroke = polyline({{0, 0}, {200, 200}}, 10);
    const std::vector<GestureRule> leadingDownRight{strokeRule("↘L")};
    const std::vector<GestureRule> disabledLeadingDownRight{strokeRule("↘L", false)};
    struct Case { Mode mode; const char* expected; };
    const Case cases[] = {
        {Mode::runtimeExecution(kNoRules), "R"}, // split at 45 degrees, exactly 45 is R
        {Mode::runtimeExecution(leadingDownRight), "↘"},
        {Mode::runtimeExecution(disabledLeadingDownRight), "R"},
        {Mode::recordingCanvas(kNoRules), "↘"},
        {Mode::studioInspection(kNoRules), "↘"},
    };
    for (const Case& c : cases) {
        const auto a = StrokeTrajectoryResolver::analyzePoints(stroke, 25, c.mode);
        EXPECT_EQ(a.pattern, c.expected) << c.mode.value.index();
        EXPECT_TRUE(a.usedSingleStrokeFastPath);
    }
    // Slightly steeper than 45 goes to D in execution without a diagonal rule.
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(polyline({{0, 0}, {190, 200}}, 10), 25, Mode::runtimeExecution(kNoRules)), "D");
}

TEST(StrokeTrajectoryResolverTest, ShortStrokesAndLoopsSkipTheFastPath) {
    const auto shortStroke = StrokeTrajectoryResolver::analyzePoints(polyline({{0, 0}, {20, 0}}, 2), 25, Mode::runtimeExecution(kNoRules));
    EXPECT_EQ(shortStroke.pattern, "");
    EXPECT_FALSE(shortStroke.usedSingleStrokeFastPath);

    std::vector<Point> circle;
    for (int i = 0; i < 100; ++i) {
        const double t = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / 99;
        circle.push_back({100 + 60 * std::cos(t), 100 + 60 * std::sin(t)});
    }
    const auto loop = StrokeTrajectoryResolver::analyzePoints(circle, 25, Mode::runtimeExecution(kNoRules));
    EXPECT_TRUE(loop.isClosedLoop);
    EXPECT_FALSE(loop.usedSingleStrokeFastPath);
    EXPECT_NE(loop.pattern, "CIRCLE");
}

// The eight-way segments are drawn with single steps so that their lengths are exact; with a
// minimum of 10 the limits are those of L = 25 (the floors of 38 and 34 dominate).
TEST(StrokeTrajectoryResolverTest, CornerCutsAndHooks) {
    const double d = 20 / std::sqrt(2.0);
    const double d35 = 35 / std::sqrt(2.0);
    const std::vector<Point> cornerCut = polyline({{0, 0}, {80, 0}, {80 + d, d}, {80 + d, d + 80}}, 20);
    const std::vector<Point> longCut = polyline({{0, 0}, {60, 0}, {60 + d35, d35}, {60 + d35, d35 + 80}}, 20);
    const std::vector<Point> tailHook = polyline({{0, 0}, {100, 0}, {100, 100}, {100 - d, 100 + d}}, 20);
    const std::vector<Point> headHook = polyline({{0, 0}, {d, d}, {d + 100, d}, {d + 100, d + 100}}, 20);
    const std::vector<GestureRule> cutIsARule{strokeRule("R↘D")};
    struct Case { const char* name; const std::vector<Point>* points; const std::vector<GestureRule>* rules; const char* expected; };
    const Case cases[] = {
        {"corner cut dropped", &cornerCut, &kNoRules, "RD"},
        {"corner cut that is a rule stays", &cornerCut, &cutIsARule, "R↘D"},
        {"long corner cut stays", &longCut, &kNoRules, "R↘D"},
        {"tail hook dropped", &tailHook, &kNoRules, "RD"},
        {"head hook dropped", &headHook, &kNoRules, "RD"},
    };
    // Studio inspection keeps any valid eight-way reading with a diagonal, so what it returns shows
    // what the simplification left.
    for (const Case& c : cases) {
        EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(*c.points, 10, Mode::studioInspection(*c.rules)), c.expected) << c.name;
    }
}

// Strokes with a short diagonal at each corner, drawn with one point per corner so that the
// eight-way segments are exactly the legs (checked first). A diagonal is a corner cut only when it
// is at most 0.52 of each run beside it, as those runs were read; with a minimum of 10 the limits
// are those of the pads' 20 (the floors of 38 and 22 dominate).
TEST(StrokeTrajectoryResolverTest, ACornerCutIsJudgedAgainstTheRunsBesideItAsRead) {
    using D = StrokeDirection;
    const std::vector<Leg> chamferedDLD{{D::down, 24}, {D::downLeft, 22.4}, {D::left, 31}, {D::downLeft, 21.6}, {D::down, 76}};
    const std::vector<Leg> twoStepsDown{{D::right, 50}, {D::downRight, 25}, {D::down, 40}, {D::downRight, 30}, {D::right, 50}};
    const std::vector<Leg> hookThenBend{{D::upRight, 20}, {D::right, 50}, {D::downRight, 27}, {D::down, 80}};
    struct Case { const char* name; const std::vector<Leg>* legs; Mode mode; const char* expected; };
    const Case cases[] = {
        // Neither diagonal is a cut (22.4 > 0.52 x 24, 21.6 > 0.52 x 31); the second is too short
        // to be recorded, so the recording takes the four-way reading.
        {"chamfered DLD, recorded", &chamferedDLD, Mode::recordingCanvas(kNoRules), "DLD"},
        {"chamfered DLD, inspected", &chamferedDLD, Mode::studioInspection(kNoRules), "D↙L↙D"},
        // 25 and 30 are both above 0.52 x 40: both corners read alike.
        {"two steps down, inspected", &twoStepsDown, Mode::studioInspection(kNoRules), "R↘D↘R"},
        {"two steps down, recorded", &twoStepsDown, Mode::recordingCanvas(kNoRules), "R↘D↘R"},
        // 27 is above 0.52 x 50, and the hook (20 > 0.34 x 50) stays too.
        {"hook then bend, inspected", &hookThenBend, Mode::studioInspection(kNoRules), "↗R↘D"},
    };
    for (const Case& c : cases) {
        const auto fed = StrokeTrajectoryResolver::feedRecordedStroke(drawnLegs(*c.legs), 10);
        const auto& segments = fed.eightWay.segments();
        ASSERT_EQ(segments.size(), c.legs->size()) << c.name;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].direction, (*c.legs)[i].direction) << c.name << ", leg " << i;
            EXPECT_NEAR(segments[i].length, (*c.legs)[i].length, 1e-9) << c.name << ", leg " << i;
        }
        EXPECT_EQ(StrokeTrajectoryResolver::resolve(fed.cardinal, fed.eightWay, c.mode), c.expected) << c.name;
    }
}

// How long a corner's diagonal may be and still be cut: the longer of 1.52 times the minimum
// segment length and 38 points, whatever the runs beside it allow (they are long enough here for
// 0.52 of them never to decide). Each limit is met from both sides, under the floor with the
// minimum of 10 and above it with the minimum of 40 (60.8).
TEST(StrokeTrajectoryResolverTest, ACornerCutIsAtMostTheLongerOfOneAndAHalfMinimumsAndThirtyEightPoints) {
    using D = StrokeDirection;
    struct Case { double minimum; double diagonal; const char* expected; };
    const Case cases[] = {
        {10, 37.5, "RD"}, {10, 38.5, "R↘D"}, // the floor: 1.52 x 10 is far below it
        {40, 60.3, "RD"}, {40, 61.3, "R↘D"}, // 1.52 x 40 = 60.8 above the floor
    };
    for (const Case& c : cases) {
        const std::vector<Leg> legs{{D::right, 200}, {D::downRight, c.diagonal}, {D::down, 200}};
        const auto fed = StrokeTrajectoryResolver::feedRecordedStroke(drawnLegs(legs), c.minimum);
        ASSERT_EQ(fed.eightWay.segments().size(), legs.size()) << c.minimum << " " << c.diagonal;
        EXPECT_EQ(StrokeTrajectoryResolver::resolve(fed.cardinal, fed.eightWay, Mode::studioInspection(kNoRules)), c.expected)
            << "diagonal " << c.diagonal << " with the minimum " << c.minimum;
    }
}

// Small square-cornered strokes as a pointer reports them: runs of 80 to 88 points in 15 moves of
// whole pixels, complete and then with any one move missing (a busy window gets fewer, or a hand
// moves unevenly). Where the samples fall decides how much of its runs each corner's short
// diagonal takes. The 88-point runs keep their corners wherever the samples fall; in an 80-point
// square, four of the missing moves leave both corners with a diagonal longer than 0.52 of the
// run it shortened, and those read as diagonals, alike in the recording pad and in the studio.
TEST(StrokeTrajectoryResolverTest, SmallSquareCornersReadAsTheirRunsAllowWhereverTheSamplesFall) {
    struct Case { const char* expected; std::vector<Point> corners; std::set<std::size_t> diagonalWithout; const char* diagonalReading; };
    const Case cases[] = {
        {"ULD", {{500, 106}, {500, 26}, {420, 26}, {420, 106}}, {4, 8, 12, 18}, "U↖L↙D"},
        {"DRU", {{380, 18}, {380, 106}, {460, 106}, {460, 18}}, {}, ""},
        {"RDL", {{100, 100}, {180, 100}, {180, 180}, {100, 180}}, {4, 8, 12, 18}, "R↘D↙L"},
        {"LURD", {{300, 300}, {220, 300}, {220, 220}, {300, 220}, {300, 300}}, {4, 8, 12, 18}, "L↖U↗RD"},
    };
    const std::vector<GestureRule> engineRules{strokeRule("U"), strokeRule("L"), strokeRule("RD")};
    for (const Case& c : cases) {
        std::vector<Point> moves{c.corners.front()};
        for (std::size_t k = 1; k < c.corners.size(); ++k) {
            const Point a = c.corners[k - 1], b = c.corners[k];
            for (int i = 1; i <= 15; ++i) moves.push_back({a.x + std::trunc((b.x - a.x) * i / 15), a.y + std::trunc((b.y - a.y) * i / 15)});
        }
        for (std::size_t missing = 0; missing + 1 < moves.size(); ++missing) {
            std::vector<Point> points = moves;
            if (missing > 0) points.erase(points.begin() + std::ptrdiff_t(missing));
            const std::string expected = c.diagonalWithout.contains(missing) ? c.diagonalReading : c.expected;
            EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(points, 20, Mode::recordingCanvas(kNoRules)), expected)
                << c.expected << " without move " << missing;
            EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(points, 20, Mode::studioInspection(engineRules)), expected)
                << c.expected << " without move " << missing << ", inspected";
        }
    }
}

// The strokes the end-to-end row draws on the rule editor's pad: moves 4 points apart in whole
// pixels, 100 points across and 80 to 160 up and down. Their corners read as corners wherever the
// moves fall against them, here with any one or two of them missing.
TEST(StrokeTrajectoryResolverTest, PadStrokesWithMovesFourApartKeepTheirCornersWhereverTheSamplesFall) {
    const auto drawn = [](const std::vector<std::pair<int, int>>& corners) {
        std::vector<Point> moves{{double(corners.front().first), double(corners.front().second)}};
        for (std::size_t c = 1; c < corners.size(); ++c) {
            const auto [ax, ay] = corners[c - 1];
            const auto [bx, by] = corners[c];
            const int n = std::max(1, int(std::hypot(bx - ax, by - ay)) / 4);
            for (int i = 1; i <= n; ++i) moves.push_back({double(ax + (bx - ax) * i / n), double(ay + (by - ay) * i / n)});
        }
        return moves;
    };
    for (const int run : {80, 88, 96, 120, 160}) {
        const std::pair<const char*, std::vector<Point>> strokes[] = {
            {"DRU", drawn({{0, 0}, {0, run}, {100, run}, {100, 0}})},
            {"ULD", drawn({{0, 0}, {0, -run}, {-100, -run}, {-100, 0}})},
        };
        for (const auto& [expected, moves] : strokes) {
            // (first, second): the moves left out, 0 for none; the first and the last are always there.
            for (std::size_t first = 0; first + 1 < moves.size(); ++first) {
                for (std::size_t second = first == 0 ? 0 : first + 1; second + 1 < moves.size(); ++second) {
                    std::vector<Point> points = moves;
                    if (second > 0) points.erase(points.begin() + std::ptrdiff_t(second));
                    if (first > 0) points.erase(points.begin() + std::ptrdiff_t(first));
                    ASSERT_EQ(StrokeTrajectoryResolver::resolvePoints(points, 20, Mode::recordingCanvas(kNoRules)), expected)
                        << expected << " of " << run << " without moves " << first << " and " << second;
                }
            }
        }
    }
}

TEST(StrokeTrajectoryResolverTest, FinalChoiceByMode) {
    // R 60, ↘ 33, D 60: the diagonal is too long to be a corner cut (0.52 x 60 = 31.2).
    const double d = 33 / std::sqrt(2.0);
    const std::vector<Point> bend = polyline({{0, 0}, {60, 0}, {60 + d, d}, {60 + d, d + 60}}, 20);
    const std::vector<GestureRule> cardinalRule{strokeRule("RD")};
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(bend, 10, Mode::studioInspection(kNoRules)), "R↘D");
    // The cardinal reading is a rule and the diagonal is under 48 percent of the length.
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(bend, 10, Mode::studioInspection(cardinalRule)), "RD");
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(bend, 10, Mode::runtimeExecution(cardinalRule)), "RD");
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(bend, 10, Mode::runtimeExecution(kNoRules)), "RD");

    // Recording keeps a diagonal only when it is at least max(1.05 L, 22) long.
    const auto jog = [](double diagonal) {
        const double s = diagonal / std::sqrt(2.0);
        return polyline({{0, 0}, {60, 0}, {60 + s, -s}, {120 + s, -s}, {120 + s, 60 - s}}, 20);
    };
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(jog(15), 10, Mode::recordingCanvas(kNoRules)), "RD");
    EXPECT_EQ(StrokeTrajectoryResolver::resolvePoints(jog(30), 10, Mode::recordingCanvas(kNoRules)), "R↗RD");
}

} // namespace
} // namespace morvane
