#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/Exchange/FenroConfigBundle.hpp"
#include "MorvaneCore/Recognition/GesturePattern.hpp"
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "Platform/Host/Clock.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace morvane {

namespace {

using Json = nlohmann::json;

std::expected<std::string, ConfigurationCodingError> prettyText(const Json& json) {
    try {
        // Objects keep their keys sorted, so the text comes out with sorted keys.
        return json.dump(2);
    } catch (const Json::exception& error) {
        return std::unexpected(ConfigurationCodingError(ConfigurationCodingError::Kind::invalidValue, "", error.what()));
    }
}

bool isHexColor(std::string_view text) {
    if (text.size() != 7 || text.front() != '#') return false;
    return std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool finiteWithin(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

bool hasBlankOrRepeatedIdentifier(const std::vector<std::string>& identifiers) {
    for (std::size_t i = 0; i < identifiers.size(); ++i) {
        if (UnicodeText::trimmed(identifiers[i]).empty()) return true;
        for (std::size_t j = 0; j < i; ++j) {
            if (ExclusionText::equalsIgnoringCase(identifiers[i], identifiers[j])) return true;
        }
    }
    return false;
}

std::expected<AppConfig, ConfigTransferError> validatedReplacement(std::expected<AppConfig, ConfigurationCodingError> decoded) {
    if (!decoded) return std::unexpected(ConfigTransferError::invalidFormat());
    return ConfigurationTransfer::validated(*decoded);
}

std::expected<ConfigurationTransfer::Input, ConfigTransferError> legacyInput(const Json& list) {
    if (!list.is_array()) return std::unexpected(ConfigTransferError::invalidFormat());
    std::vector<GestureRule> rules;
    for (const auto& element : list) {
        // A rule this build cannot read is left out; the others still come in.
        try {
            rules.push_back(GestureRule::decode(element));
        } catch (const std::exception&) {
        }
    }
    if (rules.empty()) return std::unexpected(ConfigTransferError::noImportableRules());
    return ConfigurationTransfer::Input::legacy(std::move(rules));
}

std::expected<ConfigurationTransfer::Input, ConfigTransferError> bundleInput(const Json& object) {
    const auto& version = object.at("schemaVersion");
    if (!version.is_number_integer()) return std::unexpected(ConfigTransferError::invalidFormat());
    const auto schemaVersion = version.get<std::int64_t>();
    if (schemaVersion != FenroConfigBundle::currentSchemaVersion) {
        return std::unexpected(ConfigTransferError::unsupportedSchema(schemaVersion));
    }
    auto bundle = FenroConfigBundle::decode(object);
    if (!bundle) return std::unexpected(ConfigTransferError::invalidFormat());
    auto config = ConfigurationTransfer::validated(bundle->config);
    if (!config) return std::unexpected(config.error());
    return ConfigurationTransfer::Input::replacement(std::move(*config));
}

std::size_t globalProfileCount(const AppConfig& config) {
    return static_cast<std::size_t>(std::count_if(config.profiles.begin(), config.profiles.end(),
                                                  [](const AppProfile& profile) { return profile.isGlobal(); }));
}

} // namespace

AppConfig ConfigurationTransfer::portable(AppConfig config) {
    config.ai.apiKey.clear();
    config.ai.credentialReference.reset();
    config.ai.proxyURL = AIProxyCredentials::storedForm(config.ai.proxyURL);
    config.ai.hasAcknowledgedDataTransfer = false;
    return config;
}

std::expected<std::string, ConfigurationCodingError> ConfigurationTransfer::encode(const AppConfig& config, bool versioned) {
    AppConfig copy = portable(config);
    if (!versioned) {
        auto json = copy.encode();
        if (!json) return std::unexpected(json.error());
        return prettyText(*json);
    }
    const FenroConfigBundle bundle{FenroConfigBundle::currentSchemaVersion, platform::clock().wall(), std::move(copy)};
    auto json = bundle.encode();
    if (!json) return std::unexpected(json.error());
    return prettyText(*json);
}

std::expected<ConfigurationTransfer::Input, ConfigTransferError> ConfigurationTransfer::decode(std::string_view data) {
    if (data.size() > maxPayloadBytes) return std::unexpected(ConfigTransferError::payloadTooLarge());
    const Json json = Json::parse(data, nullptr, false);
    if (json.is_discarded()) return std::unexpected(ConfigTransferError::invalidFormat());
    if (json.is_array()) return legacyInput(json);
    if (!json.is_object()) return std::unexpected(ConfigTransferError::invalidFormat());
    if (json.contains("schemaVersion")) return bundleInput(json);
    if (json.contains("profiles")) {
        auto config = validatedReplacement(AppConfig::decode(json));
        if (!config) return std::unexpected(config.error());
        return Input::replacement(std::move(*config));
    }
    if (json.contains("rules")) return legacyInput(json.at("rules"));
    return std::unexpected(ConfigTransferError::invalidFormat());
}

std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> ConfigurationTransfer::candidate(const Input& input,
                                                                                                    const AppConfig& current) {
    if (const auto* legacy = input.as<Input::Legacy>()) return mergeLegacyRules(legacy->rules, current);
    AppConfig config = input.as<Input::Replacement>()->config;
    if (globalProfileCount(config) != 1) return std::unexpected(ConfigTransferError::noGlobalProfile());
    auto checked = validated(config);
    if (!checked) return std::unexpected(checked.error());
    AIConfig& ai = checked->ai;
    ai.apiKey = current.ai.apiKey;
    ai.credentialReference = current.ai.credentialReference;
    ai.hasAcknowledgedDataTransfer = current.ai.hasAcknowledgedDataTransfer;
    if (AIProxyCredentials::storedForm(ai.proxyURL) == AIProxyCredentials::storedForm(current.ai.proxyURL)) {
        ai.proxyURL = current.ai.proxyURL;
    } else {
        ai.proxyURL = AIProxyCredentials::storedForm(ai.proxyURL);
    }
    return Candidate{std::move(*checked), std::nullopt};
}

std::expected<ConfigurationTransfer::Candidate, ConfigTransferError> ConfigurationTransfer::mergeLegacyRules(
    const std::vector<GestureRule>& rules, const AppConfig& current) {
    AppConfig merged = current;
    const auto global = std::find_if(merged.profiles.begin(), merged.profiles.end(),
                                     [](const AppProfile& profile) { return profile.isGlobal(); });
    if (global == merged.profiles.end()) return std::unexpected(ConfigTransferError::noGlobalProfile());

    std::set<std::string> takenPatterns;
    for (const auto& rule : global->rules) takenPatterns.insert(GesturePattern::normalized(rule.pattern));
    std::unordered_set<UUID> takenIds;
    for (const auto& profile : merged.profiles) {
        for (const auto& rule : profile.rules) takenIds.insert(rule.id);
    }

    std::size_t added = 0;
    for (const auto& rule : rules) {
        if (!takenPatterns.insert(GesturePattern::normalized(rule.pattern)).second) continue;
        if (!takenIds.insert(rule.id).second) return std::unexpected(ConfigTransferError::invalidConfiguration("profiles.rules.id"));
        global->rules.push_back(rule);
        ++added;
    }
    auto checked = validated(merged);
    if (!checked) return std::unexpected(checked.error());
    return Candidate{std::move(*checked), added};
}

std::expected<AppConfig, ConfigTransferError> ConfigurationTransfer::validated(const AppConfig& config) {
    const auto fail = [](std::string path) { return std::unexpected(ConfigTransferError::invalidConfiguration(std::move(path))); };
    const GeneralSettings& general = config.general;
    if (config.defaultCatalogVersion > AppConfig::currentDefaultCatalogVersion) return fail("defaultCatalogVersion");
    if (!finiteWithin(general.minStrokeDistance, 15, 60)) return fail("general.minStrokeDistance");
    if (!finiteWithin(general.trailWidth, 2, 10)) return fail("general.trailWidth");
    if (!finiteWithin(general.smoothScrollSpeed, 0.5, 2.5)) return fail("general.smoothScrollSpeed");
    if (!finiteWithin(general.externalMousePointerSpeed, 0.25, 3)) return fail("general.externalMousePointerSpeed");
    if (!finiteWithin(general.cornerScroll.cornerZoneSize, 16, 64)) return fail("general.cornerScroll.cornerZoneSize");
    if (general.shortcutDiscoveryThreshold <= 0) return fail("general.shortcutDiscoveryThreshold");
    if (!isHexColor(general.trailColorHex)) return fail("general.trailColorHex");
    if (!finiteWithin(config.ai.temperature, 0, 2)) return fail("ai.temperature");
    if (hasBlankOrRepeatedIdentifier(general.ignoredBundleIdentifiers)) return fail("general.ignoredBundleIdentifiers");
    std::vector<std::string> policyKeys;
    for (const auto& [key, policy] : general.ignoredAppPolicies) policyKeys.push_back(key);
    if (hasBlankOrRepeatedIdentifier(policyKeys)) return fail("general.ignoredAppPolicies");
    return config;
}

} // namespace morvane
