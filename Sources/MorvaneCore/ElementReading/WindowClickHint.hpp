#pragma once

#include "Platform/Geometry.hpp"

#include <cstdint>

namespace morvane {

// The window under a click, handed to the element read so that it looks in the right window.
struct WindowClickHint {
    std::int32_t pid = 0;
    // Window-server coordinates.
    platform::Rect frame;
    bool isStandardWindow = false;
    bool operator==(const WindowClickHint&) const = default;
};

} // namespace morvane
