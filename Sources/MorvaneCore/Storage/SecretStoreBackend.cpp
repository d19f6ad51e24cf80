/*
 * Picks the secret back-end for the running process and converts secrets between text and bytes,
 * with ICU deciding whether stored bytes are well-formed UTF-8.
 */
#include "MorvaneCore/Storage/SecretStoreBackend.hpp"

#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Storage/KeychainAPI.hpp"
#include "MorvaneCore/Storage/KeychainSecretBackend.hpp"
#include "MorvaneCore/Storage/MemorySecretBackend.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

#include <unicode/ustring.h>

namespace morvane {

std::shared_ptr<SecretStoreBackend> SecretStoreBackend::makeForProcess() {
    if (RuntimeStorage::isTestProcess()) return std::make_shared<MemorySecretBackend>();
    return std::make_shared<KeychainSecretBackend>(KeychainAPI::live());
}

std::string secretServiceName(std::string_view suffix) {
    std::string name(LogIdentity::productIdentifier);
    name += suffix;
    return name;
}

SecretBytes secretBytes(std::string_view text) { return SecretBytes(text.begin(), text.end()); }

std::optional<std::string> secretText(const SecretBytes& bytes) {
    std::string text(bytes.begin(), bytes.end());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // Preflight only: counts the UTF-16 units and fails on ill-formed input.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    // With no output buffer, valid text still ends in one of these two codes: overflow when it has
    // characters, the warning when it is empty. Both are reset so that just real decoding errors
    // give none; the two bytes of "é" count as one unit, overflow the empty buffer and are
    // accepted.
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

} // namespace morvane
