#pragma once

#include "MorvaneCore/Storage/KeychainStatus.hpp"
#include "Platform/SecretStoreBackend.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The name of one stored secret: its service and account.
using SecretItem = platform::SecretItem;
using SecretBytes = platform::SecretBytes;

// What a read gives: the status, and the item's bytes when it was found.
struct SecretReadResult {
    OSStatus status = KeychainStatus::success;
    std::optional<SecretBytes> bytes;
    bool operator==(const SecretReadResult&) const = default;
};

// Where the engine's secret stores (the application secrets and the AI credential vault) keep
// their items. Every operation answers a keychain status; none throws and none logs. This is the
// engine's interface: the platform's store (`platform::SecretStoreBackend`) is reached through
// `KeychainSecretBackend`.
class SecretStoreBackend {
public:
    virtual ~SecretStoreBackend() = default;

    // `itemNotFound` without bytes for a missing item.
    virtual SecretReadResult read(std::string_view service, std::string_view account) = 0;
    // Creates the item or replaces its bytes.
    virtual OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) = 0;
    // Removing a missing item succeeds.
    virtual OSStatus remove(std::string_view service, std::string_view account) = 0;

    // The back-end a secret store of this process makes for itself when it is created: a new,
    // empty memory back-end in a test process, else the keychain back-end over the platform's
    // selected store. Each call makes a new one; stores never share a memory back-end.
    static std::shared_ptr<SecretStoreBackend> makeForProcess();
};

// Both secret stores name their items by the product identifier followed by a suffix.
std::string secretServiceName(std::string_view suffix);

// Secrets are texts kept as their UTF-8 bytes.
SecretBytes secretBytes(std::string_view text);
// The text of the bytes, or none when they are not valid UTF-8.
std::optional<std::string> secretText(const SecretBytes& bytes);

} // namespace morvane
