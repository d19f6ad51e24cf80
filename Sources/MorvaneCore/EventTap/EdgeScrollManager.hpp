#pragma once

namespace morvane {

// Corner scrolling: scrolling while the pointer rests in a screen corner adjusts the volume or
// the brightness.
class EdgeScrollManager {
public:
    // Where the pointer is for corner scrolling.
    enum class ScreenEdgeRegion { topLeftCorner, topRightCorner, bottomLeftCorner, bottomRightCorner, normalContent };
};

} // namespace morvane
