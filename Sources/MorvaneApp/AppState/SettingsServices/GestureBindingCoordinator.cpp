#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

namespace morvane::app {

const GestureRule* ActionGestureBindingState::rule() const {
    if (const auto* a = std::get_if<Active>(&value)) return &a->rule;
    if (const auto* d = std::get_if<Disabled>(&value)) return &d->rule;
    return nullptr;
}

std::string ActionGestureBindingState::activeTriggerDisplay() const {
    if (const auto* a = std::get_if<Active>(&value)) return a->rule.gestureType.compactTrigger();
    return "--";
}

GestureBindingCoordinator::GestureBindingCoordinator(std::weak_ptr<AppState> state)
    : access_([state]() -> std::optional<Access> {
          const auto s = state.lock();
          if (!s) return std::nullopt;
          std::weak_ptr<AppState> weak = s;
          Access access{s->configuration(),
                        [weak](const AppConfig& config) {
                            if (auto st = weak.lock()) st->privacy().update(config);
                        },
                        [weak] {
                            if (auto st = weak.lock()) st->applyStoredConfiguration();
                        }};
          return access;
      }) {}

std::optional<AppProfile> GestureBindingCoordinator::resolveProfile(const AppConfig& config, const std::optional<UUID>& id) {
    if (id) {
        for (const auto& profile : config.profiles) {
            if (profile.id == *id) return profile;
        }
    }
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == "*") return profile;
    }
    if (!config.profiles.empty()) return config.profiles.front();
    return std::nullopt;
}

ActionGestureBindingState GestureBindingCoordinator::bindingState(const AppProfile& profile, const ActionModel& action) {
    for (const auto& rule : profile.rules) {
        if (rule.isEnabled && rule.action == action) return ActionGestureBindingState::active(rule);
    }
    for (const auto& rule : profile.rules) {
        if (!rule.isEnabled && rule.action == action) return ActionGestureBindingState::disabled(rule);
    }
    return ActionGestureBindingState::unbound();
}

std::optional<AppConfig> GestureBindingCoordinator::readWithPrivacy() const {
    const auto access = access_ ? access_() : std::nullopt;
    if (!access || !access->configuration.read) return std::nullopt;
    auto config = access->configuration.read();
    if (!access->configuration.privacy && access->updatePrivacy) access->updatePrivacy(config);
    return config;
}

std::optional<AppProfile> GestureBindingCoordinator::resolveProfile(const std::optional<UUID>& id) const {
    const auto config = readWithPrivacy();
    if (!config) return std::nullopt;
    return resolveProfile(*config, id);
}

ActionGestureBindingState GestureBindingCoordinator::bindingState(const ActionModel& action, const std::optional<UUID>& profileID) const {
    const auto profile = resolveProfile(profileID);
    if (!profile) return ActionGestureBindingState::unbound();
    return bindingState(*profile, action);
}

std::optional<ConfigurationEditError> GestureBindingCoordinator::enableRule(const UUID& ruleID, const std::optional<UUID>& profileID) const {
    const auto profile = resolveProfile(profileID);
    const auto access = access_ ? access_() : std::nullopt;
    if (!profile || !access || !access->configuration.read) return ConfigurationEditError::targetRemoved;
    const AppConfig base = access->configuration.read();
    AppConfig copy = base;
    if (auto refused = ConfigurationRuleEdits::setRulesEnabled(true, profile->id, {ruleID}, std::nullopt, copy)) return refused;
    const auto applied = [&access] {
        if (access->applyStoredConfiguration) access->applyStoredConfiguration();
    };
    if (copy == base) {
        applied();
        return std::nullopt;
    }
    if (access->configuration.compareAndSave) {
        switch (access->configuration.compareAndSave(base, copy)) {
        case ConfigurationUpdateResult::saved: applied(); return std::nullopt;
        case ConfigurationUpdateResult::conflict: return ConfigurationEditError::conflict;
        case ConfigurationUpdateResult::persistenceFailed: return ConfigurationEditError::persistenceFailed;
        }
    }
    if (access->configuration.save && access->configuration.save(copy)) {
        applied();
        return std::nullopt;
    }
    return ConfigurationEditError::persistenceFailed;
}

} // namespace morvane::app
