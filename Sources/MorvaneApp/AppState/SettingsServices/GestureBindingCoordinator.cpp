/*
 * Finds the gesture rule that carries an action and switches a rule on in the stored
 * configuration. Every operation goes through access_, which yields nothing once the AppState is
 * gone, and reads the configuration anew instead of caching it. Lookups resolve a profile first
 * and then search its rules. enableRule edits a copy, refuses a stroke already in use, saves
 * against the configuration it started from, and applies the result only after the save succeeded.
 */
#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <algorithm>

namespace morvane::app {

// The pointer refers into this object's variant: it is null when unbound and dangles once the
// state is reassigned or destroyed.
const GestureRule* ActionGestureBindingState::rule() const {
    if (const auto* a = std::get_if<Active>(&value)) return &a->rule;
    if (const auto* d = std::get_if<Disabled>(&value)) return &d->rule;
    return nullptr;
}

// A disabled rule shows "--" just like an unbound action; only an enabled one has a trigger to
// display.
std::string ActionGestureBindingState::activeTriggerDisplay() const {
    if (const auto* a = std::get_if<Active>(&value)) return a->rule.gestureType.compactTrigger();
    return "--";
}

namespace {

// The stroke of the rule, when another enabled rule of the profile already draws it.
std::optional<std::string> strokeTakenByAnotherEnabledRule(const AppProfile& profile, const UUID& ruleID) {
    const auto target = std::find_if(profile.rules.begin(), profile.rules.end(), [&](const GestureRule& r) { return r.id == ruleID; });
    // Only mouse strokes can collide here; other gesture types and an unknown id are reported as
    // not taken.
    if (target == profile.rules.end() || !target->gestureType.isMouseStroke()) return std::nullopt;
    const std::string pattern = GesturePattern::normalized(target->pattern);
    for (const auto& rule : profile.rules) {
        // The rule itself is skipped, or it would match its own stroke once enabled. Disabled
        // rules do not block, and both sides are normalized so that differently written forms of
        // one stroke compare equal.
        if (rule.id != ruleID && rule.isEnabled && rule.gestureType.isMouseStroke() && GesturePattern::normalized(rule.pattern) == pattern)
            return pattern;
    }
    return std::nullopt;
}

} // namespace

// Only a weak reference is held, so the coordinator does not keep the AppState alive.
GestureBindingCoordinator::GestureBindingCoordinator(std::weak_ptr<AppState> state)
    : access_([state]() -> std::optional<Access> {
          const auto s = state.lock();
          if (!s) return std::nullopt;
          // The callbacks lock again when they run, as an Access can outlive the strong reference
          // taken here.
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
    // An id that matches no profile is not an error: the search goes on to the "*" profile, then
    // to the first one. None comes back only when the configuration has no profiles.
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
    // Two passes make an enabled rule win even when a disabled one with the same action stands
    // earlier. Within a pass, the first rule in profile order is taken.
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
    // The privacy update uses the configuration just read and is left out when the access brings
    // its own privacy member.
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
    // A configuration that cannot be read and one without profiles both look like an unbound
    // action to the caller.
    if (!profile) return ActionGestureBindingState::unbound();
    return bindingState(*profile, action);
}

std::optional<ConfigurationEditError> GestureBindingCoordinator::enableRule(const UUID& ruleID, const std::optional<UUID>& profileID) const {
    const auto profile = resolveProfile(profileID);
    const auto access = access_ ? access_() : std::nullopt;
    if (!profile || !access || !access->configuration.read) return ConfigurationEditError::targetRemoved;
    // This snapshot is kept unchanged beside the edited copy, because compareAndSave needs it to
    // tell whether something else was stored in the meantime.
    const AppConfig base = access->configuration.read();
    AppConfig copy = base;
    if (auto refused = ConfigurationRuleEdits::setRulesEnabled(true, profile->id, {ruleID}, std::nullopt, copy)) return refused;
    // Two enabled rules with one stroke would leave which one runs to chance.
    if (auto taken = strokeTakenByAnotherEnabledRule(*profile, ruleID)) return ConfigurationEditError::duplicatePattern(*taken);
    const auto applied = [&access] {
        if (access->applyStoredConfiguration) access->applyStoredConfiguration();
    };
    // The rule was already enabled, so there is nothing to save, but the stored configuration is
    // still applied.
    if (copy == base) {
        applied();
        return std::nullopt;
    }
    // The comparing save is preferred whenever it is present; its conflict result tells the caller
    // that the edit was not stored.
    if (access->configuration.compareAndSave) {
        switch (access->configuration.compareAndSave(base, copy)) {
        // Applying comes after saving because the callback is passed no configuration and works
        // from the stored one.
        case ConfigurationUpdateResult::saved: applied(); return std::nullopt;
        case ConfigurationUpdateResult::conflict: return ConfigurationEditError::conflict;
        case ConfigurationUpdateResult::persistenceFailed: return ConfigurationEditError::persistenceFailed;
        }
    }
    // The plain save serves when there is no comparing one and cannot report a conflict. With
    // neither operation set, the edit ends as persistenceFailed.
    if (access->configuration.save && access->configuration.save(copy)) {
        applied();
        return std::nullopt;
    }
    return ConfigurationEditError::persistenceFailed;
}

} // namespace morvane::app
