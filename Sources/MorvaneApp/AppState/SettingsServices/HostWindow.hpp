#pragma once

#include <cstdint>

namespace morvane::app {

// A window of the program as the settings services see it: an opaque number the interface layer
// hands out and resolves again (only among the windows that still exist). 0 is no window.
using HostWindowID = std::uintptr_t;

} // namespace morvane::app
