#pragma once

#include <functional>
#include <string_view>

namespace morvane::platform {

enum class PermissionKind { accessibility, listenEvent, postEvent, screenCapture, microphone, speechRecognition };

// Raw values as the system reports them.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

std::string_view toString(PermissionKind kind);

// The privacy grants of the process. Every answer is read at the time of the call. Thread-safe.
class Permissions {
public:
    virtual ~Permissions() = default;

    // The preflight: true only when authorized; never prompts.
    virtual bool isGranted(PermissionKind kind) const = 0;
    virtual AuthorizationStatus status(PermissionKind kind) const = 0;
    // Whether a grant can be given or taken away while the process runs; where it cannot, nothing
    // needs to ask again later.
    virtual bool grantsMayChange() const { return true; }
    // Asks for the grant (the system may prompt the user) and answers whether it is granted now.
    // For the microphone and speech recognition the answer may come later: use the form below.
    virtual bool request(PermissionKind kind) = 0;
    // Asks for the grant; `completion` runs on the main loop with the status after the request.
    virtual void requestAuthorization(PermissionKind kind, std::function<void(AuthorizationStatus)> completion) = 0;
    // Forgets what the user answered for this process's grant, so that the next request asks
    // afresh; false when the backend cannot reset it (a real Linux desktop keeps no such record).
    virtual bool resetGrant(PermissionKind kind) {
        (void)kind;
        return false;
    }
};

} // namespace morvane::platform
