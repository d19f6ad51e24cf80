#pragma once

#include "Platform/Platform.hpp"

namespace morvane::platform::x11 {

class X11Backend;

// The desktop services of the backend other than input: displays, workspace, window list,
// permissions, preference domains and screen capture.
Services makeServices(X11Backend& backend);

} // namespace morvane::platform::x11
