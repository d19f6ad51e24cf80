#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/ConfigurationAttempt.hpp"
#include "MorvaneCore/Storage/ConfigurationCommitOutcome.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace morvane {

// The one place where the live configuration is replaced. Commits never overlap; a commit started
// from inside another on the same thread is refused as busy; readers never wait for the disk,
// because the body runs without the snapshot lock.
class ConfigurationCommitCoordinator {
public:
    using Body = std::function<ConfigurationAttempt(const AppConfig& snapshot)>;
    // Told every configuration the coordinator adopts, under the snapshot lock (the consent gate's
    // update: it takes only its own lock and calls no one back synchronously).
    using AdoptionHook = std::function<void(const AppConfig&)>;

    explicit ConfigurationCommitCoordinator(AppConfig initial, AdoptionHook onAdopt = {});
    ConfigurationCommitCoordinator(const ConfigurationCommitCoordinator&) = delete;
    ConfigurationCommitCoordinator& operator=(const ConfigurationCommitCoordinator&) = delete;

    ConfigurationCommitOutcome commit(const Body& body);

    AppConfig config() const;
    std::optional<std::string> lastError() const;
    UUID configurationGeneration() const;
    UUID resultGeneration() const;

private:
    struct State {
        AppConfig config;
        std::optional<std::string> lastError;
        UUID configurationGeneration;
        UUID resultGeneration;
    };

    void adopt(AppConfig config); // snapshotLock_ held

    mutable std::mutex snapshotLock_;
    std::recursive_mutex writerLock_;
    State state_;        // guarded by snapshotLock_
    bool writing_ = false; // guarded by writerLock_
    AdoptionHook onAdopt_;
};

} // namespace morvane
