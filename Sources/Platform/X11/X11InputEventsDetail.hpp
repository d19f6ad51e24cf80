#pragma once

// What the X11 input backend's files share: the button mapping, the drag type of the held buttons
// and the clock they stamp with.
#include "Platform/Host/Clock.hpp"
#include "Platform/InputEvent.hpp"

#include <cstdint>

namespace morvane::platform::x11 {

inline std::uint32_t xButtonOf(std::uint32_t button) {
    switch (button) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return button + 5;
    }
}

inline InputEventType dragType(std::uint32_t buttons) {
    if (buttons & 1u) return InputEventType::leftMouseDragged;
    if (buttons & 2u) return InputEventType::rightMouseDragged;
    if (buttons) return InputEventType::otherMouseDragged;
    return InputEventType::mouseMoved;
}

inline double now() { return platform::clock().uptime(); }

// Whether the request sequence `a` came before `b`. Sequences wrap: compared as a signed distance.
inline bool precedes(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

} // namespace morvane::platform::x11
