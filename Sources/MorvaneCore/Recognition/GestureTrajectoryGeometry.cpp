/*
 * Turns a pattern into an ideal path and answers where a drawing pen stands on it. The constructor
 * does the parsing and fills the points, segments and corner fractions in a plane of unit steps;
 * the other members only read them. For an animation, strokeEvaluation maps time to a path
 * fraction, and point maps that fraction to a position in a rectangle. Both measure along the
 * path's length, so their fractions agree.
 */
#include "MorvaneCore/Recognition/GestureTrajectoryGeometry.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace morvane {
namespace {

// One row per token: the step it makes in the plane, the symbol to show and the localization key
// of its spoken name.
struct TokenInfo {
    std::string_view token;
    platform::Point step;
    std::string_view arrow;
    std::string_view nameKey;
};

// The diagonal step is the literal 0.7071, a hair shorter than 1.
constexpr std::array<TokenInfo, 9> kTokens{{
    {"U", {0, -1}, "↑", "direction.up"},
    {"D", {0, 1}, "↓", "direction.down"},
    {"L", {-1, 0}, "←", "direction.left"},
    {"R", {1, 0}, "→", "direction.right"},
    {"↖", {-0.7071, -0.7071}, "↖", "direction.up_left"},
    {"↗", {0.7071, -0.7071}, "↗", "direction.up_right"},
    {"↙", {-0.7071, 0.7071}, "↙", "direction.down_left"},
    {"↘", {0.7071, 0.7071}, "↘", "direction.down_right"},
    {"CIRCLE", {0, 0}, "⭕", "teaching.direction.circle"},
}};

const TokenInfo* info(std::string_view token) {
    for (const TokenInfo& t : kTokens) {
        if (t.token == token) return &t;
    }
    return nullptr;
}

} // namespace

std::vector<std::string> GestureTrajectoryGeometry::parseTokens(std::string_view pattern) {
    // Tested before the text is split, because the single characters of the word include R and L,
    // which are direction tokens themselves.
    if (pattern == GesturePattern::circleToken) return {std::string(GesturePattern::circleToken)};
    std::vector<std::string> tokens;
    const auto& valid = GesturePattern::validTokens();
    for (const std::string& c : PatternText::characters(pattern)) {
        std::string upper = PatternText::uppercased(c);
        if (valid.contains(upper)) tokens.push_back(std::move(upper));
    }
    return tokens;
}

platform::Point GestureTrajectoryGeometry::unitDelta(std::string_view token) {
    const TokenInfo* t = info(token);
    // An unknown token does not move the path; the circle's step is zero as well, since its points
    // are computed separately.
    return t ? t->step : platform::Point{};
}

std::string GestureTrajectoryGeometry::arrowSymbol(std::string_view token) {
    const TokenInfo* t = info(token);
    return std::string(t ? t->arrow : token);
}

std::string GestureTrajectoryGeometry::directionDisplayName(std::string_view token) {
    const TokenInfo* t = info(token);
    return t ? L10n::tr(t->nameKey) : std::string(token);
}

GestureTrajectoryGeometry::GestureTrajectoryGeometry(std::string_view pattern)
    : normalizedPattern(GesturePattern::normalized(pattern)) {
    if (normalizedPattern == GesturePattern::circleToken) {
        isCircle = true;
        tokens = {normalizedPattern};
        for (int k = 0; k <= 48; ++k) {
            // Starts at the top, as y points down, and runs clockwise: k = 12 gives (1, 0), the
            // rightmost point. The 49 points make 48 chords, the last point closing the loop.
            const double theta = k / 48.0 * 2 * std::numbers::pi - std::numbers::pi / 2;
            relativePoints.push_back({std::cos(theta), std::sin(theta)});
        }
        // The whole circle is one segment from 0 to 1, so it has no corner fractions.
        segments.push_back({0, normalizedPattern, arrowSymbol(normalizedPattern), directionDisplayName(normalizedPattern),
                            relativePoints.front(), relativePoints.back(), 0, 1});
        return;
    }
    tokens = parseTokens(normalizedPattern);
    // Without tokens the points and segments stay empty, which the other methods answer with an
    // empty result.
    if (tokens.empty()) return;

    relativePoints.push_back({0, 0});
    std::vector<double> cumulative{0};
    for (const std::string& token : tokens) {
        const platform::Point step = unitDelta(token);
        const platform::Point previous = relativePoints.back();
        relativePoints.push_back({previous.x + step.x, previous.y + step.y});
        cumulative.push_back(cumulative.back() + std::hypot(step.x, step.y));
    }
    // The floor keeps the divisions below defined. For UR the lengths are 1 and 1, so the segments
    // cover 0 to 0.5 and 0.5 to 1, with one corner at 0.5.
    const double total = std::max(0.001, cumulative.back());
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        segments.push_back({static_cast<int>(k), tokens[k], arrowSymbol(tokens[k]), directionDisplayName(tokens[k]),
                            relativePoints[k], relativePoints[k + 1], cumulative[k] / total, cumulative[k + 1] / total});
    }
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) cornerFractions.push_back(segments[k].endFraction);
}

std::vector<platform::Point> GestureTrajectoryGeometry::fittedPoints(platform::Rect rect, double inset) const {
    if (relativePoints.empty()) return {};
    // The inset takes at most a fifth of the side at either edge, so a small rectangle keeps at
    // least 60 percent for the path: width 40 with inset 12 loses 8 on both sides and leaves 24.
    const double insetX = std::min(0.2 * rect.size.width, inset);
    const double insetY = std::min(0.2 * rect.size.height, inset);
    const double width = rect.size.width - 2 * insetX;
    const double height = rect.size.height - 2 * insetY;
    // Written as negated comparisons so that NaN sizes are turned away too.
    if (!(width > 2) || !(height > 2)) return {};

    double minX = relativePoints.front().x, maxX = minX, minY = relativePoints.front().y, maxY = minY;
    for (const platform::Point& p : relativePoints) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // A straight stroke has no extent across its direction. Widening the box evenly avoids a
    // division by zero and keeps the line centred: for U the box becomes 0.9 by 1.
    if (maxX - minX < 0.001) {
        minX -= 0.45;
        maxX += 0.45;
    }
    if (maxY - minY < 0.001) {
        minY -= 0.45;
        maxY += 0.45;
    }
    // One scale for both axes keeps the angles and the length shares of the segments.
    const double scale = std::min(width / (maxX - minX), height / (maxY - minY));
    const platform::Point centre{rect.origin.x + insetX + width / 2, rect.origin.y + insetY + height / 2};
    const platform::Point boxCentre{(minX + maxX) / 2, (minY + maxY) / 2};

    std::vector<platform::Point> out;
    out.reserve(relativePoints.size());
    for (const platform::Point& p : relativePoints) {
        out.push_back({centre.x + (p.x - boxCentre.x) * scale, centre.y + (p.y - boxCentre.y) * scale});
    }
    return out;
}

GestureTrajectoryGeometry::StrokeEvaluation GestureTrajectoryGeometry::strokeEvaluation(double progress) const {
    const double p = std::clamp(progress, 0.0, 1.0);
    const std::size_t n = segments.size();
    // Without a corner there is nothing to pause at, so progress is the path fraction itself.
    if (n < 2 || isCircle) return {p, 0};

    // The pauses together take at most 0.28 of the time, and a single one at most 0.09. For UR the
    // pause is 0.09 and 0.91 is left for drawing: U runs to 0.455, the pen rests to 0.545, then R
    // is drawn.
    const double pause = std::min(0.28 / static_cast<double>(n - 1), 0.09);
    const double moveShare = std::max(1 - static_cast<double>(n - 1) * pause, 0.2);
    double t = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const GestureTrajectorySegment& s = segments[i];
        const double span = std::max(s.endFraction - s.startFraction, 0.001);
        const double drawEnd = t + moveShare * span;
        if (p <= drawEnd) {
            const double local = std::clamp((p - t) / (moveShare * span), 0.0, 1.0);
            return {s.startFraction + span * local, static_cast<int>(i)};
        }
        t = drawEnd;
        if (i + 1 < n) {
            // During a pause the pen stands on the corner and the segment just finished stays
            // active.
            if (p <= t + pause) return {s.endFraction, static_cast<int>(i)};
            t += pause;
        }
    }
    // Reached when rounding leaves the last drawEnd slightly below p.
    return {1, static_cast<int>(n - 1)};
}

std::optional<platform::Point> GestureTrajectoryGeometry::point(double fraction, platform::Rect rect, double inset) const {
    const std::vector<platform::Point> fitted = fittedPoints(rect, inset);
    if (fitted.empty()) return std::nullopt;
    if (fitted.size() == 1) return fitted.front();
    const double f = std::clamp(fraction, 0.0, 1.0);
    std::vector<double> cumulative{0};
    for (std::size_t i = 1; i < fitted.size(); ++i) cumulative.push_back(cumulative.back() + platform::distance(fitted[i - 1], fitted[i]));
    const double total = cumulative.back();
    if (!(total > 0.001)) return fitted.front();

    const double target = f * total;
    // The last segment is the default in case rounding puts the target beyond the final sum.
    std::size_t j = fitted.size() - 2;
    for (std::size_t k = 0; k + 1 < fitted.size(); ++k) {
        // A target exactly on a corner takes the earlier segment, whose end is the same point.
        if (target <= cumulative[k + 1]) {
            j = k;
            break;
        }
    }
    const double denominator = cumulative[j + 1] - cumulative[j];
    const double local = denominator > 0.0001 ? (target - cumulative[j]) / denominator : 0;
    return platform::Point{fitted[j].x + local * (fitted[j + 1].x - fitted[j].x),
                           fitted[j].y + local * (fitted[j + 1].y - fitted[j].y)};
}

std::string GestureTrajectoryGeometry::spokenInstruction() const {
    if (isCircle) return L10n::tr("teaching.instruction.circle");
    if (segments.empty()) return "";
    // The first direction has a wording of its own; the later ones are appended with the joiner
    // and the "then" wording.
    std::string text = L10n::tr("teaching.instruction.single_format", segments.front().displayName);
    const std::string joiner = L10n::tr("teaching.instruction.joiner");
    for (std::size_t i = 1; i < segments.size(); ++i) {
        text += joiner;
        text += L10n::tr("teaching.instruction.then_format", segments[i].displayName);
    }
    return text;
}

} // namespace morvane
