#include "Platform/X11/X11Desktop.hpp"

#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Logind/LogindControl.hpp"
#include "Platform/Logind/LogindSession.hpp"
#include "Platform/Secrets/SecretServiceBackend.hpp"
#include "Platform/DisplayControl/BacklightBrightness.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Pulse/PulseAudioOutput.hpp"
#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11PointerDevices.hpp"
#include "Platform/X11/X11SystemControl.hpp"
#include "Platform/X11/X11XInputDeviceSource.hpp"

#include <xcb/xcb.h>

namespace morvane::platform::x11 {

std::expected<Services, std::string> openX11Desktop(const std::string& display,
                                                    std::function<void(const std::string& reason)> onLost) {
    auto backend = X11Backend::open(display);
    if (!backend) return std::unexpected(backend.error());
    if (onLost) (*backend)->setConnectionLostHandler(std::move(onLost));
    Services services = (*backend)->services();
    services.owner = *backend;

    // ---- the session: login manager, system commands, secrets ----
    // The login manager and the Secret Service live on D-Bus beside the X server; without them the
    // commands that need them are not offered and secrets are refused, never kept in the clear.
    services.session = LogindSession::connectSystem();
    const auto logind = LogindControl::connectSystem();
    // The desktop's overview, launcher and screenshot are looked for on the session bus off this
    // thread; the first question waits for that look briefly.
    services.systemControl = std::make_shared<X11SystemControl>((*backend)->connection(), logind, DesktopFacilities::startLive());
    // A keyring that is not there yet (or a session bus that answers late) is asked for again
    // when a secret is next read or saved: the store is kept for the whole session.
    services.secretStore = std::make_shared<SecretServiceBackend>();
    // ---- end of the session block ----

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
        .write = logind ? BacklightBrightness::Writer([logind](std::string subsystem, std::string name,
                                                                std::uint32_t value) {
            return logind->setBrightness(subsystem, name, value);
        })
                        : BacklightBrightness::Writer{},
    });
    // ---- end of sound output and display brightness ------------------------------------------

    // ---- pointing devices: identity, acceleration, hot-plug and touchpad contacts -------------
    services.pointerDevices =
        X11PointerDevices::make(X11XInputDeviceSource::make(**backend), InputNodeDirectory::system());
    // ---- end of pointing devices --------------------------------------------------------------
    return services;
}

bool isX11Reachable(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

} // namespace morvane::platform::x11
