#include "Platform/X11/X11Desktop.hpp"

#include "Platform/DisplayControl/BacklightBrightness.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Pulse/PulseAudioOutput.hpp"
#include "Platform/X11/X11Backend.hpp"

#include <xcb/xcb.h>

namespace morvane::platform::x11 {

std::expected<Services, std::string> openX11Desktop(const std::string& display) {
    auto backend = X11Backend::open(display);
    if (!backend) return std::unexpected(backend.error());
    Services services = (*backend)->services();
    services.owner = *backend;

    // ---- sound output and display brightness -------------------------------------------------
    // The sound server's default sink; the built-in panel through its backlight (monitors on other
    // ports are reached over DDC/CI by the engine). Backlight writes go through the session
    // manager, so no root is needed; without a writer the panel is only read.
    services.audioOutput = std::make_shared<PulseAudioOutput>();
    services.brightness = std::make_shared<BacklightBrightness>(BacklightBrightness::Environment{
        .isPanel = [displays = std::weak_ptr(services.displays)](DisplayID id) {
            const auto d = displays.lock();
            return d && d->isBuiltIn(id);
        },
        .write = {},
    });
    // ---- end of sound output and display brightness ------------------------------------------
    return services;
}

bool isX11Reachable(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

} // namespace morvane::platform::x11
