#pragma once

#include "Platform/Permissions.hpp"
#include "Platform/PreferenceDomains.hpp"

namespace morvane::platform::x11 {

// An X11 session has no privacy grants: every client may observe and post input and read the
// screen, so every grant answers authorized.
class X11Permissions final : public Permissions {
public:
    bool isGranted(PermissionKind) const override { return true; }
    AuthorizationStatus status(PermissionKind) const override { return AuthorizationStatus::authorized; }
    bool grantsMayChange() const override { return false; }
    bool request(PermissionKind) override { return true; }
    void requestAuthorization(PermissionKind kind, std::function<void(AuthorizationStatus)> completion) override;
};

// Other programs keep their settings in formats of their own: no domain can be read.
class X11PreferenceDomains final : public PreferenceDomains {
public:
    void synchronize(std::string_view) override {}
    std::optional<PreferenceValue> value(std::string_view, std::string_view) override { return std::nullopt; }
};

} // namespace morvane::platform::x11
