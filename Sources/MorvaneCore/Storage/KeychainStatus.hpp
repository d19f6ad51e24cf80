#pragma once

#include "Platform/SecretStoreBackend.hpp"

#include <cstdint>

namespace morvane {

// The 32-bit status of a keychain call. The engine's secret stores test for the values below and
// keep the last failing one; nothing in the keychain layer throws.
using OSStatus = std::int32_t;

struct KeychainStatus {
    KeychainStatus() = delete;

    static constexpr OSStatus success = 0;
    static constexpr OSStatus itemNotFound = -25300;
    static constexpr OSStatus duplicateItem = -25299;
    static constexpr OSStatus authFailed = -25293;
    static constexpr OSStatus interactionNotAllowed = -25308;
    static constexpr OSStatus invalidOwnerEdit = -25244;
    // No secret store is reachable, or the selected one refuses every call.
    static constexpr OSStatus notAvailable = -25291;
    // The store did not answer in time; what it answers later is kept for the next read.
    static constexpr OSStatus timedOut = -25297;
    static constexpr OSStatus invalidParameter = -50;
    // An item is present but its content cannot be used.
    static constexpr OSStatus decode = -26275;

    // The one translation from the platform store's answers to keychain statuses.
    static OSStatus from(platform::SecretStatus status);
};

} // namespace morvane
