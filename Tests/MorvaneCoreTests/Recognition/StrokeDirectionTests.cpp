#include "MorvaneCore/Configuration/StrokeDirection.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <numbers>

namespace morvane {
namespace {

using D = StrokeDirection;

// A unit vector at a normalised angle (degrees, y down).
std::pair<double, double> at(double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {std::cos(r), std::sin(r)};
}

TEST(StrokeDirectionTest, TokensRoundTripAndOnlyExactTokensParse) {
    for (D d : D::allCases()) EXPECT_EQ(D::fromRawValue(d.rawValue()), d);
    EXPECT_EQ(D::allCases()[4], D::upLeft);
    EXPECT_EQ(D(D::downRight).compassIndex(), 1);
    EXPECT_FALSE(D::fromRawValue("u"));
    EXPECT_FALSE(D::fromRawValue("↑"));
    EXPECT_FALSE(D::fromRawValue(""));

    EXPECT_EQ(nlohmann::json(D(D::upLeft)).dump(), "\"↖\"");
    EXPECT_EQ(nlohmann::json("R").get<D>(), D::right);
    EXPECT_THROW(nlohmann::json("right").get<D>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(1).get<D>(), nlohmann::json::exception);
}

TEST(StrokeDirectionTest, UnlockedQuantisationBoundaries) {
    struct Case { double dx, dy; D four, eight; };
    const Case cases[] = {
        {1, 1, D::right, D::downRight},   // exactly 45
        {1, -1, D::right, D::upRight},    // exactly -45
        {-1, 1, D::left, D::downLeft},    // exactly 135
        {-1, -1, D::up, D::upLeft},       // exactly -135
        {1, 0, D::right, D::right},
        {0, 1, D::down, D::down},
        {-1, 0, D::left, D::left},
        {0, -1, D::up, D::up},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D::from4Way(c.dx, c.dy), c.four) << c.dx << "," << c.dy;
        EXPECT_EQ(D::from8Way(c.dx, c.dy), c.eight) << c.dx << "," << c.dy;
    }
    // Eight-way sector edges: the lower bound is inclusive.
    struct Edge { double degrees; D expected; };
    const Edge edges[] = {{22.4999, D::right}, {22.5, D::downRight}, {67.5, D::down}, {112.5, D::downLeft},
                          {157.5, D::left}, {202.5, D::upLeft}, {247.5, D::up}, {292.5, D::upRight}, {337.5, D::right}};
    for (const Edge& e : edges) {
        // Nudged inward so the rounding of cos and sin cannot cross the edge.
        auto [dx, dy] = at(e.degrees + 1e-9);
        EXPECT_EQ(D::from8Way(dx, dy), e.expected) << e.degrees;
    }
}

TEST(StrokeDirectionTest, AngleHelpers) {
    EXPECT_DOUBLE_EQ(D::normalizedAngleDegrees(0, -1), 270);
    EXPECT_DOUBLE_EQ(D::normalizedAngleDegrees(1, 0), 0);
    EXPECT_DOUBLE_EQ(D::angularDifferenceDegrees(350, 10), 20);
    EXPECT_DOUBLE_EQ(D::angularDifferenceDegrees(10, 350), 20);
    EXPECT_DOUBLE_EQ(D::angularDifferenceDegrees(0, 180), 180);
    EXPECT_EQ(D::compassStepDistance(D::right, D::upRight), 1);
    EXPECT_EQ(D::compassStepDistance(D::right, D::left), 4);
    EXPECT_EQ(D::compassStepDistance(D::up, D::downRight), 3);
}

TEST(StrokeDirectionTest, LockedQuantisationIsInclusiveAndFourWayIgnoresDiagonalLocks) {
    // Four-way, locked up with 55: keeps up from 215 to 325 inclusive.
    for (double a : {240.0, 300.0, 325.0}) {
        auto [dx, dy] = at(a);
        EXPECT_EQ(D::from4Way(dx, dy, D::up, 55), D::up) << a;
    }
    // The cosine and sine of 215 degrees give 214.99999999999997; this vector gives 215 exactly.
    EXPECT_EQ(D::normalizedAngleDegrees(-0.0008191520442889916, -0.00057357643635104635), 215);
    EXPECT_EQ(D::from4Way(-0.0008191520442889916, -0.00057357643635104635, D::up, 55), D::up);
    for (double a : {214.0, 326.0}) {
        auto [dx, dy] = at(a);
        EXPECT_EQ(D::from4Way(dx, dy, D::up, 55), D::from4Way(dx, dy)) << a;
    }
    EXPECT_EQ(D::from4Way(-1, -1, D::upLeft, 55), D::up); // diagonal lock ignored: -135 is up
    EXPECT_EQ(D::from4Way(-1, 0.01, D::upLeft, 180), D::left);
    EXPECT_EQ(D::from4Way(-1, -1, std::nullopt, 55), D::up);
    // Eight-way lock.
    auto [rx, ry] = at(30);
    EXPECT_EQ(D::from8Way(rx, ry, D::right, 34), D::right);
    auto [sx, sy] = at(40);
    EXPECT_EQ(D::from8Way(sx, sy, D::right, 34), D::downRight);
}

TEST(StrokeDirectionTest, SingleStrokeClassification) {
    const std::set<D> none;
    const std::set<D> all{D::upLeft, D::upRight, D::downLeft, D::downRight};
    const std::set<D> onlyDownRight{D::downRight};
    struct Case { double degrees; const std::set<D>* diagonals; double width; D expected; };
    const Case cases[] = {
        {45, &none, 27.5, D::right},           // empty set is the four-way reading
        {60, &none, 27.5, D::down},
        {45, &onlyDownRight, 27.5, D::downRight},
        {17.6, &onlyDownRight, 27.5, D::downRight}, // band is 17.5 ... 72.5
        {17.4, &onlyDownRight, 27.5, D::right},
        {72.6, &onlyDownRight, 27.5, D::down},
        {135, &onlyDownRight, 27.5, D::left},       // diagonal not enabled: centre goes to the second cardinal
        {134.9, &onlyDownRight, 27.5, D::down},
        {315, &onlyDownRight, 27.5, D::right},
        {314.9, &onlyDownRight, 27.5, D::up},
        {29.9, &all, 10, D::right},                 // width clamped to 15: band 30 ... 60
        {30.1, &all, 10, D::downRight},
        {59.9, &all, 10, D::downRight},
        {60.1, &all, 10, D::down},
        {12.1, &all, 40, D::downRight},             // width clamped to 33: band 12 ... 78
        {77.9, &all, 40, D::downRight},
        {78.1, &all, 40, D::down},
        {205, &all, 24.5, D::upLeft},
        {300, &all, 24.5, D::upRight},
    };
    for (const Case& c : cases) {
        auto [dx, dy] = at(c.degrees);
        EXPECT_EQ(D::classifySingleStroke(dx, dy, *c.diagonals, c.width), c.expected) << c.degrees;
    }
    EXPECT_EQ(D::classifySingleStroke(1, 1, onlyDownRight, 33), D::downRight);
    EXPECT_EQ(D::classifySingleStroke(-1, -1, onlyDownRight, 27.5), D::up); // 225 exactly
    std::set<D> upRightOnly{D::upRight};
    EXPECT_EQ(D::classifySingleStroke(1, 1, upRightOnly, 27.5), D::right); // exactly 45 goes to right
}

// Vectors whose angle, computed as (atan2 * 180) / pi, is exactly a band edge; a precomputed
// 180 / pi factor puts each one unit in the last place past the edge.
constexpr double edge300dx = 15.000499999999986, edge300dy = -25.981628138936955;
constexpr double edge55dx = 17.207866666967732, edge55dy = 24.575380480714045;

TEST(StrokeDirectionTest, AnglesExactlyOnABandEdgeFallWhereTheEdgeBelongs) {
    EXPECT_EQ(D::normalizedAngleDegrees(edge300dx, edge300dy), 300);
    EXPECT_EQ(D::angleDegrees(edge55dx, edge55dy), 55);
    EXPECT_EQ(D::angleDegrees(edge55dx, -edge55dy), -55);

    // A 10 degree half-width is clamped to 15: the up-right band starts at 300 inclusive.
    EXPECT_EQ(D::classifySingleStroke(edge300dx, edge300dy, {D::upRight}, 10), D::upRight);
    // The lock's band is inclusive: exactly 55 away from R keeps R, either side of it.
    EXPECT_EQ(D::from4Way(edge55dx, edge55dy, D::right, D::default4WayHysteresisHalfWidth), D::right);
    EXPECT_EQ(D::from4Way(edge55dx, -edge55dy, D::right, D::default4WayHysteresisHalfWidth), D::right);
    EXPECT_EQ(D::from4Way(edge55dx, edge55dy, D::right, 54.9), D::down);
}

} // namespace
} // namespace morvane
