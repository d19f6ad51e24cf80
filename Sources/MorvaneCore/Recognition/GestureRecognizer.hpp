#pragma once

#include "MorvaneCore/Recognition/StrokeDirection.hpp"
#include "MorvaneCore/Recognition/StrokeSegmentSample.hpp"
#include "Platform/Geometry.hpp"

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
    const std::vector<StrokeDirection>& directions() const { return directions_; }
    const std::vector<StrokeSegmentSample>& segments() const { return segments_; }

    const std::string& currentPattern() const { return pattern_; }
    double totalLength() const;
    platform::Rect boundingRect() const;
    // Whether the stroke closes on itself (the circle gesture).
    bool isClosedLoop() const;

private:
    void thinPoints();

    std::vector<platform::Point> points_;
    std::vector<StrokeDirection> directions_;
    std::vector<StrokeSegmentSample> segments_;
    std::optional<StrokeDirection> lastDirection_;
    std::optional<platform::Point> lastPivotPoint_;
    std::string pattern_;
};

namespace GestureCompletionPolicy {

// A finished stroke counts as a gesture only past the start threshold and with a pattern or a loop.
inline bool isRealGesture(bool exceededThreshold, const std::string& pattern, bool isClosedLoop) {
    return exceededThreshold && (!pattern.empty() || isClosedLoop);
}

} // namespace GestureCompletionPolicy

} // namespace morvane
