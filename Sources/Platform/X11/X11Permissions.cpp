#include "Platform/X11/X11Permissions.hpp"

#include "Platform/Host/MainLoop.hpp"

namespace morvane::platform::x11 {

void X11Permissions::requestAuthorization(PermissionKind, std::function<void(AuthorizationStatus)> completion) {
    if (!completion) return;
    MainLoop::shared().post([completion = std::move(completion)] { completion(AuthorizationStatus::authorized); });
}

} // namespace morvane::platform::x11
