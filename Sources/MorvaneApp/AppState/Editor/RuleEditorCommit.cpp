/*
 * Connects the rule editor to the application state through closures holding a weak reference, so
 * a stored closure does not keep the state alive. One closure writes the finished rule, the other
 * reads the profile's rules, and both lock the state afresh on each call.
 */
#include "MorvaneApp/AppState/Editor/RuleEditorCommit.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"

namespace morvane::app::RuleEditorCommit {

Commit into(std::weak_ptr<AppState> state, UUID profileID, std::optional<GestureRule> replacing) {
    return [state, profileID, replacing](const GestureRule& rule, Completion completion) {
        auto owner = state.lock();
        if (!owner) {
            if (completion) completion(ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved));
            return;
        }
        // The edit captures its inputs by value and works on the configuration handed to it, so it
        // can run again on a newer one.
        owner->commitConfigurationUpdate(
            [rule, profileID, replacing](AppConfig& config) { return ConfigurationRuleEdits::applyRuleEdit(rule, profileID, replacing, config); },
            [completion](AppState::DeferredConfigurationCommit commit) {
                if (completion) completion(commit.result);
            });
    };
}

std::function<std::vector<GestureRule>()> rulesOf(std::weak_ptr<AppState> state, UUID profileID) {
    return [state, profileID]() -> std::vector<GestureRule> {
        auto owner = state.lock();
        if (!owner) return {};
        const auto config = owner->readCurrentConfiguration();
        for (const auto& profile : config.profiles) {
            if (profile.id == profileID) return profile.rules;
        }
        return {};
    };
}

std::optional<AppProfile> resolveProfile(const AppConfig& config, const std::optional<UUID>& profileID) {
    if (profileID) {
        for (const auto& profile : config.profiles) {
            if (profile.id == *profileID) return profile;
        }
    }
    // Also reached when an id was given but matches no profile, so a stale id falls back instead
    // of yielding none.
    for (const auto& profile : config.profiles) {
        if (profile.isGlobal()) return profile;
    }
    if (!config.profiles.empty()) return config.profiles.front();
    return std::nullopt;
}

} // namespace morvane::app::RuleEditorCommit
