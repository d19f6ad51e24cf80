#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Configuration/GestureType.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Reading a pack document failed (a required key missing, a value of the wrong type).
struct FenroPackReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The action of a pack rule, flat: the kind in `type` and the fields that kind uses. Converting
// it back into an action trims and checks every field it uses.
struct FenroPackAction {
    std::string type;
    std::optional<std::string> shortcut;
    std::optional<std::vector<KeyModifier>> modifiers;
    std::optional<std::uint16_t> keyCode;
    std::optional<std::string> keyDisplay;
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> appName;
    std::optional<std::string> text;
    std::optional<std::string> command;
    std::optional<std::string> script;
    std::optional<std::string> customPrompt;
    std::optional<std::vector<std::string>> menuPath;
    std::optional<std::string> title;
    std::optional<std::string> role;
    std::optional<std::string> identifier;

    static FenroPackAction from(const ActionModel& action);
    // The action, or invalidConfiguration("pack.action.<kind>") naming what could not be rebuilt.
    std::expected<ActionModel, ConfigTransferError> toActionModel() const;
    bool isScriptAction() const { return type == "shellScript" || type == "appleScript"; }

    nlohmann::json encode() const;
    // Throws FenroPackReadError.
    static FenroPackAction decode(const nlohmann::json& json);
    bool operator==(const FenroPackAction&) const = default;
};

struct FenroPackRule {
    std::string name;
    // The stroke as the rule holds it (not normalised).
    std::string pattern;
    FenroPackAction action;
    // Absent: enabled.
    std::optional<bool> isEnabled;
    // Absent: a mouse stroke on `pattern`.
    std::optional<GestureType> nativeGestureType;

    static FenroPackRule from(const GestureRule& rule);
    nlohmann::json encode() const;
    static FenroPackRule decode(const nlohmann::json& json);
    bool operator==(const FenroPackRule&) const = default;
};

struct FenroPackProfile {
    std::string appName;
    // "*" for the global profile.
    std::string bundleIdentifier;
    std::vector<FenroPackRule> rules;

    static FenroPackProfile from(const AppProfile& profile);
    nlohmann::json encode() const;
    static FenroPackProfile decode(const nlohmann::json& json);
    bool operator==(const FenroPackProfile&) const = default;
};

// A shareable rule pack (.fenropack): the rules of one or more application profiles.
struct FenroPackDocument {
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::string_view expectedFormat = "fenropack";

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string format = std::string(expectedFormat);
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> author;
    // Seconds since 1970 UTC, whole; written as an ISO-8601 UTC date.
    std::optional<double> exportedAt;
    std::vector<FenroPackProfile> profiles;

    nlohmann::json encode() const;
    // A single "profile" object is read as a list of one when "profiles" is missing or null.
    // Throws FenroPackReadError.
    static FenroPackDocument decode(const nlohmann::json& json);
    // ISO-8601 date and time with a zone designator ("Z" or "+02:00") and no fraction.
    static std::optional<double> parseDate(std::string_view text);
    bool operator==(const FenroPackDocument&) const = default;
};

} // namespace morvane
