#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/Clock.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

using Json = nlohmann::json;
namespace Text = UnicodeText;

std::string packIdentifier(const std::string& bundleIdentifier) {
    if (bundleIdentifier == AppProfile::globalBundleIdentifier) return "global-pack";
    std::string id = ExclusionText::lowercased(bundleIdentifier);
    std::replace(id.begin(), id.end(), '.', '-');
    return id;
}

std::expected<std::string, ConfigurationCodingError> written(const FenroPackDocument& document) {
    try {
        return document.encode().dump(2);
    } catch (const Json::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

} // namespace

FenroPackDocument FenroPackTransfer::document(const AppProfile& profile, const std::optional<std::string>& name,
                                              const std::optional<std::string>& description, const std::optional<std::string>& author) {
    FenroPackDocument document;
    const std::string trimmedName = name ? Text::trimmed(*name) : std::string();
    document.name = trimmedName.empty() ? profile.displayName() : trimmedName;
    document.id = packIdentifier(profile.bundleIdentifier);
    document.description = description;
    document.author = author;
    document.exportedAt = std::floor(platform::clock().wall());
    document.profiles.push_back(FenroPackProfile::from(profile));
    return document;
}

std::expected<std::string, ConfigurationCodingError> FenroPackTransfer::encode(const AppProfile& profile,
                                                                              const std::optional<std::string>& name,
                                                                              const std::optional<std::string>& description,
                                                                              const std::optional<std::string>& author) {
    return written(document(profile, name, description, author));
}

std::expected<std::string, ConfigurationCodingError> FenroPackTransfer::encodeRules(const AppProfile& profile,
                                                                                   const std::unordered_set<UUID>& selectedRuleIds,
                                                                                   const std::optional<std::string>& name,
                                                                                   const std::optional<std::string>& description,
                                                                                   const std::optional<std::string>& author) {
    AppProfile selection = profile;
    std::erase_if(selection.rules, [&](const GestureRule& rule) { return !selectedRuleIds.contains(rule.id); });
    return written(document(selection, name, description, author));
}

std::expected<FenroPackDocument, ConfigTransferError> FenroPackTransfer::decode(std::string_view data) {
    if (data.size() > maximumBytes) return std::unexpected(ConfigTransferError::payloadTooLarge(ConfigTransferError::Document::rulePack));
    if (ConfigurationTransfer::isTooDeeplyNested(data)) return std::unexpected(ConfigTransferError::invalidFormat());
    const Json json = Json::parse(data, nullptr, false);
    if (json.is_discarded()) return std::unexpected(ConfigTransferError::invalidFormat());
    FenroPackDocument document;
    try {
        document = FenroPackDocument::decode(json);
    } catch (const std::exception&) {
        return std::unexpected(ConfigTransferError::invalidFormat());
    }
    if (document.schemaVersion != FenroPackDocument::currentSchemaVersion) {
        return std::unexpected(ConfigTransferError::unsupportedSchema(document.schemaVersion));
    }
    if (ExclusionText::lowercased(document.format) != FenroPackDocument::expectedFormat) {
        return std::unexpected(ConfigTransferError::invalidFormat());
    }
    const bool hasRules = std::any_of(document.profiles.begin(), document.profiles.end(),
                                      [](const FenroPackProfile& profile) { return !profile.rules.empty(); });
    if (!hasRules) return std::unexpected(ConfigTransferError::noImportableRules());
    return document;
}

int FenroPackTransfer::scriptActionCount(const FenroPackDocument& document) {
    int count = 0;
    for (const auto& profile : document.profiles) {
        for (const auto& rule : profile.rules) count += rule.action.isScriptAction() ? 1 : 0;
    }
    return count;
}

std::expected<FenroPackMergePreview, ConfigTransferError> FenroPackTransfer::previewMerge(const FenroPackDocument& document,
                                                                                         const AppConfig& config,
                                                                                         bool overwriteConflicts) {
    if (document.profiles.empty()) return std::unexpected(ConfigTransferError::noImportableRules());
    AppConfig merged = config;
    FenroPackMergePreview preview;
    for (const auto& packProfile : document.profiles) {
        const std::string target = Text::trimmed(packProfile.bundleIdentifier);
        if (target != AppProfile::globalBundleIdentifier && (target.empty() || Text::containsWhitespaceOrControl(target))) {
            return std::unexpected(ConfigTransferError::invalidConfiguration("pack.profile.bundleIdentifier"));
        }
        // The global profile's stored name is the sender's (the factory's is Chinese); what it merges
        // into here is the recipient's own global profile, named in the recipient's language.
        std::string targetName = target == AppProfile::globalBundleIdentifier ? L10n::tr("profile.default_global") : Text::trimmed(packProfile.appName);
        if (targetName.empty()) targetName = target;
        preview.targetAppNames.push_back(targetName);

        auto found = std::find_if(merged.profiles.begin(), merged.profiles.end(), [&](const AppProfile& profile) {
            return ExclusionText::equalsIgnoringCase(profile.bundleIdentifier, target);
        });
        std::size_t index = static_cast<std::size_t>(found - merged.profiles.begin());
        if (found == merged.profiles.end()) {
            index = merged.upsertAppProfile(target, targetName);
            ++preview.createdProfileCount;
        }

        for (const auto& packRule : packProfile.rules) {
            auto action = packRule.action.toActionModel();
            if (!action) return std::unexpected(action.error());
            if (const auto* ai = std::get_if<ActionModel::AI>(&action->value); ai && !isAvailable(ai->kind)) continue;

            const std::string pattern = GesturePattern::normalized(packRule.pattern);
            GestureType trigger = GestureType::mouseStroke(pattern);
            if (packRule.nativeGestureType) {
                trigger = *packRule.nativeGestureType;
            } else if (!GesturePattern::isValid(pattern)) {
                return std::unexpected(ConfigTransferError::invalidConfiguration("pack.rule.pattern"));
            }
            std::string name = Text::trimmed(packRule.name);
            if (name.empty()) name = GestureRule::autoDisplayName(*action, pattern, trigger);
            GestureRule rule = GestureRule::make(UUID::random(), name, pattern, trigger, *action, packRule.isEnabled.value_or(true),
                                                 GestureRule::inferNameIsCustom(name, pattern, trigger, *action));
            ++preview.totalRuleCount;

            const std::string owner = targetName + " · " + rule.localizedName();
            if (const auto* script = std::get_if<ActionModel::AppleScript>(&rule.action.value)) {
                ++preview.scriptActionCount;
                preview.scriptActionDetails.push_back("[AppleScript] " + owner + ":\n" + script->script);
            } else if (const auto* shell = std::get_if<ActionModel::ShellScript>(&rule.action.value)) {
                ++preview.scriptActionCount;
                preview.scriptActionDetails.push_back("[Shell] " + owner + ":\n" + shell->command);
            }
            if (auto risky = ConfigurationTransfer::riskyActionDetail(rule.action, owner)) preview.riskyActionDetails.push_back(*risky);
            const std::string triggerText = pattern.empty() ? trigger.compactTrigger() : GesturePattern::displayArrows(pattern);
            preview.ruleSummaries.push_back(triggerText + "  " + rule.localizedName());

            auto& rules = merged.profiles[index].rules;
            const auto conflict = std::find_if(rules.begin(), rules.end(), [&](const GestureRule& existing) {
                return existing.gestureType == rule.gestureType;
            });
            if (conflict != rules.end()) {
                if (overwriteConflicts) {
                    *conflict = std::move(rule);
                    ++preview.overwrittenConflictCount;
                } else {
                    ++preview.skippedConflictCount;
                }
            } else {
                rules.push_back(std::move(rule));
                ++preview.addedRuleCount;
            }
        }
    }
    if (preview.totalRuleCount == 0) return std::unexpected(ConfigTransferError::noImportableRules());
    auto checked = ConfigurationTransfer::validated(merged);
    if (!checked) return std::unexpected(checked.error());
    // A pack brings rules only.
    checked->general = config.general;
    checked->ai = config.ai;
    checked->sideButtons = config.sideButtons;

    const std::string trimmedName = Text::trimmed(document.name);
    preview.packName = !trimmedName.empty() ? trimmedName : !preview.targetAppNames.empty() ? preview.targetAppNames.front() : "Fenro Pack";
    preview.packDescription = document.description;
    preview.author = document.author;
    preview.candidateConfig = std::move(*checked);
    return preview;
}

} // namespace morvane
