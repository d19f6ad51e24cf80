#pragma once

#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

#include <functional>
#include <memory>
#include <string>

namespace morvane {

// Which generic-password item a keychain call is about.
struct KeychainQuery {
    std::string service;
    std::string account;
    bool operator==(const KeychainQuery&) const = default;
};

// The four keychain calls the keychain back-end makes, replaceable one by one.
struct KeychainAPI {
    // The item's bytes; `itemNotFound` for a missing item.
    std::function<SecretReadResult(const KeychainQuery&)> read;
    // Replaces the bytes of an existing item; `itemNotFound` when there is none.
    std::function<OSStatus(const KeychainQuery&, const SecretBytes&)> update;
    // Creates a new item; `duplicateItem` when it exists already.
    std::function<OSStatus(const KeychainQuery&, const SecretBytes&)> add;
    // Removes the item; `itemNotFound` when there is none.
    std::function<OSStatus(const KeychainQuery&)> remove;

    // The calls over the platform's selected secret store, looked up at every call (so a newly
    // installed platform back-end is used at once); with none installed every call answers
    // `notAvailable`. The platform's stores never prompt, so a call is never repeated with user
    // interaction allowed.
    static KeychainAPI live();
    // The same calls over one given platform store.
    static KeychainAPI over(std::shared_ptr<platform::SecretStoreBackend> store);
};

} // namespace morvane
