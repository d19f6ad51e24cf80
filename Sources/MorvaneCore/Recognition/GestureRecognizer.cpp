/*
 * Turns a stream of points into direction tokens and decides whether the stroke forms a closed
 * loop. A stroke begins with start, and points are then added one at a time; a move adds a token
 * only when it is long enough and changes direction. Path lengths and bounds are kept up to date
 * along with the points, so the loop test can reject small strokes without walking them. The loop
 * answer is cached and dropped whenever the points change.
 */
#include "MorvaneCore/Recognition/GestureRecognizer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace morvane {

using platform::distance;

GestureRecognizer::GestureRecognizer(double minSegmentLength, bool use8Way, bool useHysteresis)
    : minSegmentLength(minSegmentLength), use8Way(use8Way), useHysteresis(useHysteresis) {
    // One slot above the limit, because a point is appended before the list is thinned, so that
    // append needs no reallocation.
    points_.reserve(maxPointCount + 1);
    along_.reserve(maxPointCount + 1);
    directions_.reserve(16);
    segments_.reserve(16);
    pattern_.reserve(48);
}

void GestureRecognizer::reset() {
    // Advances when existing points are dropped or moved, not when one is appended, so an index
    // into the points holds only within one generation.
    ++pointListGeneration_;
    points_.clear();
    along_.clear();
    directions_.clear();
    segments_.clear();
    lastDirection_.reset();
    lastPivotPoint_.reset();
    pattern_.clear();
    minX_ = maxX_ = minY_ = maxY_ = 0;
    closedLoop_.reset();
    closedLoopUsedDirections_ = false;
    closedLoopWalkedPoints_ = false;
}

void GestureRecognizer::start(platform::Point point) {
    reset();
    points_.push_back(point);
    extendExtent(point);
    // The first point is the pivot from which the first segment is measured.
    lastPivotPoint_ = point;
}

// Called after `point` was appended: the same sums and bounds a walk over the points gives.
void GestureRecognizer::extendExtent(platform::Point point) {
    // The cached loop answer depends on the points, so an added point makes it stale.
    closedLoop_.reset();
    const std::size_t n = points_.size();
    if (n == 1) {
        along_.assign(1, 0.0);
        minX_ = maxX_ = point.x;
        minY_ = maxY_ = point.y;
        return;
    }
    along_.push_back(along_.back() + distance(points_[n - 2], point));
    minX_ = std::min(minX_, point.x);
    maxX_ = std::max(maxX_, point.x);
    minY_ = std::min(minY_, point.y);
    maxY_ = std::max(maxY_, point.y);
}

// Rebuilds lengths and bounds from the points that are left, since values summed over dropped
// points cannot be corrected in place.
void GestureRecognizer::recomputeExtent() {
    closedLoop_.reset();
    along_.clear();
    if (points_.empty()) {
        minX_ = maxX_ = minY_ = maxY_ = 0;
        return;
    }
    along_.push_back(0.0);
    minX_ = maxX_ = points_.front().x;
    minY_ = maxY_ = points_.front().y;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        along_.push_back(along_.back() + distance(points_[i - 1], points_[i]));
        minX_ = std::min(minX_, points_[i].x);
        maxX_ = std::max(maxX_, points_[i].x);
        minY_ = std::min(minY_, points_[i].y);
        maxY_ = std::max(maxY_, points_[i].y);
    }
}

// Halves the list but keeps the newest point: indices 0 to 5 become 0, 2, 4 and 5. Needs at least
// one point. Directions and segments stay, as they were settled when the points arrived.
void GestureRecognizer::thinPoints() {
    ++pointListGeneration_;
    const platform::Point previousLast = points_.back();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points_.size(); i += 2) points_[kept++] = points_[i];
    points_.resize(kept);
    if (points_.back() != previousLast) points_.push_back(previousLast);
    recomputeExtent();
}

// Returns the pattern so far, as a reference to the member that later calls change. The point is
// stored even when the move is too short to count.
const std::string& GestureRecognizer::addPoint(platform::Point q) {
    points_.push_back(q);
    if (points_.size() > maxPointCount) {
        thinPoints();
    } else {
        extendExtent(q);
    }

    // Without a preceding start, the first point added becomes the pivot.
    if (!lastPivotPoint_) {
        lastPivotPoint_ = q;
        return pattern_;
    }
    const platform::Point pivot = *lastPivotPoint_;
    const double dx = q.x - pivot.x;
    const double dy = q.y - pivot.y;
    const double d = std::hypot(dx, dy);
    // The pivot stays where it is on a short move, so slow small steps add up until they reach the
    // minimum. The negated test also turns away a NaN distance.
    if (!(d >= minSegmentLength)) return pattern_;

    StrokeDirection t = StrokeDirection::right;
    if (useHysteresis) {
        t = use8Way ? StrokeDirection::from8Way(dx, dy, lastDirection_, StrokeDirection::default8WayHysteresisHalfWidth)
                    : StrokeDirection::from4Way(dx, dy, lastDirection_, StrokeDirection::default4WayHysteresisHalfWidth);
    } else {
        t = use8Way ? StrokeDirection::from8Way(dx, dy) : StrokeDirection::from4Way(dx, dy);
    }

    // Only a change of direction adds a token: two moves of 12 the same way give one token and one
    // segment of length 24.
    if (!lastDirection_ || *lastDirection_ != t) {
        directions_.push_back(t);
        segments_.push_back({t, d, pivot, q});
        lastDirection_ = t;
        pattern_ += t.rawValue();
    } else {
        StrokeSegmentSample& run = segments_.back();
        run.length += d;
        run.endPoint = q;
    }
    lastPivotPoint_ = q;
    return pattern_;
}

double GestureRecognizer::totalLength() const { return along_.empty() ? 0 : along_.back(); }

platform::Rect GestureRecognizer::boundingRect() const {
    if (points_.empty()) return {};
    return {{minX_, minY_}, {maxX_ - minX_, maxY_ - minY_}};
}

bool GestureRecognizer::isClosedLoop() const {
    // Computed on first request after a change and then reused, from a const method through
    // mutable state, so concurrent calls on one object need outside locking.
    if (!closedLoop_) closedLoop_ = computeIsClosedLoop();
    return *closedLoop_;
}

bool GestureRecognizer::isEitherClosedLoop(const GestureRecognizer& a, const GestureRecognizer& b) {
    if (a.isClosedLoop()) return true;
    // Worth comparing the points only when a's answer walked them: otherwise b's own answer
    // comes from its size and length alone, as cheaply.
    if (!b.closedLoop_ && a.closedLoopWalkedPoints_ && !a.closedLoopUsedDirections_ && a.points_ == b.points_) {
        b.closedLoop_ = false;
        b.closedLoopUsedDirections_ = false;
        b.closedLoopWalkedPoints_ = true;
    }
    return b.isClosedLoop();
}

// Runs cheap size tests first, then checks that the stroke reaches all sides of its centre, then
// how steadily it turns around that centre, and last whether its ends or two distant parts of it
// meet.
bool GestureRecognizer::computeIsClosedLoop() const {
    closedLoopUsedDirections_ = false;
    closedLoopWalkedPoints_ = false;
    const std::size_t n = points_.size();
    if (n <= 7) return false;
    const platform::Rect r = boundingRect();
    const double w = r.size.width;
    const double h = r.size.height;
    if (w < 40 || h < 40) return false;
    const double s = std::min(w, h);
    // Rejects long flat shapes: a box of 200 by 60 has a ratio of 0.3.
    if (s / std::max(w, h) < 0.35) return false;
    const double length = totalLength();
    if (length < 100) return false;
    const platform::Point c{r.origin.x + w / 2, r.origin.y + h / 2};
    closedLoopWalkedPoints_ = true;

    bool reachesUp = false, reachesDown = false, reachesLeft = false, reachesRight = false;
    for (StrokeDirection d : directions_) {
        switch (d.value) {
        case StrokeDirection::up: reachesUp = true; break;
        case StrokeDirection::down: reachesDown = true; break;
        case StrokeDirection::left: reachesLeft = true; break;
        case StrokeDirection::right: reachesRight = true; break;
        case StrokeDirection::upLeft: reachesUp = reachesLeft = true; break;
        case StrokeDirection::upRight: reachesUp = reachesRight = true; break;
        case StrokeDirection::downLeft: reachesDown = reachesLeft = true; break;
        case StrokeDirection::downRight: reachesDown = reachesRight = true; break;
        }
    }
    const bool coversAll = reachesUp && reachesDown && reachesLeft && reachesRight;

    // A side counts as reached only beyond this margin from the centre: 15 for a width of 100, and
    // 6 as the lowest value.
    const double mx = std::max(0.15 * w, 6.0);
    const double my = std::max(0.15 * h, 6.0);
    bool above = false, below = false, leftOf = false, rightOf = false;
    for (const platform::Point& p : points_) {
        above = above || p.y < c.y - my;
        below = below || p.y > c.y + my;
        leftOf = leftOf || p.x < c.x - mx;
        rightOf = rightOf || p.x > c.x + mx;
    }
    // Directions can stand in for a side the points missed, but then the answer is specific to
    // this recogniser, which the flag records.
    closedLoopUsedDirections_ = !(above && below && leftOf && rightOf);
    if (closedLoopUsedDirections_ && !coversAll) return false;

    // A sample of at most 97 points keeps the crossing search below cheap on long strokes; it
    // lives on the stack, as this runs on the event-tap thread at the end of every stroke.
    constexpr std::size_t sampleCapacity = 98;
    // 95 points are all taken; 96 give a step of 2, so 48 samples plus the last point if it is not
    // among them.
    const std::size_t k = std::max<std::size_t>(1, n / 48);
    std::array<platform::Point, sampleCapacity> sample;
    std::size_t sampleCount = 0;
    for (std::size_t i = 0; i < n; i += k) sample[sampleCount++] = points_[i];
    if (sample[sampleCount - 1] != points_.back()) sample[sampleCount++] = points_.back();

    std::array<platform::Point, sampleCapacity> away;
    std::size_t awayCount = 0;
    for (std::size_t i = 0; i < sampleCount; ++i) {
        // Close to the centre a tiny move swings the angle widely, so these samples are left out
        // of the turning sum.
        if (distance(sample[i], c) >= 4) away[awayCount++] = sample[i];
    }
    if (awayCount < 6) return false;

    double winding = 0;
    double travelled = 0;
    double previousAngle = std::atan2(away[0].y - c.y, away[0].x - c.x);
    for (std::size_t i = 1; i < awayCount; ++i) {
        const double angle = std::atan2(away[i].y - c.y, away[i].x - c.x);
        // The loops below bring this into half a turn either way: from 170 to -170 degrees the raw
        // -340 becomes 20.
        double delta = angle - previousAngle;
        previousAngle = angle;
        while (delta > std::numbers::pi) delta -= 2 * std::numbers::pi;
        while (delta < -std::numbers::pi) delta += 2 * std::numbers::pi;
        winding += delta;
        travelled += std::fabs(delta);
    }
    // Turning back cancels in the winding but not in the travelled angle, so a scribble scores
    // low; 300 degrees net out of 360 gives 0.83. The lower bound prevents a division by zero.
    const double ratio = std::fabs(winding) / std::max(travelled, 0.001);
    if (ratio < 0.72) return false;

    const double gap = distance(points_.front(), points_.back());
    const double closeLimit = 0.36 * s;
    // With a shorter side of 100, ends up to 36 apart count as meeting if the path is at least
    // four times the gap. The winding, about 297 degrees or more, then decides alone.
    if (gap <= std::max(closeLimit, 28.0) && gap / length <= 0.25) return std::fabs(winding) >= 5.183627878423159;

    // For strokes whose ends lie apart, as when the line crosses itself and runs on; a fuller turn
    // of about 342 degrees is required.
    if (std::fabs(winding) >= 5.969026041820607 && ratio >= 0.75 && sampleCount >= 5) {
        std::array<double, sampleCapacity> arc{};
        for (std::size_t i = 1; i < sampleCount; ++i) arc[i] = arc[i - 1] + distance(sample[i - 1], sample[i]);
        const double minTravel = std::max(2.2 * s, 100.0);
        const double crossLimit = std::max(closeLimit, 32.0);
        for (std::size_t i = 0; i < sampleCount; ++i) {
            for (std::size_t j = i + 4; j < sampleCount; ++j) {
                // Looks for two samples that are close in space but far apart along the path. With
                // a shorter side of 100 that means 220 of travel between them and a distance of at
                // most 36, so neighbours on a slow stretch do not pass for a crossing.
                if (arc[j] - arc[i] >= minTravel && distance(sample[j], sample[i]) <= crossLimit) return true;
            }
        }
    }
    return false;
}

} // namespace morvane
