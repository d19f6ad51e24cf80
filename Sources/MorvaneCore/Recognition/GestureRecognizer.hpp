#pragma once

#include "MorvaneCore/Configuration/StrokeDirection.hpp"
#include "MorvaneCore/Recognition/StrokeSegmentSample.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// Turns the samples of one stroke, fed one at a time, into a pattern of direction tokens. A
// sample counts only once it is minSegmentLength away from the pivot; with hysteresis the current
// direction survives small deviations so that a wobbly line stays one token.
//
// Owned by one thread at a time; no locks. addPoint does constant work and allocates nothing in
// the steady state (the point list is reserved up front and the pattern text is kept, not rebuilt).
// The path length and the bounding box are kept as the points come, so the live preview, which
// asks for them on every update, does not walk the whole stroke again.
class GestureRecognizer {
public:
    static constexpr std::size_t maxPointCount = 2048;

    GestureRecognizer(double minSegmentLength = 25, bool use8Way = false, bool useHysteresis = true);

    double minSegmentLength = 25;
    bool use8Way = false;
    bool useHysteresis = true;

    void reset();
    void start(platform::Point point);
    // Records one sample and answers the pattern after it.
    const std::string& addPoint(platform::Point point);

    const std::vector<platform::Point>& points() const { return points_; }
    // Changes whenever the point list is rewritten rather than appended to (a reset, a start, the
    // thinning of a long stroke): a reader that copied a prefix of the list knows whether it still
    // holds, and otherwise that it must read the list again from the start.
    std::uint64_t pointListGeneration() const { return pointListGeneration_; }
    const std::vector<StrokeDirection>& directions() const { return directions_; }
    const std::vector<StrokeSegmentSample>& segments() const { return segments_; }

    const std::string& currentPattern() const { return pattern_; }
    double totalLength() const;
    // Per point, the path length from the first point to it: the same running sum as
    // totalLength(), so a walk along the path finds its place by search, not by summing again.
    const std::vector<double>& lengthsAlong() const { return along_; }
    platform::Rect boundingRect() const;
    // Whether the stroke closes on itself (the circle gesture). Computed once per state of the
    // stroke: asking again before the next point costs nothing.
    bool isClosedLoop() const;
    // `a.isClosedLoop() || b.isClosedLoop()`; the four-way and the eight-way recogniser of one
    // stroke hold the same points, so b's verdict is taken from a's where the points alone gave it.
    static bool isEitherClosedLoop(const GestureRecognizer& a, const GestureRecognizer& b);

private:
    void thinPoints();
    void extendExtent(platform::Point point);
    void recomputeExtent();
    bool computeIsClosedLoop() const;

    std::vector<platform::Point> points_;
    std::vector<StrokeDirection> directions_;
    std::vector<StrokeSegmentSample> segments_;
    std::optional<StrokeDirection> lastDirection_;
    std::optional<platform::Point> lastPivotPoint_;
    std::string pattern_;
    std::uint64_t pointListGeneration_ = 0;
    // Of `points_`: the summed distance between consecutive points (up to each point, and in all)
    // and the bounding box.
    std::vector<double> along_;
    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
    // The answer of isClosedLoop for the current points; cleared by every change to them.
    mutable std::optional<bool> closedLoop_;
    // Whether that answer hung on the directions (the points did not reach round the centre).
    mutable bool closedLoopUsedDirections_ = false;
    // Whether that answer went past the stroke's size and length to its points.
    mutable bool closedLoopWalkedPoints_ = false;
};

namespace GestureCompletionPolicy {

// A finished stroke counts as a gesture only past the start threshold and with a pattern or a loop.
inline bool isRealGesture(bool exceededThreshold, const std::string& pattern, bool isClosedLoop) {
    return exceededThreshold && (!pattern.empty() || isClosedLoop);
}

} // namespace GestureCompletionPolicy

} // namespace morvane
