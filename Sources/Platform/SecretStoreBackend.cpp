#include "Platform/SecretStoreBackend.hpp"

namespace morvane::platform {

std::string_view toString(SecretStatus status) {
    switch (status) {
    case SecretStatus::success: return "success";
    case SecretStatus::itemNotFound: return "itemNotFound";
    case SecretStatus::duplicateItem: return "duplicateItem";
    case SecretStatus::authFailed: return "authFailed";
    case SecretStatus::interactionNotAllowed: return "interactionNotAllowed";
    case SecretStatus::invalidOwnerEdit: return "invalidOwnerEdit";
    case SecretStatus::notAvailable: return "notAvailable";
    case SecretStatus::timedOut: return "timedOut";
    case SecretStatus::invalidParameter: return "invalidParameter";
    }
    return "unknown";
}

} // namespace morvane::platform
