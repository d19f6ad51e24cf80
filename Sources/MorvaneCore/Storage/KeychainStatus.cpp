/*
 * Maps platform store results one to one onto the numeric statuses the rest of the layer compares.
 */
#include "MorvaneCore/Storage/KeychainStatus.hpp"

namespace morvane {

OSStatus KeychainStatus::from(platform::SecretStatus status) {
    using platform::SecretStatus;
    switch (status) {
    case SecretStatus::success: return success;
    case SecretStatus::itemNotFound: return itemNotFound;
    case SecretStatus::duplicateItem: return duplicateItem;
    case SecretStatus::authFailed: return authFailed;
    case SecretStatus::interactionNotAllowed: return interactionNotAllowed;
    case SecretStatus::invalidOwnerEdit: return invalidOwnerEdit;
    case SecretStatus::notAvailable: return notAvailable;
    case SecretStatus::timedOut: return timedOut;
    case SecretStatus::invalidParameter: return invalidParameter;
    }
    // A value that matches no case ends here and is reported as an unreachable store, so it can't
    // pass for success.
    return notAvailable;
}

} // namespace morvane
