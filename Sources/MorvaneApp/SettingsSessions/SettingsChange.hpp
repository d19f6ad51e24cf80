#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace morvane::app {

// The value of a settings change, tagged with its type: the twelve types a settings field has,
// and "another type" for a change that writes no field.
using SettingValue = std::variant<bool, double, std::string, std::optional<ActionModel>, EdgeScrollAction, AppLanguage,
                                  TriggerButtonType, VoiceTriggerMode, WindowDragModifier, WindowSwitcherPrimaryModifier,
                                  WindowSwitcherLayoutStyle, WindowSwitcherScreenFilter, std::monostate>;

// The equality a settings change compares with: Doubles numerically (NaN equals nothing, 0
// equals -0), texts under canonical equivalence, everything else by value.
bool settingValuesEqual(bool a, bool b);
bool settingValuesEqual(double a, double b);
bool settingValuesEqual(const std::string& a, const std::string& b);
bool settingValuesEqual(const std::optional<ActionModel>& a, const std::optional<ActionModel>& b);
template <typename T>
    requires std::is_enum_v<T> || std::is_same_v<T, WindowDragModifier>
bool settingValuesEqual(const T& a, const T& b) {
    return a == b;
}

// One field of the configuration: its identity (the dotted path) and its place in a value.
template <typename T>
struct SettingField {
    std::string_view identity;
    T& (*place)(AppConfig&) = nullptr;

    T& in(AppConfig& config) const { return place(config); }
    // Read only: the accessor changes nothing.
    const T& in(const AppConfig& config) const { return place(const_cast<AppConfig&>(config)); }
    bool operator==(const SettingField& other) const { return identity == other.identity; }
};

// One keyed edit of one configuration field, with its own compare-and-set: a page builds it,
// its settings edit session keeps it as the key's draft, writes it, and confirms it.
struct SettingsChange {
    using Validate = std::function<std::optional<std::string>()>;
    using Effect = std::function<std::optional<std::string>()>;
    // The completion takes the key's failure text (none on success), called on the main thread.
    using AsyncEffect = std::function<void(std::function<void(std::optional<std::string>)>)>;

    // The settings key.
    std::string id;
    // This edit; a rebased change keeps it, a re-issued one gets a new one.
    UUID token;
    SettingValue value;
    // The change in words for the save line, made again each time the line is shown so that it
    // follows the interface's language; none describes `value`.
    std::function<std::string()> describe;
    // What the page believed to be stored; none writes without comparing.
    std::optional<SettingValue> expected;
    // Writes `value` unless (without force) the field holds neither `expected` nor `value`.
    std::function<std::optional<ConfigurationEditError>(AppConfig&, bool force)> apply;
    std::function<bool(const AppConfig&)> matches;
    // The same change expecting another stored value; none without `expected` or for another type.
    std::function<std::optional<SettingsChange>(const SettingValue&)> rebased;
    Effect effect;
    AsyncEffect asyncEffect;
    Validate validate;
    std::optional<RuntimePrivacy::Field> privacyField;
    // The same edit built again (its condition asked again), with a new token.
    std::function<std::optional<SettingsChange>()> reissued;
    // Set by the session when the change is submitted.
    std::optional<RuntimePrivacy::Intent> privacyIntent;

    // None only when `condition` is given and declines.
    template <typename T>
    static std::optional<SettingsChange> make(std::function<bool()> condition, const SettingField<T>& field, T value, std::string id,
                                              std::optional<T> expected = std::nullopt, Validate validate = {}, Effect effect = {},
                                              AsyncEffect asyncEffect = {});

    // The consent-gated feature the field switches, if any.
    static std::optional<RuntimePrivacy::Field> privacyFieldFor(std::string_view fieldIdentity);

private:
    template <typename T>
    struct Inputs {
        std::function<bool()> condition;
        SettingField<T> field;
        T value;
        std::string id;
        std::optional<T> expected;
        Validate validate;
        Effect effect;
        AsyncEffect asyncEffect;
    };
    template <typename T>
    static SettingsChange build(const Inputs<T>& inputs, UUID token);
};

template <typename T>
SettingsChange SettingsChange::build(const Inputs<T>& inputs, UUID token) {
    SettingsChange change;
    change.id = inputs.id;
    change.token = token;
    change.value = SettingValue(std::in_place_type<T>, inputs.value);
    if (inputs.expected) change.expected = SettingValue(std::in_place_type<T>, *inputs.expected);
    change.validate = inputs.validate;
    change.effect = inputs.effect;
    change.asyncEffect = inputs.asyncEffect;
    change.privacyField = privacyFieldFor(inputs.field.identity);
    change.apply = [field = inputs.field, value = inputs.value, expected = inputs.expected](AppConfig& config,
                                                                                          bool force) -> std::optional<ConfigurationEditError> {
        if (!force && expected) {
            const T& stored = field.in(config);
            if (!settingValuesEqual(stored, *expected) && !settingValuesEqual(stored, value)) return ConfigurationEditError::conflict;
        }
        field.in(config) = value;
        return std::nullopt;
    };
    change.matches = [field = inputs.field, value = inputs.value](const AppConfig& config) {
        return settingValuesEqual(field.in(config), value);
    };
    change.rebased = [inputs, token](const SettingValue& expected) -> std::optional<SettingsChange> {
        const T* newExpected = std::get_if<T>(&expected);
        if (!inputs.expected || !newExpected) return std::nullopt;
        auto next = inputs;
        next.expected = *newExpected;
        return build(next, token);
    };
    change.reissued = [inputs]() -> std::optional<SettingsChange> {
        if (inputs.condition && !inputs.condition()) return std::nullopt;
        return build(inputs, UUID::random());
    };
    return change;
}

template <typename T>
std::optional<SettingsChange> SettingsChange::make(std::function<bool()> condition, const SettingField<T>& field, T value, std::string id,
                                                   std::optional<T> expected, Validate validate, Effect effect, AsyncEffect asyncEffect) {
    if (condition && !condition()) return std::nullopt;
    Inputs<T> inputs{std::move(condition), field, std::move(value), std::move(id), std::move(expected),
                     std::move(validate), std::move(effect), std::move(asyncEffect)};
    return build(inputs, UUID::random());
}

// The configuration fields the settings pages edit, each with the settings key it is submitted
// under (composed for the corner, switcher and side-button keys).
namespace SettingFields {

using AnyField = std::variant<SettingField<bool>, SettingField<double>, SettingField<std::string>, SettingField<std::optional<ActionModel>>,
                              SettingField<EdgeScrollAction>, SettingField<AppLanguage>, SettingField<TriggerButtonType>,
                              SettingField<VoiceTriggerMode>, SettingField<WindowDragModifier>, SettingField<WindowSwitcherPrimaryModifier>,
                              SettingField<WindowSwitcherLayoutStyle>, SettingField<WindowSwitcherScreenFilter>>;

struct Entry {
    std::string_view key;
    AnyField field;
};

// Every settings key with its field.
std::span<const Entry> all();
// The field submitted under `key`, when it has type T.
template <typename T>
std::optional<SettingField<T>> forKey(std::string_view key) {
    for (const auto& entry : all()) {
        if (entry.key != key) continue;
        if (const auto* field = std::get_if<SettingField<T>>(&entry.field)) return *field;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace SettingFields

} // namespace morvane::app
