/*
 * Turns the service and account of each call into a query, and builds create-or-replace out of
 * separate update and add calls that each report what they found.
 */
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"

#include <string>
#include <utility>

namespace morvane {
namespace {

KeychainQuery itemQuery(std::string_view service, std::string_view account) {
    return KeychainQuery{std::string(service), std::string(account)};
}

} // namespace

KeychainSecretBackend::KeychainSecretBackend(KeychainAPI api) : api_(std::move(api)) {}

SecretReadResult KeychainSecretBackend::read(std::string_view service, std::string_view account) {
    return api_.read(itemQuery(service, account));
}

OSStatus KeychainSecretBackend::write(const SecretBytes& bytes, std::string_view service, std::string_view account) {
    const KeychainQuery query = itemQuery(service, account);
    const OSStatus updated = api_.update(query, bytes);
    // Only a missing item leads on to add; success and real failures, such as a refused access, go
    // back to the caller unchanged.
    if (updated != KeychainStatus::itemNotFound) return updated;
    const OSStatus added = api_.add(query, bytes);
    // Another writer created the item between the two calls: update it after all.
    if (added == KeychainStatus::duplicateItem) return api_.update(query, bytes);
    return added;
}

OSStatus KeychainSecretBackend::remove(std::string_view service, std::string_view account) {
    const OSStatus status = api_.remove(itemQuery(service, account));
    // Folding itemNotFound into success makes a repeated removal harmless; other statuses pass
    // through.
    return status == KeychainStatus::itemNotFound ? KeychainStatus::success : status;
}

} // namespace morvane
