#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include <algorithm>

namespace morvane::app::ConfigurationRuleEdits {

std::expected<void, ConfigurationEditError> applyRuleEdit(const GestureRule& rule, const UUID& profileID,
                                                          const std::optional<GestureRule>& expected, AppConfig& config) {
    auto profile = std::find_if(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.id == profileID; });
    if (profile == config.profiles.end()) return std::unexpected(ConfigurationEditError::targetRemoved);
    auto& rules = profile->rules;
    auto replaced = rules.end();
    if (expected) {
        replaced = std::find_if(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == expected->id; });
        if (replaced == rules.end()) return std::unexpected(ConfigurationEditError::targetRemoved);
        if (*replaced != *expected) return std::unexpected(ConfigurationEditError::conflict);
    } else if (std::any_of(rules.begin(), rules.end(), [&](const GestureRule& r) { return r.id == rule.id; })) {
        return std::unexpected(ConfigurationEditError::conflict);
    }
    if (rule.isEnabled) {
        const bool duplicate = std::any_of(rules.begin(), rules.end(), [&](const GestureRule& r) {
            return r.id != rule.id && (!expected || r.id != expected->id) && r.isEnabled && r.gestureType == rule.gestureType;
        });
        if (duplicate) return std::unexpected(ConfigurationEditError::duplicateTrigger);
    }
    if (replaced != rules.end()) {
        *replaced = rule;
    } else {
        rules.push_back(rule);
    }
    return {};
}

std::expected<void, ConfigurationEditError> addTaughtRule(const GestureRule& rule, std::string_view bundleIdentifier,
                                                          std::string_view appName, AppConfig& config) {
    if (rule.action == ActionModel::none()) return std::unexpected(ConfigurationEditError::actionRequired);
    auto working = config;
    UUID profileID;
    if (bundleIdentifier.empty() || bundleIdentifier == AppProfile::globalBundleIdentifier) {
        const auto global = std::find_if(working.profiles.begin(), working.profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
        if (global == working.profiles.end()) return std::unexpected(ConfigurationEditError::targetRemoved);
        profileID = global->id;
    } else {
        const auto selection = ApplicationSelection::validated(bundleIdentifier, appName);
        if (!selection || selection->bundleIdentifier == ApplicationIdentity::bundleIdentifier) {
            return std::unexpected(ConfigurationEditError::invalidApplication);
        }
        const auto existing = std::find_if(working.profiles.begin(), working.profiles.end(), [&](const AppProfile& p) {
            return p.bundleIdentifier == selection->bundleIdentifier;
        });
        profileID = existing != working.profiles.end()
                        ? existing->id
                        : working.profiles[working.upsertAppProfile(selection->bundleIdentifier, selection->name)].id;
    }
    if (auto applied = applyRuleEdit(rule, profileID, std::nullopt, working); !applied) return applied;
    config = std::move(working);
    return {};
}

} // namespace morvane::app::ConfigurationRuleEdits
