#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include "MorvaneCore/Recognition/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GesturePatternMatching.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace morvane::StrokeTrajectoryResolver {
namespace {

using platform::Point;
using Segments = std::vector<StrokeSegmentSample>;

using platform::distance;

struct PolylineGeometry {
    std::vector<double> cumulativeArc;
    double totalArcLength = 0;
    double chordLength = 0;
    double straightness = 1;
    double maxPerpendicularDeviation = 0;

    explicit PolylineGeometry(std::span<const Point> points) {
        cumulativeArc.reserve(points.size());
        cumulativeArc.push_back(0);
        for (std::size_t i = 1; i < points.size(); ++i) cumulativeArc.push_back(cumulativeArc.back() + distance(points[i - 1], points[i]));
        totalArcLength = cumulativeArc.back();
        chordLength = distance(points.front(), points.back());
        if (totalArcLength > 0.001 && chordLength / totalArcLength < 1) straightness = chordLength / totalArcLength;
        if (points.size() > 2 && chordLength > 0.001) {
            const Point a = points.front();
            const Point b = points.back();
            for (std::size_t i = 1; i + 1 < points.size(); ++i) {
                const double cross = (b.x - a.x) * (points[i].y - a.y) - (b.y - a.y) * (points[i].x - a.x);
                maxPerpendicularDeviation = std::max(maxPerpendicularDeviation, std::fabs(cross) / chordLength);
            }
        }
    }

    // The point at path length s along the polyline.
    Point pointAt(std::span<const Point> points, double s) const {
        if (s <= 0) return points.front();
        if (s >= totalArcLength) return points.back();
        // First index whose cumulative length is at least s; the segment is [hi - 1, hi].
        const auto it = std::lower_bound(cumulativeArc.begin(), cumulativeArc.end(), s);
        const std::size_t hi = std::max<std::size_t>(1, static_cast<std::size_t>(it - cumulativeArc.begin()));
        const double segmentLength = cumulativeArc[hi] - cumulativeArc[hi - 1];
        if (segmentLength < 0.0001) return points[hi - 1];
        const double t = (s - cumulativeArc[hi - 1]) / segmentLength;
        return {points[hi - 1].x + t * (points[hi].x - points[hi - 1].x), points[hi - 1].y + t * (points[hi].y - points[hi - 1].y)};
    }
};

struct Vocabulary {
    std::set<std::string> patterns;             // P
    std::set<StrokeDirection> leadingDiagonals; // Q
};

Vocabulary vocabulary(const StrokeResolutionMode& mode) {
    const bool includeDisabled = std::holds_alternative<StrokeResolutionMode::RecordingCanvas>(mode.value);
    Vocabulary v;
    for (const GestureRule& rule : mode.rules()) {
        if (!rule.gestureType.isMouseStroke() || !(rule.isEnabled || includeDisabled)) continue;
        std::string n = GesturePattern::normalized(rule.pattern);
        if (n == GesturePattern::circleToken || !GesturePattern::isValid(n)) continue;
        const std::vector<std::string> characters = PatternText::characters(n);
        if (auto first = StrokeDirection::fromRawValue(characters.front()); first && first->isDiagonal()) {
            v.leadingDiagonals.insert(*first);
        }
        v.patterns.insert(std::move(n));
    }
    return v;
}

std::string tokens(const Segments& segments) {
    std::string out;
    for (const StrokeSegmentSample& s : segments) out += s.direction.rawValue();
    return GesturePattern::normalized(out);
}

void mergeNeighbours(Segments& segments) {
    Segments merged;
    merged.reserve(segments.size());
    for (const StrokeSegmentSample& s : segments) {
        if (!merged.empty() && merged.back().direction == s.direction) {
            merged.back().length += s.length;
            merged.back().endPoint = s.endPoint;
        } else {
            merged.push_back(s);
        }
    }
    segments = std::move(merged);
}

void simplify(Segments& s, const std::set<std::string>& patterns, double L) {
    if (s.size() < 2 || patterns.contains(tokens(s))) return;

    if (s.size() >= 3) {
        Segments kept;
        kept.reserve(s.size());
        const double cutLimit = std::max(1.52 * L, 38.0);
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i > 0 && i + 1 < s.size()) {
                const StrokeSegmentSample& k = kept.back();
                const StrokeSegmentSample& cut = s[i];
                const StrokeSegmentSample& next = s[i + 1];
                const bool isCornerCut = !k.direction.isDiagonal() && cut.direction.isDiagonal() && !next.direction.isDiagonal() &&
                                         StrokeDirection::compassStepDistance(k.direction, cut.direction) == 1 &&
                                         StrokeDirection::compassStepDistance(next.direction, cut.direction) == 1 &&
                                         StrokeDirection::compassStepDistance(k.direction, next.direction) == 2 &&
                                         cut.length <= cutLimit && cut.length <= 0.52 * std::min(k.length, next.length);
                if (isCornerCut) continue;
            }
            kept.push_back(s[i]);
        }
        s = std::move(kept);
        mergeNeighbours(s);
    }

    const double hookLimit = std::max(1.38 * L, 34.0);
    if (s.size() >= 2 && !patterns.contains(tokens(s)) && StrokeDirection::compassStepDistance(s[0].direction, s[1].direction) == 1 &&
        s[0].length <= hookLimit && s[0].length <= 0.34 * s[1].length) {
        s[1].length += s[0].length;
        s[1].startPoint = s[0].startPoint;
        s.erase(s.begin());
    }
    if (s.size() >= 2 && !patterns.contains(tokens(s))) {
        StrokeSegmentSample& last = s[s.size() - 1];
        StrokeSegmentSample& before = s[s.size() - 2];
        if (StrokeDirection::compassStepDistance(last.direction, before.direction) == 1 && last.length <= hookLimit &&
            last.length <= 0.34 * before.length) {
            before.length += last.length;
            before.endPoint = last.endPoint;
            s.pop_back();
        }
    }
    mergeNeighbours(s);
}

std::size_t count(const std::string& text) { return PatternText::characterCount(text); }

bool hasDiagonalIn(const Segments& d, const std::set<StrokeDirection>& q) {
    return std::any_of(d.begin(), d.end(), [&](const StrokeSegmentSample& s) { return s.direction.isDiagonal() && q.contains(s.direction); });
}

std::string finalChoice(const StrokeResolutionMode& mode, const std::string& e, const std::string& c, const Segments& d,
                        const Vocabulary& v, double L) {
    const bool eValid = GesturePattern::isValid(e);
    if (std::holds_alternative<StrokeResolutionMode::RecordingCanvas>(mode.value)) {
        const double minDiagonal = std::max(1.05 * L, 22.0);
        const bool diagonalsLongEnough = std::all_of(d.begin(), d.end(), [&](const StrokeSegmentSample& s) {
            return !s.direction.isDiagonal() || s.length >= minDiagonal;
        });
        if (GesturePattern::containsDiagonal(e) && eValid && diagonalsLongEnough) return e;
        return c.empty() ? e : c;
    }

    if (!e.empty() && eValid && v.patterns.contains(e)) return e;
    const bool cIsRulePattern = count(c) >= 2 && v.patterns.contains(c);
    if (std::holds_alternative<StrokeResolutionMode::RuntimeExecution>(mode.value)) {
        if (cIsRulePattern) return c;
        if (d.size() >= 2 && count(c) == 1 && eValid && hasDiagonalIn(d, v.leadingDiagonals)) return e;
    } else {
        if (cIsRulePattern) {
            double total = 0, diagonal = 0;
            for (const StrokeSegmentSample& s : d) {
                total += s.length;
                if (s.direction.isDiagonal()) diagonal += s.length;
            }
            if (d.empty() || total < 1) total = 1;
            if (diagonal / total < 0.48) return c;
        }
        if (GesturePattern::containsDiagonal(e) && eValid) return e;
    }
    return GesturePattern::resolve(c, e, mode.rules());
}

} // namespace

StrokeTrajectoryAnalysis analyze(const GestureRecognizer& K, const GestureRecognizer& E, const StrokeResolutionMode& mode) {
    const std::vector<Point>& pointList = K.points().size() < E.points().size() ? E.points() : K.points();
    const std::span<const Point> points(pointList);
    const bool closed = K.isClosedLoop() || E.isClosedLoop();
    if (points.size() < 2) return {};

    const double L = std::max(std::min(K.minSegmentLength, E.minSegmentLength), 10.0);
    const Vocabulary v = vocabulary(mode);
    const PolylineGeometry g(points);

    const Segments& eightWaySegments = E.segments();
    const double vetoLength = std::max(1.5 * L, 38.0);
    const bool veto = eightWaySegments.size() == 2 && eightWaySegments[0].length >= vetoLength &&
                      eightWaySegments[1].length >= vetoLength && v.patterns.contains(tokens(eightWaySegments));
    if (!closed && g.chordLength >= L && g.totalArcLength > 0.001 && g.straightness >= singleStrokeMinStraightness &&
        g.maxPerpendicularDeviation <= std::max(singleStrokeMaxPerpRatio * g.chordLength, singleStrokeMinPerpAllowance) && !veto) {
        const double T = g.cumulativeArc.back();
        Point vector{points.back().x - points.front().x, points.back().y - points.front().y};
        if (T > 0.001) {
            double trim = T < 44 ? 0.08 * T : std::min(0.14 * T, 18.0);
            trim = std::min(trim, 0.35 * T);
            const Point from = g.pointAt(points, trim);
            const Point to = g.pointAt(points, std::max(T - trim, trim));
            const Point trunk{to.x - from.x, to.y - from.y};
            if (std::hypot(trunk.x, trunk.y) >= 1) vector = trunk;
        }

        StrokeDirection direction = StrokeDirection::right;
        if (std::holds_alternative<StrokeResolutionMode::RecordingCanvas>(mode.value)) {
            static const std::set<StrokeDirection> allDiagonals{StrokeDirection::upLeft, StrokeDirection::upRight,
                                                                StrokeDirection::downLeft, StrokeDirection::downRight};
            direction = StrokeDirection::classifySingleStroke(vector.x, vector.y, allDiagonals, StrokeDirection::recordingDiagonalHalfWidth);
        } else {
            direction = StrokeDirection::classifySingleStroke(vector.x, vector.y, v.leadingDiagonals,
                                                              StrokeDirection::ergonomicDiagonalHalfWidth);
            if (std::holds_alternative<StrokeResolutionMode::StudioInspection>(mode.value) && !direction.isDiagonal()) {
                const StrokeDirection sector = StrokeDirection::from8Way(vector.x, vector.y);
                if (sector.isDiagonal()) direction = sector;
            }
        }
        return {std::string(direction.rawValue()), false, true, StrokeDirection::angleDegrees(vector.x, vector.y),
                g.straightness, g.maxPerpendicularDeviation};
    }

    Segments segments = eightWaySegments;
    if (!segments.empty()) {
        StrokeSegmentSample& last = segments.back();
        const Point tail{points.back().x - last.endPoint.x, points.back().y - last.endPoint.y};
        const double tailLength = std::hypot(tail.x, tail.y);
        if (tailLength > 0.5 &&
            StrokeDirection::angularDifferenceDegrees(StrokeDirection::normalizedAngleDegrees(tail.x, tail.y),
                                                      last.direction.centerAngleDegrees()) <= StrokeDirection::default8WayHysteresisHalfWidth) {
            last.length += tailLength;
            last.endPoint = points.back();
        }
    }
    simplify(segments, v.patterns, L);

    const std::string e = tokens(segments);
    const std::string c = GesturePattern::normalized(K.currentPattern());
    return {finalChoice(mode, e, c, segments, v, L), closed, false, std::nullopt, g.straightness, g.maxPerpendicularDeviation};
}

std::string resolve(const GestureRecognizer& K, const GestureRecognizer& E, const StrokeResolutionMode& mode) {
    return analyze(K, E, mode).pattern;
}

RecordedStrokeRecognizers feedRecordedStroke(std::span<const Point> points, double minSegmentLength) {
    const double m = std::max(minSegmentLength, 10.0);
    RecordedStrokeRecognizers fed{GestureRecognizer(m, false, true), GestureRecognizer(m, true, true)};
    if (!points.empty()) {
        fed.cardinal.start(points.front());
        fed.eightWay.start(points.front());
        for (std::size_t i = 1; i < points.size(); ++i) {
            fed.cardinal.addPoint(points[i]);
            fed.eightWay.addPoint(points[i]);
        }
    }
    return fed;
}

StrokeTrajectoryAnalysis analyzePoints(std::span<const Point> points, double minSegmentLength, const StrokeResolutionMode& mode) {
    const auto fed = feedRecordedStroke(points, minSegmentLength);
    return analyze(fed.cardinal, fed.eightWay, mode);
}

std::string resolvePoints(std::span<const Point> points, double minSegmentLength, const StrokeResolutionMode& mode) {
    return analyzePoints(points, minSegmentLength, mode).pattern;
}

} // namespace morvane::StrokeTrajectoryResolver
