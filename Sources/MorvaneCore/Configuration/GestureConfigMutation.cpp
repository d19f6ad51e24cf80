#include "MorvaneCore/Configuration/GestureConfigMutation.hpp"

#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>

namespace morvane {

namespace {

AppProfile* profileWithID(AppConfig& config, const UUID& id) {
    const auto found = std::find_if(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.id == id; });
    return found == config.profiles.end() ? nullptr : &*found;
}

// Normalised patterns of every rule of the factory configuration's global profiles.
const std::unordered_set<std::string>& factoryGlobalPatterns() {
    static const std::unordered_set<std::string> patterns = [] {
        std::unordered_set<std::string> set;
        for (const AppProfile& profile : AppConfig::makeFactoryDefault().profiles) {
            if (!profile.isGlobal()) continue;
            for (const GestureRule& rule : profile.rules) set.insert(GesturePattern::normalized(rule.pattern));
        }
        return set;
    }();
    return patterns;
}

} // namespace

namespace GestureConfigMutation {

bool deleteRules(const UUID& profileID, const std::unordered_set<UUID>& ruleIDs, AppConfig& config) {
    if (ruleIDs.empty() || config.profiles.empty()) return false;
    AppProfile* profile = profileWithID(config, profileID);
    if (!profile) return false;
    std::vector<const GestureRule*> deleted;
    for (const GestureRule& rule : profile->rules) {
        if (ruleIDs.contains(rule.id)) deleted.push_back(&rule);
    }
    if (deleted.empty()) return false;

    if (profile->isGlobal()) {
        std::vector<std::string>& suppressed = config.general.suppressedDefaultPatterns;
        for (const GestureRule* rule : deleted) {
            if (!rule->gestureType.isMouseStroke()) continue;
            std::string pattern = GesturePattern::normalized(rule->pattern);
            if (!factoryGlobalPatterns().contains(pattern)) continue;
            if (std::find(suppressed.begin(), suppressed.end(), pattern) == suppressed.end()) suppressed.push_back(std::move(pattern));
        }
    }
    std::erase_if(profile->rules, [&](const GestureRule& rule) { return ruleIDs.contains(rule.id); });
    return true;
}

bool deleteProfile(const UUID& id, AppConfig& config) {
    const auto found = std::find_if(config.profiles.begin(), config.profiles.end(), [&](const AppProfile& p) { return p.id == id; });
    if (found == config.profiles.end() || found->isGlobal()) return false;
    config.profiles.erase(found);
    return true;
}

bool setEnabled(bool enabled, const UUID& profileID, const std::unordered_set<UUID>& ruleIDs, AppConfig& config) {
    AppProfile* profile = profileWithID(config, profileID);
    if (!profile || profile->rules.empty()) return false;
    bool changed = false;
    for (GestureRule& rule : profile->rules) {
        if (!ruleIDs.contains(rule.id) || rule.isEnabled == enabled) continue;
        rule.isEnabled = enabled;
        changed = true;
    }
    return changed;
}

bool replaceRules(const UUID& profileID, const std::vector<GestureRule>& expected, const std::vector<GestureRule>& replacement,
                  AppConfig& config) {
    AppProfile* profile = profileWithID(config, profileID);
    if (!profile || profile->rules != expected || expected == replacement) return false;
    profile->rules = replacement;
    return true;
}

} // namespace GestureConfigMutation

std::size_t AppConfig::upsertAppProfile(std::string_view bundleIdentifier, std::string_view appName) {
    const std::string b = PatternText::trimmingWhitespaceAndNewlines(bundleIdentifier);
    const auto global = std::find_if(profiles.begin(), profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
    if (b.empty()) return global == profiles.end() ? 0 : static_cast<std::size_t>(global - profiles.begin());

    const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const AppProfile& p) { return p.bundleIdentifier == b; });
    if (found != profiles.end()) {
        if (!appName.empty() && !found->isGlobal()) found->appName = std::string(appName);
        return static_cast<std::size_t>(found - profiles.begin());
    }
    AppProfile created{UUID::random(), appName.empty() ? b : std::string(appName), b, {}, true};
    const std::size_t index = global == profiles.end() ? profiles.size() : static_cast<std::size_t>(global - profiles.begin()) + 1;
    profiles.insert(profiles.begin() + static_cast<std::ptrdiff_t>(index), std::move(created));
    return index;
}

bool AppConfig::removeAppProfile(std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= profiles.size()) return false;
    if (profiles[static_cast<std::size_t>(index)].isGlobal()) return false;
    profiles.erase(profiles.begin() + index);
    return true;
}

} // namespace morvane
