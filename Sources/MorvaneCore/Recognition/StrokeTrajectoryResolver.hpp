#pragma once

#include "MorvaneCore/Recognition/GestureRecognizer.hpp"
#include "MorvaneCore/Recognition/StrokeResolutionMode.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <span>
#include <string>

namespace morvane {

struct StrokeTrajectoryAnalysis {
    std::string pattern;                     // "" when nothing was recognised; never "CIRCLE"
    bool isClosedLoop = false;
    bool usedSingleStrokeFastPath = false;
    std::optional<double> trunkAngleDegrees; // (-180, 180], fast path only
    double straightness = 1;                 // chord / path length, at most 1
    double maxPerpendicularDeviation = 0;
    bool operator==(const StrokeTrajectoryAnalysis&) const = default;
};

// Decides which single pattern a finished stroke stands for, from its four-way and eight-way
// readings and the rules the user can trigger: a nearly straight stroke is one token; otherwise
// the eight-way segments lose short corner cuts and hooks, and a diagonal shows up in the result
// only where some rule can use it. Reads the recognisers only; linear in points, segments and rules.
namespace StrokeTrajectoryResolver {

inline constexpr double singleStrokeMinStraightness = 0.9;
inline constexpr double singleStrokeMaxPerpRatio = 0.125;
inline constexpr double singleStrokeMinPerpAllowance = 14;

StrokeTrajectoryAnalysis analyze(const GestureRecognizer& cardinalRecognizer, const GestureRecognizer& eightWayRecognizer,
                                 const StrokeResolutionMode& mode);
std::string resolve(const GestureRecognizer& cardinalRecognizer, const GestureRecognizer& eightWayRecognizer,
                    const StrokeResolutionMode& mode);

// The four-way and eight-way recognisers after a recorded stroke was fed through them, as the
// event tap feeds a live one (the segment length is at least 10).
struct RecordedStrokeRecognizers {
    GestureRecognizer cardinal;
    GestureRecognizer eightWay;
};
RecordedStrokeRecognizers feedRecordedStroke(std::span<const platform::Point> points, double minSegmentLength);

StrokeTrajectoryAnalysis analyzePoints(std::span<const platform::Point> points, double minSegmentLength,
                                       const StrokeResolutionMode& mode);
std::string resolvePoints(std::span<const platform::Point> points, double minSegmentLength, const StrokeResolutionMode& mode);

} // namespace StrokeTrajectoryResolver

} // namespace morvane
