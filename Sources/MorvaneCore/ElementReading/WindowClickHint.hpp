#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// The window under a click, handed to the element read so that it looks in the right window.
struct WindowClickHint {
    std::int32_t pid = 0;
    // Window-server coordinates.
    platform::Rect frame;
    bool isStandardWindow = false;
    // The frame the window manager drew around the window at the press, when known: a window
    // button acts on the release, so by the time the read runs the window may be gone or grown.
    std::optional<platform::WindowServer::WindowDecoration> decoration;
    bool operator==(const WindowClickHint&) const = default;
};

} // namespace morvane
