#pragma once

#include "Platform/SecretStoreBackend.hpp"

#include <mutex>
#include <unordered_map>

namespace morvane::platform {

// Secrets kept in this process's memory only: the store of tests and of the virtual desktop.
// Bytes that are replaced or removed are wiped before their memory is released.
class MemorySecretBackend final : public SecretStoreBackend {
public:
    MemorySecretBackend() = default;
    ~MemorySecretBackend() override;

    std::expected<SecretBytes, SecretStatus> read(std::string_view service, std::string_view account) override;
    SecretStatus write(const SecretBytes& bytes, std::string_view service, std::string_view account) override;
    SecretStatus remove(std::string_view service, std::string_view account) override;

    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<SecretItem, SecretBytes> items_;
};

// Overwrites the bytes in a way the optimiser keeps, then empties the buffer.
void wipeSecret(SecretBytes& bytes) noexcept;

} // namespace morvane::platform
