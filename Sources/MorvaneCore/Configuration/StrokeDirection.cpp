/*
 * Turns a movement vector into one of four or eight directions and answers questions about a
 * direction from one constant table. The classifiers take the vector's angle in degrees and
 * compare it with sector bounds. The overloads with a locked direction first test how far the
 * angle is from that direction's centre and use the plain classifier only when it is too far. No
 * state is kept between calls, so the caller holds the locked direction. The JSON serializer at
 * the end writes the table's token and reads it back by comparison.
 */
#include "MorvaneCore/Configuration/StrokeDirection.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane {
namespace {

struct DirectionInfo {
    std::string_view token;
    std::string_view arrow;
    double centerAngle;
    // The centre angle divided by 45, so it rises clockwise on screen from right: up is 270 / 45 =
    // 6.
    int compassIndex;
    bool isDiagonal;
    std::string_view nameKey;
};

// Indexed directly by the enum value, so the rows must stay in the enum's order; a swapped pair
// would change tokens, angles and names together.
constexpr std::array<DirectionInfo, 8> kInfo{{
    {"U", "↑", 270, 6, false, "direction.up"},
    {"D", "↓", 90, 2, false, "direction.down"},
    {"L", "←", 180, 4, false, "direction.left"},
    {"R", "→", 0, 0, false, "direction.right"},
    {"↖", "↖", 225, 5, true, "direction.up_left"},
    {"↗", "↗", 315, 7, true, "direction.up_right"},
    {"↙", "↙", 135, 3, true, "direction.down_left"},
    {"↘", "↘", 45, 1, true, "direction.down_right"},
}};

} // namespace

const std::array<StrokeDirection, 8>& StrokeDirection::allCases() {
    static constexpr std::array<StrokeDirection, 8> cases{up, down, left, right, upLeft, upRight, downLeft, downRight};
    return cases;
}

std::string_view StrokeDirection::rawValue() const { return kInfo[value].token; }

// Compares whole strings, since a diagonal's token is one character but several bytes. Matching is
// exact: "u" or an empty string gives none.
std::optional<StrokeDirection> StrokeDirection::fromRawValue(std::string_view raw) {
    for (StrokeDirection d : allCases()) {
        if (d.rawValue() == raw) return d;
    }
    return std::nullopt;
}

std::string_view StrokeDirection::arrowSymbol() const { return kInfo[value].arrow; }
double StrokeDirection::centerAngleDegrees() const { return kInfo[value].centerAngle; }
int StrokeDirection::compassIndex() const { return kInfo[value].compassIndex; }
bool StrokeDirection::isDiagonal() const { return kInfo[value].isDiagonal; }
std::string_view StrokeDirection::displayNameKey() const { return kInfo[value].nameKey; }
std::string StrokeDirection::displayName() const { return L10n::tr(displayNameKey()); }

double StrokeDirection::angleDegrees(double dx, double dy) {
    // Multiplying first and dividing last: a precomputed 180 / pi is off by one unit in the last
    // place for some angles, which moves a stroke drawn exactly on a band edge into the next band.
    return (std::atan2(dy, dx) * 180) / std::numbers::pi;
}

double StrokeDirection::normalizedAngleDegrees(double dx, double dy) {
    double a = angleDegrees(dx, dy);
    if (a < 0) a += 360;
    // A tiny negative angle such as -1e-20 becomes exactly 360 when 360 is added; this folds it to
    // 0 and keeps 360 out of the range.
    if (a >= 360) a -= 360;
    return a;
}

// Works across the 0/360 seam: 350 and 10 give 340, then -20, so 20.
double StrokeDirection::angularDifferenceDegrees(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::fabs(d);
}

int StrokeDirection::compassStepDistance(StrokeDirection a, StrokeDirection b) {
    int d = std::abs(a.compassIndex() - b.compassIndex());
    // Takes the shorter way round the circle: right (0) and upRight (7) differ by 7, but are 1
    // step apart.
    return std::min(d, 8 - d);
}

StrokeDirection StrokeDirection::from4Way(double dx, double dy) {
    const double a = angleDegrees(dx, dy);
    // Both 45 and -45 count as right. A zero vector has angle 0 and so also gives right.
    if (std::fabs(a) <= 45) return right;
    if (a > 45 && a < 135) return down;
    if (a >= -135 && a < -45) return up;
    return left;
}

StrokeDirection StrokeDirection::from4Way(double dx, double dy, std::optional<StrokeDirection> locked,
                                          double hysteresisHalfWidth) {
    // A diagonal lock is ignored, as this overload must return a cardinal. With a half-width of 55
    // and right locked, an angle of 50 stays right where the plain test would say down.
    if (locked && !locked->isDiagonal() &&
        angularDifferenceDegrees(normalizedAngleDegrees(dx, dy), locked->centerAngleDegrees()) <= hysteresisHalfWidth) {
        return *locked;
    }
    return from4Way(dx, dy);
}

StrokeDirection StrokeDirection::from8Way(double dx, double dy) {
    double a = normalizedAngleDegrees(dx, dy);
    if (a >= 337.5 || a < 22.5) return right;
    if (a < 67.5) return downRight;
    if (a < 112.5) return down;
    if (a < 157.5) return downLeft;
    if (a < 202.5) return left;
    if (a < 247.5) return upLeft;
    if (a < 292.5) return up;
    return upRight;
}

StrokeDirection StrokeDirection::from8Way(double dx, double dy, std::optional<StrokeDirection> locked,
                                          double hysteresisHalfWidth) {
    // With a half-width of 34 and right locked, an angle of 30 stays right, although the downRight
    // sector begins at 22.5.
    if (locked &&
        angularDifferenceDegrees(normalizedAngleDegrees(dx, dy), locked->centerAngleDegrees()) <= hysteresisHalfWidth) {
        return *locked;
    }
    return from8Way(dx, dy);
}

StrokeDirection StrokeDirection::classifySingleStroke(double dx, double dy, const std::set<StrokeDirection>& enabledDiagonals,
                                                      double diagonalHalfWidth) {
    if (enabledDiagonals.empty()) return from4Way(dx, dy);
    const double w = diagonalHalfWidth <= 15 ? 15 : std::min(diagonalHalfWidth, 33.0);
    const double a = normalizedAngleDegrees(dx, dy);

    struct Quadrant {
        StrokeDirection diagonal;
        // Below and above refer to the angle, not the screen: the cardinals at the quadrant's
        // smaller and larger end.
        double center;
        StrokeDirection below;
        StrokeDirection above;
    };
    static constexpr std::array<Quadrant, 4> quadrants{{
        {downRight, 45, right, down},
        {downLeft, 135, down, left},
        {upLeft, 225, left, up},
        {upRight, 315, up, right},
    }};
    const Quadrant& q = quadrants[a < 90 ? 0 : a < 180 ? 1 : a < 270 ? 2 : 3];
    // The ties agree with from4Way: 45 gives right, 135 left, 225 up and 315 right.
    if (!enabledDiagonals.contains(q.diagonal)) {
        // The first quadrant sends its centre to the first cardinal, the others to the second.
        const bool toBelow = q.center == 45 ? a <= q.center : a < q.center;
        return toBelow ? q.below : q.above;
    }
    // With a half-width of 27.5 the downRight band runs from 17.5 up to, but not including, 72.5.
    if (a < q.center - w) return q.below;
    if (a < q.center + w) return q.diagonal;
    return q.above;
}

} // namespace morvane

void nlohmann::adl_serializer<morvane::StrokeDirection>::to_json(nlohmann::json& json, morvane::StrokeDirection direction) {
    json = std::string(direction.rawValue());
}

morvane::StrokeDirection nlohmann::adl_serializer<morvane::StrokeDirection>::from_json(const nlohmann::json& json) {
    if (!json.is_string()) throw nlohmann::json::type_error::create(302, "Expected to decode String but found another type.", &json);
    const auto parsed = morvane::StrokeDirection::fromRawValue(json.get_ref<const std::string&>());
    if (!parsed) {
        throw nlohmann::json::other_error::create(
            501, "Cannot initialize StrokeDirection from invalid String value " + json.get<std::string>(), &json);
    }
    return *parsed;
}
