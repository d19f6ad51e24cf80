/*
 * Keeps secrets in a map under one mutex, copying bytes in and out, so callers never share a
 * buffer with the store.
 */
#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <cstring>

namespace morvane::platform {

void wipeSecret(SecretBytes& bytes) noexcept {
    // The wipe must come before clear, while size still covers the bytes; clear alone leaves them
    // in the buffer.
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

MemorySecretBackend::~MemorySecretBackend() {
    for (auto& [item, bytes] : items_) wipeSecret(bytes);
}

std::expected<SecretBytes, SecretStatus> MemorySecretBackend::read(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(SecretItem{std::string(service), std::string(account)});
    if (found == items_.end()) return std::unexpected(SecretStatus::itemNotFound);
    // Copied before the lock is released; wiping that copy falls to the caller.
    return found->second;
}

SecretStatus MemorySecretBackend::write(const SecretBytes& bytes, std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    auto& slot = items_[SecretItem{std::string(service), std::string(account)}];
    // Assigning may free the old buffer, so its bytes must be wiped first; a slot just created is
    // empty and passes through.
    wipeSecret(slot);
    slot = bytes;
    return SecretStatus::success;
}

SecretStatus MemorySecretBackend::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(SecretItem{std::string(service), std::string(account)});
    if (found != items_.end()) {
        wipeSecret(found->second);
        items_.erase(found);
    }
    return SecretStatus::success;
}

std::size_t MemorySecretBackend::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace morvane::platform
