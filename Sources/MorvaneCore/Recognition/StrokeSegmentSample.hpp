#pragma once

#include "MorvaneCore/Configuration/StrokeDirection.hpp"
#include "Platform/Geometry.hpp"

namespace morvane {

// One run of equal directions in a stroke: from the pivot where it began to its last pivot.
struct StrokeSegmentSample {
    StrokeDirection direction = StrokeDirection::right;
    double length = 0;
    platform::Point startPoint;
    platform::Point endPoint;
    bool operator==(const StrokeSegmentSample&) const = default;
};

} // namespace morvane
