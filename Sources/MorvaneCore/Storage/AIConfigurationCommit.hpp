#pragma once

#include "MorvaneCore/Configuration/AIConfig.hpp"

#include <variant>

namespace morvane {

// The outcome of an AI settings commit, without its configuration.
enum class AIConfigurationSaveResult { saved, conflict, persistenceFailed, credentialUnavailable };

// The outcome of an AI settings commit; `saved` carries the AI settings as committed.
struct AIConfigurationCommit {
    struct Saved {
        AIConfig config;
        bool operator==(const Saved&) const = default;
    };
    struct Conflict {
        bool operator==(const Conflict&) const = default;
    };
    struct PersistenceFailed {
        bool operator==(const PersistenceFailed&) const = default;
    };
    struct CredentialUnavailable {
        bool operator==(const CredentialUnavailable&) const = default;
    };

    std::variant<Saved, Conflict, PersistenceFailed, CredentialUnavailable> value = Conflict{};

    static AIConfigurationCommit saved(AIConfig config) { return {Saved{std::move(config)}}; }
    static AIConfigurationCommit conflict() { return {Conflict{}}; }
    static AIConfigurationCommit persistenceFailed() { return {PersistenceFailed{}}; }
    static AIConfigurationCommit credentialUnavailable() { return {CredentialUnavailable{}}; }

    AIConfigurationSaveResult result() const;
    // The committed AI settings of `saved`, else null.
    const AIConfig* savedConfig() const;

    bool operator==(const AIConfigurationCommit&) const = default;
};

} // namespace morvane

