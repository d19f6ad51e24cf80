#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Exchange/FenroPackDocument.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvane {

// What merging a pack would do, and the configuration it would give.
struct FenroPackMergePreview {
    std::string packName;
    std::optional<std::string> packDescription;
    std::optional<std::string> author;
    // One per pack profile, in pack order.
    std::vector<std::string> targetAppNames;
    int totalRuleCount = 0;
    int addedRuleCount = 0;
    int skippedConflictCount = 0;
    int overwrittenConflictCount = 0;
    int createdProfileCount = 0;
    int scriptActionCount = 0;
    std::vector<std::string> scriptActionDetails;
    // Every taken rule whose action can do harm (scripts, typed text, menu commands, element
    // presses, application launches, AI prompts), with what it would do; the confirmation lists
    // them all.
    std::vector<std::string> riskyActionDetails;
    std::vector<std::string> ruleSummaries;
    AppConfig candidateConfig;
    bool operator==(const FenroPackMergePreview&) const = default;
};

// Rule packs in and out: a profile (or some of its rules) as a pack document, the reading of a
// pack, and the preview of its merge into a configuration. Pure; commits nothing.
class FenroPackTransfer {
public:
    FenroPackTransfer() = delete;

    static constexpr std::size_t maximumBytes = 1'000'000;

    // The pack of one profile, every rule of it, pretty JSON with sorted keys, dated now.
    static std::expected<std::string, ConfigurationCodingError> encode(const AppProfile& profile,
                                                                      const std::optional<std::string>& name = std::nullopt,
                                                                      const std::optional<std::string>& description = std::nullopt,
                                                                      const std::optional<std::string>& author = std::nullopt);
    // The same with only the rules whose ids are selected (in the profile's order): the rules
    // page's export of a selection.
    static std::expected<std::string, ConfigurationCodingError> encodeRules(const AppProfile& profile,
                                                                           const std::unordered_set<UUID>& selectedRuleIds,
                                                                           const std::optional<std::string>& name = std::nullopt,
                                                                           const std::optional<std::string>& description = std::nullopt,
                                                                           const std::optional<std::string>& author = std::nullopt);
    // The pack document the encoders write (before it becomes text).
    static FenroPackDocument document(const AppProfile& profile, const std::optional<std::string>& name,
                                      const std::optional<std::string>& description, const std::optional<std::string>& author);

    // payloadTooLarge (more than maximumBytes, before reading), invalidFormat (not a pack, or
    // another format tag), unsupportedSchema, noImportableRules (no rule at all).
    static std::expected<FenroPackDocument, ConfigTransferError> decode(std::string_view data);
    static int scriptActionCount(const FenroPackDocument& document);
    // Every rule converted and merged into a copy of `config`, validated. The general, AI and
    // side-button settings of `config` are never changed by a pack.
    static std::expected<FenroPackMergePreview, ConfigTransferError> previewMerge(const FenroPackDocument& document,
                                                                                 const AppConfig& config,
                                                                                 bool overwriteConflicts);
};

} // namespace morvane
