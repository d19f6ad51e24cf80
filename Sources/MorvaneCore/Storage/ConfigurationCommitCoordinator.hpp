#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/ConfigurationAttempt.hpp"
#include "MorvaneCore/Storage/ConfigurationCommitOutcome.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Host/PublishedPointer.hpp"

#include <atomic>
#include <functional>
#include <memory>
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
    // The consent gate is built from the initial configuration and told every one adopted after it.
    explicit ConfigurationCommitCoordinator(AppConfig initial);
    ConfigurationCommitCoordinator(const ConfigurationCommitCoordinator&) = delete;
    ConfigurationCommitCoordinator& operator=(const ConfigurationCommitCoordinator&) = delete;

    ConfigurationCommitOutcome commit(const Body& body);

    AppConfig config() const;
    // The held configuration itself, shared and never changed: readers on hot paths (the event
    // tap looks rules up per gesture) take it without copying the whole value.
    std::shared_ptr<const AppConfig> snapshot() const;
    std::optional<std::string> lastError() const;
    UUID configurationGeneration() const;
    UUID resultGeneration() const;
    // Never replaced; read without locking.
    RuntimePrivacy& privacy() { return privacy_; }

private:
    struct State {
        std::shared_ptr<const AppConfig> config;
        std::optional<std::string> lastError;
        UUID configurationGeneration;
        UUID resultGeneration;
    };

    void adopt(AppConfig config); // snapshotLock_ held

    mutable std::mutex snapshotLock_;
    std::recursive_mutex writerLock_;
    State state_;        // guarded by snapshotLock_
    bool writing_ = false; // guarded by writerLock_
    // Updated under snapshotLock_: the gate takes only its own lock and notifies asynchronously.
    RuntimePrivacy privacy_;
    // state_.config as the readers take it, kept in step by the constructor and adopt: the tap
    // asks for the configuration at every event, without snapshotLock_.
    platform::PublishedPointer<const AppConfig> published_;
};

} // namespace morvane
