/*
 * Builds AICredentialClient values whose three callbacks forward to a credential vault.
 */
#include "MorvaneCore/Storage/AICredentialClient.hpp"

#include "MorvaneCore/Storage/AICredentialVault.hpp"

namespace morvane {

AICredentialClient AICredentialClient::live() {
    AICredentialClient client;
    // The shared vault is looked up inside each callback, at the time of the call, so building a
    // client does not create it.
    client.read = [](const std::string& reference) { return AICredentialVault::shared().read(reference); };
    client.stage = [](const std::string& key) { return AICredentialVault::shared().stage(key); };
    client.discard = [](const std::string& reference) { return AICredentialVault::shared().discard(reference); };
    return client;
}

AICredentialClient AICredentialClient::over(AICredentialVault& vault) {
    AICredentialClient client;
    // The callbacks hold a reference to the vault, and copies of the client refer to that same
    // vault.
    client.read = [&vault](const std::string& reference) { return vault.read(reference); };
    client.stage = [&vault](const std::string& key) { return vault.stage(key); };
    client.discard = [&vault](const std::string& reference) { return vault.discard(reference); };
    return client;
}

} // namespace morvane
