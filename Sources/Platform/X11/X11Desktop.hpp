#pragma once

#include "Platform/Platform.hpp"

#include <expected>
#include <string>

namespace morvane::platform::x11 {

// The desktop services of a real X11 session. `display` names the server as DISPLAY does; empty
// means the DISPLAY of the environment. Fails with a readable reason when no server answers there
// (or the server lacks an extension the backend needs).
std::expected<Services, std::string> openX11Desktop(const std::string& display = {});

// Whether an X server answers at `display` (empty: $DISPLAY), without keeping a connection.
bool isX11Reachable(const std::string& display = {});

} // namespace morvane::platform::x11
