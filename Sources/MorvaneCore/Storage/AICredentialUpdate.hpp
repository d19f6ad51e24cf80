#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// What an AI settings commit does with the key: store a new one, or keep the one the
// configuration already references.
struct AICredentialUpdate {
    struct Replace {
        std::string key;
        bool operator==(const Replace&) const = default;
    };
    struct Preserve {
        bool operator==(const Preserve&) const = default;
    };

    std::variant<Replace, Preserve> value = Preserve{};

    static AICredentialUpdate replace(std::string key) { return {Replace{std::move(key)}}; }
    static AICredentialUpdate preserve() { return {Preserve{}}; }

    // The key of a `replace`, none for `preserve`.
    std::optional<std::string> replacementKey() const;

    bool operator==(const AICredentialUpdate&) const = default;
};

// The key a save has to stage for new AI settings against the previous ones, or none when the
// held binding stays: `migratingKey` (trimmed) when given, else the new `apiKey` (trimmed) when it
// is not blank and differs from the previous key. A key equal to the previous one that already
// has a stored reference is not staged again, so saving the same key keeps its reference and, with
// it, the data-transfer consent.
std::optional<std::string> keyToStage(const AIConfig& previous, std::string_view newAPIKey,
                                      const std::optional<std::string>& migratingKey);

} // namespace morvane
