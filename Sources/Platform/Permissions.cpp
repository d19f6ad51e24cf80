/*
 * Names each permission kind by its enumerator's spelling, as views of string literals that never
 * expire.
 */
#include "Platform/Permissions.hpp"

namespace morvane::platform {

std::string_view toString(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::accessibility: return "accessibility";
    case PermissionKind::listenEvent: return "listenEvent";
    case PermissionKind::postEvent: return "postEvent";
    case PermissionKind::screenCapture: return "screenCapture";
    case PermissionKind::microphone: return "microphone";
    case PermissionKind::speechRecognition: return "speechRecognition";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "unknown";
}

} // namespace morvane::platform
