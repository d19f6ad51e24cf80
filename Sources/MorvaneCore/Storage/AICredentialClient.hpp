#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morvane {

class AICredentialVault;

// How the configuration manager reaches the AI credential vault; each operation replaceable.
struct AICredentialClient {
    // The key under a reference, or none.
    std::function<std::optional<std::string>(const std::string& reference)> read;
    // A new reference for the key, or none.
    std::function<std::optional<std::string>(const std::string& key)> stage;
    // True when no item is left under the reference.
    std::function<bool(const std::string& reference)> discard;

    // Forwards to the shared vault.
    static AICredentialClient live();
    // Forwards to the given vault, which must outlive the client.
    static AICredentialClient over(AICredentialVault& vault);
};

} // namespace morvane
