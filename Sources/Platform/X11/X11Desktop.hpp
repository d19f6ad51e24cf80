#pragma once

#include "Platform/Platform.hpp"

#include <expected>
#include <functional>
#include <string>

namespace morvane::platform::x11 {

// The desktop services of a real X11 session. `display` names the server as DISPLAY does; empty
// means the DISPLAY of the environment. Fails with a readable reason when no server answers there
// (or the server lacks an extension the backend needs). `onLost` is called once, on a thread of
// the backend, when the server goes away later.
std::expected<Services, std::string> openX11Desktop(const std::string& display = {},
                                                    std::function<void(const std::string& reason)> onLost = {});

// Whether an X server answers at `display` (empty: $DISPLAY), without keeping a connection.
bool isX11Reachable(const std::string& display = {});

} // namespace morvane::platform::x11
