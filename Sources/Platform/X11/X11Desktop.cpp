#include "Platform/X11/X11Desktop.hpp"

#include "Platform/Logind/LogindControl.hpp"
#include "Platform/Logind/LogindSession.hpp"
#include "Platform/Secrets/RefusingSecretBackend.hpp"
#include "Platform/Secrets/SecretServiceBackend.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11SystemControl.hpp"

#include <xcb/xcb.h>

namespace morvane::platform::x11 {

std::expected<Services, std::string> openX11Desktop(const std::string& display) {
    auto backend = X11Backend::open(display);
    if (!backend) return std::unexpected(backend.error());
    Services services = (*backend)->services();
    services.owner = *backend;

    // ---- the session: login manager, system commands, secrets ----
    // The login manager and the Secret Service live on D-Bus beside the X server; without them the
    // commands that need them are not offered and secrets are refused, never kept in the clear.
    services.session = LogindSession::connectSystem();
    services.systemControl = std::make_shared<X11SystemControl>((*backend)->connection(), LogindControl::connectSystem());
    if (auto secrets = std::make_shared<SecretServiceBackend>(); secrets->isReachable()) services.secretStore = secrets;
    else services.secretStore = std::make_shared<RefusingSecretBackend>();
    // ---- end of the session block ----

    return services;
}

bool isX11Reachable(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

} // namespace morvane::platform::x11
