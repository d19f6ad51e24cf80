#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Exchange/ConfigTransferError.hpp"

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

    // Reads an export bundle, a plain configuration document or the older program's rule file (a
    // JSON array of rule objects, or an object with a "rules" array). Configurations come back
    // validated.
    static std::expected<Input, ConfigTransferError> decode(std::string_view data);

    // The configuration to install for `input` over `current`. A replacement must hold exactly one
    // global profile; it keeps this machine's API key, credential reference, proxy user name and
    // password (when the proxy address is the same) and data-transfer consent, none of which a file
    // may carry or grant.
    static std::expected<Candidate, ConfigTransferError> candidate(const Input& input, const AppConfig& current);

    // Adds to the global profile the rules whose normalised pattern it does not use yet (the first
    // of several with the same pattern), then validates; gives the result and the number added.
    static std::expected<Candidate, ConfigTransferError> mergeLegacyRules(const std::vector<GestureRule>& rules,
                                                                         const AppConfig& current);

    // The configuration unchanged when every check passes; otherwise the dotted path of the first
    // field that fails.
    static std::expected<AppConfig, ConfigTransferError> validated(const AppConfig& config);
};

} // namespace morvane
