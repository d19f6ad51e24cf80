#pragma once

#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

#include <mutex>
#include <unordered_map>

namespace morvane {

// The secret store of a test process: items in a dictionary, gone with the process. Any thread
// may call, as with the platform's stores. Replaced and removed bytes are wiped before their
// memory is released.
class MemorySecretBackend final : public SecretStoreBackend {
public:
    MemorySecretBackend() = default;
    ~MemorySecretBackend() override;
    MemorySecretBackend(const MemorySecretBackend&) = delete;
    MemorySecretBackend& operator=(const MemorySecretBackend&) = delete;

    SecretReadResult read(std::string_view service, std::string_view account) override;
    OSStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override;
    OSStatus remove(std::string_view service, std::string_view account) override;

    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<SecretItem, SecretBytes> items_;
};

} // namespace morvane
