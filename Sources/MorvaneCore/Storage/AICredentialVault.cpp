#include "MorvaneCore/Storage/AICredentialVault.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <utility>

namespace morvane {
namespace {

// The canonical account of a reference written in either letter case, or none.
std::optional<std::string> accountOf(std::string_view reference) {
    const auto id = UUID::fromString(reference);
    if (!id) return std::nullopt;
    return id->uuidString();
}

} // namespace

AICredentialVault& AICredentialVault::shared() {
    // Never destroyed: callers may still reach it while the process exits.
    static AICredentialVault* const vault = new AICredentialVault(SecretStoreBackend::makeForProcess());
    return *vault;
}

AICredentialVault::AICredentialVault(std::shared_ptr<SecretStoreBackend> backend) : backend_(std::move(backend)) {}

AICredentialVault::Hold AICredentialVault::enter() {
    std::unique_lock guard(lockMutex_);
    const auto self = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return Hold(*this, true);
    }
    const auto free = [this] { return depth_ == 0; };
    // A caller that waits for the store's answer waits for the lock as long; any other gives up
    // at the time a call to the store would have kept it, as if the store had not answered.
    if (platform::SecretStoreWaitsForAnswer::onThisThread()) {
        lockFreed_.wait(guard, free);
    } else if (!lockFreed_.wait_for(guard, lockWait, free)) {
        return Hold(*this, false);
    }
    owner_ = self;
    depth_ = 1;
    return Hold(*this, true);
}

AICredentialVault::Hold::~Hold() {
    if (!vault_) return;
    std::lock_guard guard(vault_->lockMutex_);
    if (--vault_->depth_ == 0) {
        vault_->owner_ = {};
        vault_->lockFreed_.notify_one();
    }
}

std::expected<std::string, SavedKeyFailure> AICredentialVault::readKey(std::string_view reference) {
    const auto guard = enter();
    if (!guard) return std::unexpected(SavedKeyFailure::unanswered);
    const auto account = accountOf(reference);
    if (!account) return std::unexpected(SavedKeyFailure::missing);
    SecretReadResult found = backend_->read(secretServiceName(serviceSuffix), *account);
    if (found.status == KeychainStatus::itemNotFound) return std::unexpected(SavedKeyFailure::missing);
    if (found.status == KeychainStatus::timedOut) return std::unexpected(SavedKeyFailure::unanswered);
    if (found.status != KeychainStatus::success) return std::unexpected(SavedKeyFailure::unavailable);
    if (!found.bytes) return std::unexpected(SavedKeyFailure::missing);
    auto key = secretText(*found.bytes);
    platform::wipeSecret(*found.bytes);
    if (!key || key->empty()) return std::unexpected(SavedKeyFailure::missing);
    return std::move(*key);
}

std::optional<std::string> AICredentialVault::read(std::string_view reference) {
    const auto guard = enter();
    if (!guard) return std::nullopt;
    auto key = readKey(reference);
    if (!key) return std::nullopt;
    return std::move(*key);
}

std::optional<std::string> AICredentialVault::stage(std::string_view key) {
    const auto guard = enter();
    if (!guard) return std::nullopt;
    const std::string trimmed = UnicodeText::trimmed(key);
    if (trimmed.empty()) return std::nullopt;
    const std::string service = secretServiceName(serviceSuffix);
    std::string reference = UUID::random().uuidString();
    // A reference is never reused: an existing item, or a store that cannot tell, ends the stage.
    SecretReadResult existing = backend_->read(service, reference);
    if (existing.bytes) platform::wipeSecret(*existing.bytes);
    if (existing.status != KeychainStatus::itemNotFound) return std::nullopt;
    SecretBytes bytes = secretBytes(trimmed);
    const OSStatus status = backend_->write(bytes, service, reference);
    platform::wipeSecret(bytes);
    if (status != KeychainStatus::success) return std::nullopt;
    return reference;
}

bool AICredentialVault::discard(std::string_view reference) {
    const auto guard = enter();
    if (!guard) return false;
    const auto account = accountOf(reference);
    if (!account) return false;
    return backend_->remove(secretServiceName(serviceSuffix), *account) == KeychainStatus::success;
}

} // namespace morvane
