/*
 * Builds one row of the window list as a map from key to value, so a test spells out the
 * identifier, process and frame and takes the rest from the defaults.
 */
#pragma once

#include "Platform/WindowServer.hpp"

#include <string>

namespace morvane::testing {

// A parsable window-list row.
inline platform::WindowRow windowRow(std::uint32_t id, std::int32_t pid, platform::Rect frame, std::optional<int> layer = 0,
                                     std::string owner = "App") {
    using platform::WindowRowValue;
    namespace Key = platform::WindowRowKey;
    platform::WindowRow r{{Key::number, WindowRowValue::integer(id)},
                          {Key::ownerPID, WindowRowValue::integer(pid)},
                          {Key::bounds, WindowRowValue::bounds(frame)},
                          {Key::alpha, WindowRowValue::number(1.0)},
                          {Key::ownerName, WindowRowValue::string(std::move(owner))}};
    // Passing nullopt leaves the layer key out of the row, which is different from a row whose
    // layer is 0.
    if (layer) r[Key::layer] = WindowRowValue::integer(*layer);
    return r;
}

} // namespace morvane::testing
