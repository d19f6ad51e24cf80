#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvane {

// Binds one trigger to one action. Identity is `id`; equality and hashing cover every field.
struct GestureRule {
    UUID id;
    // Stored name; may be empty. Shown only through localizedName.
    std::string name;
    // The stroke pattern of a mouse-stroke rule, as stored (not normalised).
    std::string pattern;
    GestureType gestureType;
    ActionModel action;
    bool isEnabled = true;
    // True when `name` is the user's own text; false for a generated name that follows the
    // interface language.
    bool nameIsCustom = false;

    // The memberwise constructor; without `nameIsCustom` the name's origin is inferred.
    static GestureRule make(UUID id, std::string name, std::string pattern, GestureType gestureType, ActionModel action,
                            bool isEnabled, std::optional<bool> nameIsCustom = std::nullopt);

    // The text every list, menu and overlay shows for the rule.
    std::string localizedName() const;

    // A name composed from the action and the trigger.
    static std::string autoDisplayName(const ActionModel& action, std::string_view pattern,
                                       const std::optional<GestureType>& gestureType);
    // Whether `name` is the user's own rather than one the system generates in any of its
    // interface languages.
    static bool inferNameIsCustom(std::string_view name, std::string_view pattern, const GestureType& gestureType,
                                  const ActionModel& action);
    // The rule editor's quick-action key of a shortcut (modifiers compared as a set), if any.
    static std::optional<std::string_view> quickActionKey(const ShortcutAction& shortcut);

    using TextKeyMap = std::unordered_map<std::string, std::string>;
    // Built once from the compiled tables (zh-Hans, zh-Hant, en, ja); the first key of a text wins.
    static const TextKeyMap& legacyRuleTextKeys();
    static const TextKeyMap& quickActionTextKeys();
    static const std::unordered_set<std::string>& legacyActionNames();

    // Required keys id, name, pattern, gestureType and action; isEnabled defaults to true and
    // nameIsCustom to the inferred origin. Throws ConfigurationCodingError.
    static GestureRule decode(const nlohmann::json& json);
    nlohmann::json encode() const;

    bool operator==(const GestureRule&) const = default;
};

void to_json(nlohmann::json& json, const GestureRule& value);
void from_json(const nlohmann::json& json, GestureRule& value);

} // namespace morvane

template <>
struct std::hash<morvane::GestureRule> {
    std::size_t operator()(const morvane::GestureRule& rule) const noexcept;
};
