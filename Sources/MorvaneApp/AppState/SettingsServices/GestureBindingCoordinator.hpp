#pragma once

#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace morvane::app {

class AppState;

// Which rule of a profile runs an action.
struct ActionGestureBindingState {
    struct Active {
        GestureRule rule;
        bool operator==(const Active&) const = default;
    };
    struct Disabled {
        GestureRule rule;
        bool operator==(const Disabled&) const = default;
    };
    struct Unbound {
        bool operator==(const Unbound&) const = default;
    };
    std::variant<Active, Disabled, Unbound> value = Unbound{};

    static ActionGestureBindingState active(GestureRule r) { return {Active{std::move(r)}}; }
    static ActionGestureBindingState disabled(GestureRule r) { return {Disabled{std::move(r)}}; }
    static ActionGestureBindingState unbound() { return {Unbound{}}; }

    const GestureRule* rule() const;
    bool isActive() const { return std::holds_alternative<Active>(value); }
    bool isDisabled() const { return std::holds_alternative<Disabled>(value); }
    // The active rule's compact trigger; "--" otherwise.
    std::string activeTriggerDisplay() const;
    bool operator==(const ActionGestureBindingState&) const = default;
};

// Answers which rule of a profile runs an action and re-enables it, reading the configuration
// afresh on every call. Main thread only.
class GestureBindingCoordinator {
public:
    // The configuration access it works through: the application state's, with its consent gate
    // and its re-application of the stored configuration.
    struct Access {
        AppConfigurationEnvironment configuration;
        // Hands a configuration just read to the state's consent gate (when the access has none).
        std::function<void(const AppConfig&)> updatePrivacy;
        std::function<void()> applyStoredConfiguration;
        bool operator==(const Access&) const = delete;
    };
    // Over the application state, held weakly: with the state gone nothing resolves.
    explicit GestureBindingCoordinator(std::weak_ptr<AppState> state);
    explicit GestureBindingCoordinator(std::function<std::optional<Access>()> access) : access_(std::move(access)) {}

    std::optional<AppProfile> resolveProfile(const std::optional<UUID>& id) const;
    ActionGestureBindingState bindingState(const ActionModel& action, const std::optional<UUID>& profileID) const;
    std::optional<ConfigurationEditError> enableRule(const UUID& ruleID, const std::optional<UUID>& profileID) const;

    // The pure parts.
    static std::optional<AppProfile> resolveProfile(const AppConfig& config, const std::optional<UUID>& id);
    static ActionGestureBindingState bindingState(const AppProfile& profile, const ActionModel& action);

private:
    std::optional<AppConfig> readWithPrivacy() const;
    std::function<std::optional<Access>()> access_;
};

} // namespace morvane::app
