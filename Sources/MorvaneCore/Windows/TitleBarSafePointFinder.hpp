#pragma once

#include "Platform/Geometry.hpp"

namespace morvane {

// Points on a window's title bar or border that a synthetic drag can grab.
struct TitleBarSafePointFinder {
    struct ProbeResult {
        platform::Point safePoint;
        // The safe point minus the drag's start, in whole points.
        platform::Point rewriteOffset;
        bool operator==(const ProbeResult&) const = default;
    };
};

} // namespace morvane
