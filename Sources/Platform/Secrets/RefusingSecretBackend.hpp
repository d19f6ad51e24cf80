#pragma once

#include "Platform/SecretStoreBackend.hpp"

namespace morvane::platform {

// The back-end of a machine without a reachable secret store: every call answers `notAvailable`,
// so secrets are never kept anywhere they could leak (no clear-text fallback file).
class RefusingSecretBackend final : public SecretStoreBackend {
public:
    std::expected<SecretBytes, SecretStatus> read(std::string_view, std::string_view) override {
        return std::unexpected(SecretStatus::notAvailable);
    }
    SecretStatus write(const SecretBytes&, std::string_view, std::string_view) override {
        return SecretStatus::notAvailable;
    }
    SecretStatus remove(std::string_view, std::string_view) override { return SecretStatus::notAvailable; }
    bool isReachable() override { return false; }
};

} // namespace morvane::platform
