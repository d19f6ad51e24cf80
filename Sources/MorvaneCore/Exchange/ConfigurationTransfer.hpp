#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// Moves configurations in and out of the program: the portable export, the reading of export
// files and of the older program's rule file, and the checks every configuration from outside
// passes before it may be committed.
class ConfigurationTransfer {
public:
    ConfigurationTransfer() = delete;

    // Larger payloads are refused before they are parsed.
    static constexpr std::size_t maxPayloadBytes = 8'000'000;

    // What an import file holds.
    struct Input {
        // A whole configuration (an export bundle or a plain configuration document).
        struct Replacement {
            AppConfig config;
            bool operator==(const Replacement&) const = default;
        };
        // The rules of the older program's rule file.
        struct Legacy {
            std::vector<GestureRule> rules;
            bool operator==(const Legacy&) const = default;
        };

        std::variant<Replacement, Legacy> value;

        static Input replacement(AppConfig config) { return {Replacement{std::move(config)}}; }
        static Input legacy(std::vector<GestureRule> rules) { return {Legacy{std::move(rules)}}; }

        template <typename C>
        const C* as() const { return std::get_if<C>(&value); }

        bool operator==(const Input&) const = default;
    };

    // A configuration to install and, for merged rules, how many were added.
    struct Candidate {
        AppConfig config;
        std::optional<std::size_t> addedRules;
        bool operator==(const Candidate&) const = default;
    };

    // The portable copy of the configuration (no API key, no credential reference, the proxy
    // address without user name and password, the data-transfer consent cleared) as pretty JSON
    // with sorted keys; `versioned` wraps it in the export bundle stamped with the current time.
    static std::expected<std::string, ConfigurationCodingError> encode(const AppConfig& config, bool versioned);
    static AppConfig portable(AppConfig config);
    // JSON nested deeper than 256 arrays and objects (brackets inside strings do not count): such
    // a document is refused before it is parsed, since the reader and the value tree recurse.
    static bool isTooDeeplyNested(std::string_view data);
    // The proxy address without user name and password ("http://" put in front of an address
    // without a scheme); none for a blank or unreadable address.
    static std::optional<std::string> proxyURLWithoutCredentials(std::string_view text);

    // Reads an export bundle, a plain configuration document, or (for anything that is not a JSON
    // object) the older program's property-list rule file. Configurations come back validated.
    static std::expected<Input, ConfigTransferError> decode(std::string_view data);

    // The configuration to install for `input` over `current`: validated, AI rules of kinds no
    // longer offered dropped, the catalog migrations of its version run, and this machine's API
    // key, credential reference and proxy credentials (for the same proxy) kept. The data-transfer
    // consent is never taken from a file.
    static std::expected<Candidate, ConfigTransferError> candidate(const Input& input, const AppConfig& current);

    // The rules of a property list (XML or binary): every dictionary, at any depth, that pairs a
    // valid stroke with a readable shortcut, in depth-first order.
    static std::expected<std::vector<GestureRule>, ConfigTransferError> legacyRules(std::string_view data);
    // Adds to the global profile the rules whose stroke it does not use yet (the first of several
    // with the same stroke), after the checks; gives the result and the number added.
    static std::expected<Candidate, ConfigTransferError> mergeLegacyRules(const std::vector<GestureRule>& rules,
                                                                         const AppConfig& current);

    // The normalised configuration when every check passes; otherwise the path of the first field
    // that fails ("general.trailWidth", "profiles[2].rules[0].pattern") or noGlobalProfile.
    static std::expected<AppConfig, ConfigTransferError> validated(const AppConfig& config);
    // The normalised action, or invalidConfiguration(path).
    static std::expected<ActionModel, ConfigTransferError> validatedAction(const ActionModel& action, const std::string& path);
    // An http or https address with a host: the only addresses an action from outside may open.
    static bool isAllowedOpenURLString(std::string_view text);

    // One text per shell-script or AppleScript action (rules of every profile, enabled or not,
    // then the side buttons): "[Shell] <profile> · <rule>:\n<command>".
    static std::vector<std::string> scriptActionDetails(const AppConfig& config);
    static std::size_t scriptActionCount(const AppConfig& config) { return scriptActionDetails(config).size(); }

    // Every action an import would bring that can do harm when it runs: scripts, typed text, menu
    // commands, element presses, application launches and AI prompts, each with what it would do.
    // The import confirmation lists them all.
    static std::vector<std::string> riskyActionDetails(const AppConfig& config);
    // The same line for one action; none for an action that cannot do harm.
    static std::optional<std::string> riskyActionDetail(const ActionModel& action, std::string_view owner);
};

} // namespace morvane
