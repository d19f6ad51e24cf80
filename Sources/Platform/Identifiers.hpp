#pragma once

#include <cstdint>

namespace morvane::platform {

// A process id as the desktop reports it.
using ProcessID = std::int32_t;
// A window-server window number; 0 is no window.
using WindowID = std::uint32_t;
// A display id; 0 is no display.
using DisplayID = std::uint32_t;
// A window-server space (desktop) id; 0 is no space.
using SpaceID = std::uint64_t;

} // namespace morvane::platform
