#include "MorvaneCore/Storage/KeychainAPI.hpp"

#include "Platform/Platform.hpp"
#include "Platform/SecretStoreBackend.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"

#include <utility>

namespace morvane {
namespace {

using StoreLookup = std::function<std::shared_ptr<platform::SecretStoreBackend>()>;

// Whether the item exists: `success`, `itemNotFound`, or why the store could not tell. The probe's
// copy of the secret is wiped at once.
OSStatus probe(platform::SecretStoreBackend& store, const KeychainQuery& query) {
    auto found = store.read(query.service, query.account);
    if (!found) return KeychainStatus::from(found.error());
    platform::wipeSecret(*found);
    return KeychainStatus::success;
}

KeychainAPI apiOver(StoreLookup lookup) {
    KeychainAPI api;
    api.read = [lookup](const KeychainQuery& query) -> SecretReadResult {
        auto store = lookup();
        if (!store) return {KeychainStatus::notAvailable, std::nullopt};
        auto found = store->read(query.service, query.account);
        if (!found) return {KeychainStatus::from(found.error()), std::nullopt};
        return {KeychainStatus::success, std::move(*found)};
    };
    // The platform's stores only create-or-replace, so update and add tell an existing item from a
    // missing one first; the keychain back-end's write handles the race between the two calls.
    api.update = [lookup](const KeychainQuery& query, const SecretBytes& bytes) -> OSStatus {
        auto store = lookup();
        if (!store) return KeychainStatus::notAvailable;
        if (const OSStatus exists = probe(*store, query); exists != KeychainStatus::success) return exists;
        return KeychainStatus::from(store->write(bytes, query.service, query.account));
    };
    api.add = [lookup](const KeychainQuery& query, const SecretBytes& bytes) -> OSStatus {
        auto store = lookup();
        if (!store) return KeychainStatus::notAvailable;
        const OSStatus exists = probe(*store, query);
        if (exists == KeychainStatus::success) return KeychainStatus::duplicateItem;
        if (exists != KeychainStatus::itemNotFound) return exists;
        return KeychainStatus::from(store->write(bytes, query.service, query.account));
    };
    api.remove = [lookup](const KeychainQuery& query) -> OSStatus {
        auto store = lookup();
        if (!store) return KeychainStatus::notAvailable;
        if (const OSStatus exists = probe(*store, query); exists != KeychainStatus::success) return exists;
        return KeychainStatus::from(store->remove(query.service, query.account));
    };
    return api;
}

} // namespace

KeychainAPI KeychainAPI::live() {
    return apiOver([] { return platform::services()->secretStore; });
}

KeychainAPI KeychainAPI::over(std::shared_ptr<platform::SecretStoreBackend> store) {
    return apiOver([store = std::move(store)] { return store; });
}

} // namespace morvane
