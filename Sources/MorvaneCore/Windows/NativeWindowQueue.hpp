#pragma once

#include "Platform/Host/SerialQueue.hpp"

namespace morvane {

// The serial queue on which blocking accessibility work of the window and focus code runs,
// labelled "fenro.window.native", created on first use.
platform::SerialQueue& nativeWindowQueue();

} // namespace morvane
