#pragma once

#include "Platform/AccessibilityElement.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace morvane {

// The accessibility window element that a window action at a point would target: the element at
// the point, walked up to its window; none when the window is one of `ignoredWindows` (the own
// mouse-transparent windows) or nothing answers.
std::optional<platform::AccessibilityElement> resolvePointedWindowNode(platform::Point point,
                                                                      const std::vector<std::uint32_t>& ignoredWindows);

} // namespace morvane
