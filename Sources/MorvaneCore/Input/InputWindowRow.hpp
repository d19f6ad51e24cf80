#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/WindowServer.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// The fields of a window-list row the tap side works with.
struct InputWindowRow {
    std::uint32_t id = 0;
    std::int64_t pid = 0;
    // Window-server coordinates.
    platform::Rect frame;
    std::optional<int> layer;
    bool operator==(const InputWindowRow&) const = default;

    // None unless the row has a window number, an owner pid and bounds.
    static std::optional<InputWindowRow> of(const platform::WindowRow& row);
    // The frame grown by 2 points on every side: a click at the edge still lands on the window.
    platform::Rect reachableFrame() const {
        return {{frame.origin.x - 2, frame.origin.y - 2}, {frame.size.width + 4, frame.size.height + 4}};
    }
};

} // namespace morvane
