#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <variant>

namespace morvane {

enum class ConfigurationUpdateResult { saved, conflict, persistenceFailed };

// Why the store wrote nothing, where the cause passes by itself and the write can go again.
enum class ConfigurationStoreRefusal {
    other,
    // Another program holds the store's write lock.
    heldByAnotherProgram,
    // The disk (or the user's quota) is full.
    diskFull,
};

// The answer of a compare-and-commit: the configuration now held, or why nothing was stored.
struct ConfigurationStoreCommit {
    struct Saved {
        AppConfig config;
        bool operator==(const Saved&) const = default;
    };
    struct Conflict {
        bool operator==(const Conflict&) const = default;
    };
    struct PersistenceFailed {
        ConfigurationStoreRefusal cause = ConfigurationStoreRefusal::other;
        bool operator==(const PersistenceFailed&) const = default;
    };

    std::variant<Saved, Conflict, PersistenceFailed> value;

    static ConfigurationStoreCommit saved(AppConfig config) { return {Saved{std::move(config)}}; }
    static ConfigurationStoreCommit conflict() { return {Conflict{}}; }
    static ConfigurationStoreCommit persistenceFailed(ConfigurationStoreRefusal cause = ConfigurationStoreRefusal::other) {
        return {PersistenceFailed{cause}};
    }

    ConfigurationUpdateResult result() const {
        return static_cast<ConfigurationUpdateResult>(value.index());
    }
    template <typename C>
    const C* as() const { return std::get_if<C>(&value); }

    bool operator==(const ConfigurationStoreCommit&) const = default;
};

} // namespace morvane
