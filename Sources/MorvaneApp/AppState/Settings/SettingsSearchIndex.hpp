#pragma once

#include "MorvaneApp/AppState/Settings/SettingsSearchCatalogue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// Every catalogue entry's titles (all four interface languages and the current one), aliases
// and page names, folded once; a query is folded the same way and scored against every record.
// Folding, word segmentation and the Traditional-to-Simplified conversion go through ICU. Folded
// texts are in NFC, so comparing their bytes compares them under canonical equivalence.
struct SettingsSearchIndex {
    struct Record {
        SettingsSearchEntry entry;
        std::vector<std::string> titles;
        std::vector<std::string> aliases;
        std::vector<std::string> path;
        bool operator==(const Record&) const = default;
    };
    std::vector<Record> records;

    // Longest query searched, in UTF-8 bytes.
    static constexpr std::size_t maximumQueryBytes = 1024;

    // Built from the catalogue and the localization tables.
    SettingsSearchIndex();

    // The matching entries, best first; empty when nothing matches.
    std::vector<SettingsSearchEntry> search(std::string_view query, bool includeAI) const;

    // Case, diacritics and width folded (no language-specific rules), split at every character
    // that is not a letter, mark or number, rejoined with single spaces.
    static std::string fold(std::string_view text);
    // The tokens of one folded query variant.
    static std::vector<std::string> queryTokens(std::string_view folded);
    static std::optional<std::int64_t> score(std::string_view text, const std::vector<std::string>& tokens, const Record& record);
    static bool containsNonASCII(std::string_view text);
    // The Traditional-to-Simplified conversion of a text; none when it fails.
    static std::optional<std::string> simplified(std::string_view text);
};

} // namespace morvane::app
