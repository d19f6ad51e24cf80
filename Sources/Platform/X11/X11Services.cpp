#include "Platform/X11/X11Services.hpp"

#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Permissions.hpp"

namespace morvane::platform::x11 {

Services makeServices(X11Backend& backend) {
    (void)backend;
    Services services;
    services.permissions = std::make_shared<X11Permissions>();
    services.preferenceDomains = std::make_shared<X11PreferenceDomains>();
    return services;
}

} // namespace morvane::platform::x11
