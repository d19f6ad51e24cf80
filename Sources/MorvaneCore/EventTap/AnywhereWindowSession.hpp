#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>

namespace morvane {

// A window moved or resized by a modifier drag anywhere inside it, from its press to its release.
struct AnywhereWindowSession {
    UUID sessionID;
    // The button that started it; its drags and release belong to the session.
    std::uint32_t button = 0;
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    platform::Point startPoint;
    platform::Rect initialFrame;
    bool isResize = false;
    bool operator==(const AnywhereWindowSession&) const = default;
};

} // namespace morvane
