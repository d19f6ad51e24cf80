/*
 * Holds secrets in a map keyed by service and account, with one mutex taken by each call; old
 * bytes are wiped before they are replaced or erased.
 */
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"

#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <string>

namespace morvane {
namespace {

SecretItem itemOf(std::string_view service, std::string_view account) {
    return SecretItem{std::string(service), std::string(account)};
}

} // namespace

MemorySecretBackend::~MemorySecretBackend() {
    for (auto& [item, bytes] : items_) platform::wipeSecret(bytes);
}

std::size_t MemorySecretBackend::count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

SecretReadResult MemorySecretBackend::read(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(itemOf(service, account));
    if (found == items_.end()) return {KeychainStatus::itemNotFound, std::nullopt};
    // The caller gets a copy, and wiping that copy is up to the caller.
    return {KeychainStatus::success, found->second};
}

OSStatus MemorySecretBackend::write(const SecretBytes& bytes, std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Indexing creates an empty entry for a new item, so creating and replacing share the same
    // path.
    auto& stored = items_[itemOf(service, account)];
    // Wiped before the assignment, which may release the old buffer with the secret still in it.
    platform::wipeSecret(stored);
    stored = bytes;
    return KeychainStatus::success;
}

OSStatus MemorySecretBackend::remove(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    const auto found = items_.find(itemOf(service, account));
    if (found != items_.end()) {
        platform::wipeSecret(found->second);
        items_.erase(found);
    }
    // Removing a missing item also succeeds.
    return KeychainStatus::success;
}

} // namespace morvane
