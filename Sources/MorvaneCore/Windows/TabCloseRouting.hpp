#pragma once

#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// How a command-W aimed at a point is routed: a focused dialog or sheet under the pointer is closed
// instead, and a tab close over another window of the front application family first gives that
// window the focus. Both answer false in a test process.
namespace TabCloseRouting {

// True when a command-W at `point` should close the window there instead of being typed.
bool shouldRedirectCmdWToWindowClose(platform::Point point, std::optional<platform::ProcessID> expectedPID);

// Gives the focus to the target family's window under the point (or the given window) before a
// tab is closed there; answers whether the focus moved.
bool focusHoveredWindowForTabClose(std::optional<platform::Point> point, std::optional<platform::ProcessID> expectedPID,
                                   std::optional<std::uint32_t> windowNumber);

} // namespace TabCloseRouting

} // namespace morvane
