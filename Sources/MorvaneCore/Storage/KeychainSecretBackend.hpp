#pragma once

#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

namespace morvane {

// Secrets kept as generic-password items through the keychain calls of `api`.
class KeychainSecretBackend final : public SecretStoreBackend {
public:
    explicit KeychainSecretBackend(KeychainAPI api);

    SecretReadResult read(std::string_view service, std::string_view account) override;
    // Updates the item in place, adds it when it is missing, and updates once more when another
    // writer added it in between.
    OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override;
    // A missing item counts as removed.
    OSStatus remove(std::string_view service, std::string_view account) override;

private:
    KeychainAPI api_;
};

} // namespace morvane
