#include "MorvaneCore/Storage/AICredentialUpdate.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane {

// get_if gives null when the variant holds Preserve, which then falls through to none.
std::optional<std::string> AICredentialUpdate::replacementKey() const {
    if (const auto* replace = std::get_if<Replace>(&value)) return replace->key;
    return std::nullopt;
}

std::optional<std::string> keyToStage(const AIConfig& previous, std::string_view newAPIKey,
                                      const std::optional<std::string>& migratingKey) {
    std::optional<std::string> key;
    if (migratingKey) {
        key = UnicodeText::trimmed(*migratingKey);
    } else if (std::string trimmed = UnicodeText::trimmed(newAPIKey); !trimmed.empty() && trimmed != previous.apiKey) {
        key = std::move(trimmed);
    }
    const bool alreadyStored = previous.credentialReference && !previous.credentialReference->empty();
    // Only a migrating key can match here, since the branch for a new key already excludes the
    // previous one. With previous key "abc" and a reference, migrating " abc " gives none; without
    // a reference it gives "abc".
    if (key && alreadyStored && *key == previous.apiKey) return std::nullopt;
    return key;
}

} // namespace morvane
