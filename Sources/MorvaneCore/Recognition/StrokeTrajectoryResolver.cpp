/*
 * Turns a finished stroke into one pattern by one of two routes. The path with more points is
 * measured as a polyline, and an open, nearly straight one becomes a single direction taken from
 * its trimmed middle. Otherwise the eight-way segments are copied into a per-thread buffer and
 * simplified, and finalChoice picks between them and the four-way pattern by mode and rules. The
 * functions that take points feed two recognisers first and then go the same way.
 */
#include "MorvaneCore/Recognition/StrokeTrajectoryResolver.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace morvane::StrokeTrajectoryResolver {
namespace {

using platform::Point;
using Segments = std::vector<StrokeSegmentSample>;

using platform::distance;

// Lengths of the stroke as one polyline. Nothing is kept per point: the point at a path length
// is found by walking the polyline again, summing in the same order so that it lands where a
// table of cumulative lengths would put it.
struct PolylineGeometry {
    double totalArcLength = 0;
    double chordLength = 0;
    double straightness = 1;
    double maxPerpendicularDeviation = 0;

    // The running sum of the distances between consecutive points, up to each point (the last is
    // the whole path's), as the recogniser keeps it: one per point.
    std::span<const double> along;

    // Needs at least one point and one length per point, because front() and back() are read
    // unchecked; analyze returns earlier for fewer than two points.
    PolylineGeometry(std::span<const Point> points, std::span<const double> lengthsAlong) : along(lengthsAlong) {
        totalArcLength = along.back();
        chordLength = distance(points.front(), points.back());
        // Straightness stays 1 when the path has almost no length, which avoids dividing by zero,
        // and when rounding lifts the chord to the path length or above. A chord of 90 over a path
        // of 100 gives 0.9.
        if (totalArcLength > 0.001 && chordLength / totalArcLength < 1) straightness = chordLength / totalArcLength;
        if (points.size() > 2 && chordLength > 0.001) {
            const Point a = points.front();
            const Point b = points.back();
            // Divided once: the quotient grows with the cross product, so the largest of them is
            // the quotient of the largest.
            double largestCross = 0;
            for (std::size_t i = 1; i + 1 < points.size(); ++i) {
                // The cross product divided by the chord length is the point's distance from the
                // line through both ends. With ends (0, 0) and (100, 0), the point (50, 10) gives
                // 1000, and 1000 / 100 = 10.
                const double cross = (b.x - a.x) * (points[i].y - a.y) - (b.y - a.y) * (points[i].x - a.x);
                largestCross = std::max(largestCross, std::fabs(cross));
            }
            maxPerpendicularDeviation = largestCross / chordLength;
        }
    }

    // The point at path length s along the polyline.
    Point pointAt(std::span<const Point> points, double s) const {
        if (s <= 0) return points.front();
        if (s >= totalArcLength) return points.back();
        // The first point whose length along the path is at least s ends the segment.
        const auto found = std::lower_bound(along.begin() + 1, along.end(), s);
        if (found == along.end()) return points.back();
        const auto hi = static_cast<std::size_t>(found - along.begin());
        const double before = along[hi - 1];
        const double segmentLength = along[hi] - before;
        // Repeated points make a segment of no length, which must not become the divisor below.
        if (segmentLength < 0.0001) return points[hi - 1];
        // With lengths 0, 10, 30 and s = 15, hi is 2, before is 10 and t is 5 / 20 = 0.25, a
        // quarter of the way along the second segment.
        const double t = (s - before) / segmentLength;
        return {points[hi - 1].x + t * (points[hi].x - points[hi - 1].x), points[hi - 1].y + t * (points[hi].y - points[hi - 1].y)};
    }
};

// The rules' side of one resolution: the patterns that count (P) and the diagonals that begin
// one of them (Q), read from a vocabulary.
struct Vocabulary {
    const StrokeRuleVocabulary& rules;
    // Set only when recording, so that disabled rules count there and nowhere else.
    bool includeDisabled = false;

    bool contains(std::string_view key) const { return rules.containsKey(key, includeDisabled); }
    const std::set<StrokeDirection>& leadingDiagonals() const { return rules.leadingDiagonals(includeDisabled); }
};

// A direction key (one byte per token, see StrokeRuleVocabulary) of a few tokens, built without
// allocating; a longer one than any pattern a person draws falls back to the heap.
class DirectionKey {
public:
    // The view refers to this object's own storage, so it is good only while the key lives;
    // callers use it within one expression or keep the key as a local.
    explicit DirectionKey(const Segments& segments) {
        if (segments.size() > inline_.size()) {
            spilled_.reserve(segments.size());
            for (const StrokeSegmentSample& s : segments) spilled_.push_back(static_cast<char>(s.direction.value));
            view_ = spilled_;
            return;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) inline_[i] = static_cast<char>(segments[i].direction.value);
        view_ = std::string_view(inline_.data(), segments.size());
    }
    // The key of a recogniser's pattern (direction tokens only; anything else makes it invalid).
    explicit DirectionKey(std::string_view pattern) {
        std::size_t n = 0;
        while (!pattern.empty()) {
            const auto& cases = StrokeDirection::allCases();
            const auto token = std::find_if(cases.begin(), cases.end(), [&](StrokeDirection d) { return pattern.starts_with(d.rawValue()); });
            // This constructor does not spill to the heap: a 49th token, like unknown text, marks
            // the key invalid and leaves its view empty.
            if (token == cases.end() || n == inline_.size()) {
                valid_ = false;
                return;
            }
            inline_[n++] = static_cast<char>(token->value);
            pattern.remove_prefix(token->rawValue().size());
        }
        view_ = std::string_view(inline_.data(), n);
    }

    std::string_view view() const { return view_; }
    bool valid() const { return valid_; }

private:
    std::array<char, 48> inline_{};
    std::string spilled_;
    std::string_view view_;
    bool valid_ = true;
};

bool contains(const Vocabulary& v, const Segments& segments) { return v.contains(DirectionKey(segments).view()); }

// The pattern text of the segments' directions, which is its own normal form.
std::string tokens(const Segments& segments) {
    std::string out;
    out.reserve(3 * segments.size());
    for (const StrokeSegmentSample& s : segments) out += s.direction.rawValue();
    return out;
}

// Whether the segments spell a valid pattern: at least one token, none twice in a row.
bool isValidRun(const Segments& segments) {
    if (segments.empty()) return false;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].direction == segments[i - 1].direction) return false;
    }
    return true;
}

bool hasDiagonal(const Segments& segments) {
    return std::any_of(segments.begin(), segments.end(), [](const StrokeSegmentSample& s) { return s.direction.isDiagonal(); });
}

// Compacts in place: the first `kept` segments are finished, and one with the same direction as
// the last of them is added to it. Right 30, right 20, up 40 becomes right 50, up 40.
void mergeNeighbours(Segments& segments) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (kept > 0 && segments[kept - 1].direction == segments[i].direction) {
            segments[kept - 1].length += segments[i].length;
            segments[kept - 1].endPoint = segments[i].endPoint;
        } else {
            if (kept != i) segments[kept] = segments[i];
            ++kept;
        }
    }
    segments.resize(kept);
}

// Works in a fixed order: corner cuts, then a hook at the start, then one at the end. Segments
// that already spell a rule's pattern are left alone, and this is tested again before each hook,
// since the step before may have produced such a pattern.
void simplify(Segments& s, const Vocabulary& v, double L) {
    if (s.size() < 2 || contains(v, s)) return;

    if (s.size() >= 3) {
        // Corner cuts are dropped in place: the kept run is the front of the list.
        const double cutLimit = std::max(1.52 * L, 38.0);
        std::size_t kept = 0;
        const std::size_t n = s.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0 && i + 1 < n) {
                // The left neighbour is the last kept segment. It exists because the first segment
                // is always kept, and s[i + 1] is still unchanged because writes never go past i.
                const StrokeSegmentSample& k = s[kept - 1];
                const StrokeSegmentSample& cut = s[i];
                const StrokeSegmentSample& next = s[i + 1];
                // A corner cut is a diagonal between two straight directions a quarter turn apart,
                // short both absolutely and beside its neighbours. With L = 20 the limit is
                // max(30.4, 38) = 38; between right 100 and down 60 the diagonal may measure at
                // most 0.52 * 60 = 31.2.
                const bool isCornerCut = !k.direction.isDiagonal() && cut.direction.isDiagonal() && !next.direction.isDiagonal() &&
                                         StrokeDirection::compassStepDistance(k.direction, cut.direction) == 1 &&
                                         StrokeDirection::compassStepDistance(next.direction, cut.direction) == 1 &&
                                         StrokeDirection::compassStepDistance(k.direction, next.direction) == 2 &&
                                         cut.length <= cutLimit && cut.length <= 0.52 * std::min(k.length, next.length);
                // The length of a dropped cut is not added to either neighbour, unlike that of a
                // hook.
                if (isCornerCut) continue;
            }
            if (kept != i) s[kept] = s[i];
            ++kept;
        }
        s.resize(kept);
        mergeNeighbours(s);
    }

    // With L = 20 the limit is max(27.6, 34) = 34. An up-right of 20 before a right of 100 passes
    // both tests (20 <= 34 and 20 <= 0.34 * 100) and the two become right 120.
    const double hookLimit = std::max(1.38 * L, 34.0);
    if (s.size() >= 2 && !contains(v, s) && StrokeDirection::compassStepDistance(s[0].direction, s[1].direction) == 1 &&
        s[0].length <= hookLimit && s[0].length <= 0.34 * s[1].length) {
        s[1].length += s[0].length;
        // The longer segment takes over the hook's start before the erase, so the run still begins
        // where the stroke did.
        s[1].startPoint = s[0].startPoint;
        s.erase(s.begin());
    }
    if (s.size() >= 2 && !contains(v, s)) {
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

bool hasDiagonalIn(const Segments& d, const std::set<StrokeDirection>& q) {
    return std::any_of(d.begin(), d.end(), [&](const StrokeSegmentSample& s) { return s.direction.isDiagonal() && q.contains(s.direction); });
}

enum class Choice { eightWay, cardinal };

// Which reading wins, as the rules' pattern matching decides between the four-way reading (of
// `cCount` tokens) and the eight-way reading `d` (GesturePattern::resolve, on the vocabulary).
Choice resolveReadings(std::size_t cCount, const Segments& d, const Vocabulary& v) {
    if (!hasDiagonal(d) || !isValidRun(d)) return Choice::cardinal;
    // The resolution of the pattern matching counts the enabled stroke rules, whatever the mode.
    if (v.rules.containsKey(DirectionKey(d).view(), false)) return Choice::eightWay;
    // Without an exact match, the eight-way reading wins only if it has several segments against a
    // single four-way token and one of its diagonals occurs in an enabled pattern.
    if (d.size() < 2 || cCount != 1) return Choice::cardinal;
    for (const StrokeSegmentSample& s : d) {
        if (s.direction.isDiagonal() && v.rules.enabledPatternsUse(s.direction)) return Choice::eightWay;
    }
    return Choice::cardinal;
}

// Recording looks at the shape alone and never at the rules. The other modes first look for an
// exact rule match, eight-way before four-way, and leave to resolveReadings what they cannot
// settle.
Choice finalChoice(const StrokeResolutionMode& mode, const std::string& c, const Segments& d, const Vocabulary& v, double L) {
    const bool eValid = isValidRun(d);
    if (std::holds_alternative<StrokeResolutionMode::RecordingCanvas>(mode.value)) {
        // One short diagonal is enough to reject the eight-way reading. The limit is 22 for L = 20
        // (1.05 * 20 = 21) and 42 for L = 40.
        const double minDiagonal = std::max(1.05 * L, 22.0);
        const bool diagonalsLongEnough = std::all_of(d.begin(), d.end(), [&](const StrokeSegmentSample& s) {
            return !s.direction.isDiagonal() || s.length >= minDiagonal;
        });
        if (hasDiagonal(d) && eValid && diagonalsLongEnough) return Choice::eightWay;
        // With no four-way pattern to fall back on, the segments are used even if their diagonals
        // are short.
        return c.empty() ? Choice::eightWay : Choice::cardinal;
    }

    if (eValid && v.contains(DirectionKey(d).view())) return Choice::eightWay;
    const DirectionKey cKey(c);
    // An invalid key has an empty view, so the characters of the text are counted instead.
    const std::size_t cCount = cKey.valid() ? cKey.view().size() : PatternText::characterCount(c);
    const bool cIsRulePattern = cCount >= 2 && cKey.valid() && v.contains(cKey.view());
    if (std::holds_alternative<StrokeResolutionMode::RuntimeExecution>(mode.value)) {
        if (cIsRulePattern) return Choice::cardinal;
        // The four-way reading saw one token where the eight-way one saw several, and a diagonal
        // among them begins some rule's pattern.
        if (d.size() >= 2 && cCount == 1 && eValid && hasDiagonalIn(d, v.leadingDiagonals())) return Choice::eightWay;
    } else {
        // A four-way rule match yields only to a stroke that is largely diagonal. Right 60 with
        // down-right 40 gives 0.4 and stays four-way; right 40 with down-right 60 gives 0.6 and
        // goes on to the test below.
        if (cIsRulePattern) {
            double total = 0, diagonal = 0;
            for (const StrokeSegmentSample& s : d) {
                total += s.length;
                if (s.direction.isDiagonal()) diagonal += s.length;
            }
            // Keeps the divisor at 1 or more, also when there are no segments.
            if (d.empty() || total < 1) total = 1;
            if (diagonal / total < 0.48) return Choice::cardinal;
        }
        if (hasDiagonal(d) && eValid) return Choice::eightWay;
    }
    return resolveReadings(cCount, d, v);
}

// Kept per thread with its capacity, so that resolving a stroke allocates nothing but its result.
Segments& scratchSegments() {
    // All calls on a thread share this buffer, so its content lasts only until the next analyze
    // there, and the result must not refer to it.
    thread_local Segments segments = [] {
        Segments reserved;
        reserved.reserve(64);
        return reserved;
    }();
    return segments;
}

} // namespace

StrokeTrajectoryAnalysis analyze(const GestureRecognizer& K, const GestureRecognizer& E, const StrokeResolutionMode& mode) {
    // Builds a vocabulary from a copy of the rules and calls itself once with it. The local
    // outlives that call, and the returned analysis holds no reference to it.
    if (!mode.vocabulary) {
        const StrokeRuleVocabulary vocabulary(std::vector<GestureRule>(mode.rules().begin(), mode.rules().end()));
        StrokeResolutionMode prepared = mode;
        prepared.vocabulary = &vocabulary;
        return analyze(K, E, prepared);
    }
    const GestureRecognizer& longer = K.points().size() < E.points().size() ? E : K;
    const std::vector<Point>& pointList = longer.points();
    const std::span<const Point> points(pointList);
    const bool closed = GestureRecognizer::isEitherClosedLoop(K, E);
    // Fewer than two points give the default analysis, with an empty pattern and isClosedLoop
    // false.
    if (points.size() < 2) return {};

    const double L = std::max(std::min(K.minSegmentLength, E.minSegmentLength), 10.0);
    const bool recording = std::holds_alternative<StrokeResolutionMode::RecordingCanvas>(mode.value);
    const Vocabulary v{*mode.vocabulary, recording};
    const PolylineGeometry g(points, longer.lengthsAlong());

    const Segments& eightWaySegments = E.segments();
    // Two long eight-way segments that spell a rule's pattern keep a shallow bend from being read
    // as one straight stroke. Each must reach 38 for L = 20 and 45 for L = 30.
    const double vetoLength = std::max(1.5 * L, 38.0);
    const bool veto = eightWaySegments.size() == 2 && eightWaySegments[0].length >= vetoLength &&
                      eightWaySegments[1].length >= vetoLength && contains(v, eightWaySegments);
    // The allowed deviation grows with the chord but has a floor: a chord of 80 gives max(10, 14)
    // = 14, one of 200 gives 25.
    if (!closed && g.chordLength >= L && g.totalArcLength > 0.001 && g.straightness >= singleStrokeMinStraightness &&
        g.maxPerpendicularDeviation <= std::max(singleStrokeMaxPerpRatio * g.chordLength, singleStrokeMinPerpAllowance) && !veto) {
        const double T = g.totalArcLength;
        Point vector{points.back().x - points.front().x, points.back().y - points.front().y};
        if (T > 0.001) {
            // Both ends are trimmed so that a small hook there sways the angle less. A path of 40
            // loses 3.2 at each end, one of 100 loses 14 and one of 200 loses 18.
            double trim = T < 44 ? 0.08 * T : std::min(0.14 * T, 18.0);
            trim = std::min(trim, 0.35 * T);
            const Point from = g.pointAt(points, trim);
            const Point to = g.pointAt(points, std::max(T - trim, trim));
            const Point trunk{to.x - from.x, to.y - from.y};
            // A trimmed chord shorter than 1 has no dependable direction, so the vector between
            // the end points stays.
            if (std::hypot(trunk.x, trunk.y) >= 1) vector = trunk;
        }

        StrokeDirection direction = StrokeDirection::right;
        if (recording) {
            static const std::set<StrokeDirection> allDiagonals{StrokeDirection::upLeft, StrokeDirection::upRight,
                                                                StrokeDirection::downLeft, StrokeDirection::downRight};
            direction = StrokeDirection::classifySingleStroke(vector.x, vector.y, allDiagonals, StrokeDirection::recordingDiagonalHalfWidth);
        } else {
            // Outside recording, only diagonals that begin an enabled rule's pattern are offered
            // to the classifier.
            direction = StrokeDirection::classifySingleStroke(vector.x, vector.y, v.leadingDiagonals(),
                                                              StrokeDirection::ergonomicDiagonalHalfWidth);
            // Inspection also reports a diagonal that no rule begins with, if the vector lies in
            // its eight-way sector.
            if (std::holds_alternative<StrokeResolutionMode::StudioInspection>(mode.value) && !direction.isDiagonal()) {
                const StrokeDirection sector = StrokeDirection::from8Way(vector.x, vector.y);
                if (sector.isDiagonal()) direction = sector;
            }
        }
        return {std::string(direction.rawValue()), false, true, StrokeDirection::angleDegrees(vector.x, vector.y),
                g.straightness, g.maxPerpendicularDeviation};
    }

    Segments& segments = scratchSegments();
    // The recogniser is const and simplify edits in place, hence the copy; assign replaces what
    // the last stroke left and reuses the capacity.
    segments.assign(eightWaySegments.begin(), eightWaySegments.end());
    if (!segments.empty()) {
        StrokeSegmentSample& last = segments.back();
        // The last segment ends at its last pivot, so the rest of the path is added here if it
        // points roughly the same way. This comes before simplify, which compares lengths and
        // could otherwise take a long last segment for a hook.
        const Point tail{points.back().x - last.endPoint.x, points.back().y - last.endPoint.y};
        const double tailLength = std::hypot(tail.x, tail.y);
        if (tailLength > 0.5 &&
            StrokeDirection::angularDifferenceDegrees(StrokeDirection::normalizedAngleDegrees(tail.x, tail.y),
                                                      last.direction.centerAngleDegrees()) <= StrokeDirection::default8WayHysteresisHalfWidth) {
            last.length += tailLength;
            last.endPoint = points.back();
        }
    }
    simplify(segments, v, L);

    // A recogniser's pattern is made of direction tokens, its own normal form.
    const std::string& c = K.currentPattern();
    std::string pattern = finalChoice(mode, c, segments, v, L) == Choice::eightWay ? tokens(segments) : c;
    return {std::move(pattern), closed, false, std::nullopt, g.straightness, g.maxPerpendicularDeviation};
}

std::string resolve(const GestureRecognizer& K, const GestureRecognizer& E, const StrokeResolutionMode& mode) {
    return analyze(K, E, mode).pattern;
}

RecordedStrokeRecognizers feedRecordedStroke(std::span<const Point> points, double minSegmentLength) {
    // A requested length below 10 is raised, so 6 becomes 10, the same floor that analyze applies.
    const double m = std::max(minSegmentLength, 10.0);
    RecordedStrokeRecognizers fed{GestureRecognizer(m, false, true), GestureRecognizer(m, true, true)};
    // Both recognisers get the same points in the same order, start first. Without points neither
    // is started.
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
