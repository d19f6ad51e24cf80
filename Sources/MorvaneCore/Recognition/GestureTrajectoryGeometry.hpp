#pragma once

#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One straight stroke of an ideal trajectory, with its share of the whole path.
struct GestureTrajectorySegment {
    int index = 0;
    std::string token;
    std::string arrow;
    std::string displayName;
    platform::Point start;
    platform::Point end;
    double startFraction = 0;
    double endFraction = 0;
    bool operator==(const GestureTrajectorySegment&) const = default;
};

// The ideal, drawable path of a mouse-stroke pattern: unit steps (or a circle), cut into one
// segment per token. The plane's y axis points down.
struct GestureTrajectoryGeometry {
    std::string normalizedPattern;
    bool isCircle = false;
    std::vector<std::string> tokens;
    std::vector<platform::Point> relativePoints;
    std::vector<GestureTrajectorySegment> segments;
    std::vector<double> cornerFractions;

    struct StrokeEvaluation {
        double pathFraction = 0;
        int activeSegmentIndex = 0;
        bool operator==(const StrokeEvaluation&) const = default;
    };

    GestureTrajectoryGeometry() = default;
    explicit GestureTrajectoryGeometry(std::string_view pattern);

    // "CIRCLE" alone, else the direction tokens of the text (upper-cased, others dropped).
    static std::vector<std::string> parseTokens(std::string_view pattern);
    static platform::Point unitDelta(std::string_view token);
    static std::string arrowSymbol(std::string_view token);
    static std::string directionDisplayName(std::string_view token);

    std::vector<platform::Point> fittedPoints(platform::Rect rect, double inset) const;
    // Which part of the path is drawn at a moment of the animation, pausing at the corners.
    StrokeEvaluation strokeEvaluation(double progress) const;
    // The pen position at a fraction of the fitted path's length.
    std::optional<platform::Point> point(double fraction, platform::Rect rect, double inset) const;
    std::string spokenInstruction() const;

    bool operator==(const GestureTrajectoryGeometry&) const = default;
};

} // namespace morvane
