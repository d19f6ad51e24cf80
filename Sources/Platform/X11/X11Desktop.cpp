#include "Platform/X11/X11Desktop.hpp"

#include "Platform/X11/X11Backend.hpp"

#include <xcb/xcb.h>

namespace morvane::platform::x11 {

std::expected<Services, std::string> openX11Desktop(const std::string& display) {
    auto backend = X11Backend::open(display);
    if (!backend) return std::unexpected(backend.error());
    Services services = (*backend)->services();
    services.owner = *backend;
    return services;
}

bool isX11Reachable(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

} // namespace morvane::platform::x11
