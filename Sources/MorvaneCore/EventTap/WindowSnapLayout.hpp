#pragma once

#include "Platform/Geometry.hpp"

#include <vector>

namespace morvane {

// The display rectangles window snapping works over, in window-server coordinates.
struct WindowSnapLayout {
    std::vector<platform::Rect> frames;
    bool operator==(const WindowSnapLayout&) const = default;
};

} // namespace morvane
