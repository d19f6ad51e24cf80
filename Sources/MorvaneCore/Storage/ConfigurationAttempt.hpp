#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <optional>
#include <string>
#include <variant>

namespace morvane {

// What the body of one commit produced.
struct ConfigurationAttempt {
    // Stored; becomes the live configuration.
    struct Committed {
        AppConfig config;
        bool operator==(const Committed&) const = default;
    };
    // Failed with `message`; a `recovered` configuration becomes live although the failure stands.
    struct Failed {
        std::string message;
        std::optional<AppConfig> recovered;
        bool operator==(const Failed&) const = default;
    };
    // Becomes live without being stored.
    struct Ephemeral {
        AppConfig config;
        bool operator==(const Ephemeral&) const = default;
    };
    // Nothing to install.
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };

    std::variant<Committed, Failed, Ephemeral, Unchanged> value;

    static ConfigurationAttempt committed(AppConfig config) { return {Committed{std::move(config)}}; }
    static ConfigurationAttempt failed(std::string message, std::optional<AppConfig> recovered = std::nullopt) {
        return {Failed{std::move(message), std::move(recovered)}};
    }
    static ConfigurationAttempt ephemeral(AppConfig config) { return {Ephemeral{std::move(config)}}; }
    static ConfigurationAttempt unchanged() { return {Unchanged{}}; }

    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    bool operator==(const ConfigurationAttempt&) const = default;
};

} // namespace morvane
