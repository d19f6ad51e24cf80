/*
 * Runs a commit in two phases: the body works on the current configuration under the writer lock
 * alone, then its attempt is installed under the snapshot lock as well. The locks are taken in
 * that order, writer first. Readers of the configuration load the published pointer, while the
 * last error and the generation tokens are read under the snapshot lock.
 */
#include "MorvaneCore/Storage/ConfigurationCommitCoordinator.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

// privacy_ and published_ are built from state_.config, so state_ must stay declared before them
// in the class.
ConfigurationCommitCoordinator::ConfigurationCommitCoordinator(AppConfig initial)
    : state_{std::make_shared<const AppConfig>(std::move(initial)), std::nullopt, UUID::random(), UUID::random()},
      privacy_(*state_.config), published_(state_.config) {}

// Installs a new object instead of editing the held one, so a reader still using an earlier
// snapshot keeps it unchanged. The configuration token is renewed on every call, even for an equal
// configuration.
void ConfigurationCommitCoordinator::adopt(AppConfig config) {
    state_.config = std::make_shared<const AppConfig>(std::move(config));
    published_.exchange(state_.config);
    privacy_.update(*state_.config);
    state_.configurationGeneration = UUID::random();
}

ConfigurationCommitOutcome ConfigurationCommitCoordinator::commit(const Body& body) {
    std::scoped_lock writer(writerLock_);
    // The mutex is recursive: another thread waits at the lock above, and only a body that calls
    // commit again on its own thread finds the flag set.
    if (writing_) {
        std::string busyText = L10n::tr("config.edit.busy");
        std::scoped_lock snapshot(snapshotLock_);
        return {*state_.config, false, false, std::move(busyText), false, true, state_.configurationGeneration,
                state_.resultGeneration};
    }
    writing_ = true;
    // Cleared on every exit, also when the body throws, so a later commit is not refused.
    struct WritingReset {
        bool& writing;
        ~WritingReset() { writing = false; }
    } reset{writing_};
    const std::shared_ptr<const AppConfig> held = snapshot();
    // The body may call the readers, which would deadlock if snapshotLock_ were held here. If it
    // throws, no state has been touched yet.
    const ConfigurationAttempt attempt = body(*held);

    ConfigurationCommitOutcome outcome;
    {
        std::scoped_lock snapshot(snapshotLock_);
        if (const auto* committed = attempt.as<ConfigurationAttempt::Committed>()) {
            adopt(committed->config);
            state_.lastError.reset();
            state_.resultGeneration = UUID::random();
            outcome.succeeded = outcome.published = true;
        } else if (const auto* failed = attempt.as<ConfigurationAttempt::Failed>()) {
            // Must be read before lastError is overwritten below. Two failures in a row give true,
            // then false; a committed attempt between them makes the second true again.
            outcome.firstFailure = !state_.lastError.has_value();
            if (failed->recovered) adopt(*failed->recovered);
            state_.lastError = failed->message;
            state_.resultGeneration = UUID::random();
            outcome.published = failed->recovered.has_value();
            outcome.error = failed->message;
        } else if (const auto* ephemeral = attempt.as<ConfigurationAttempt::Ephemeral>()) {
            // Unlike a committed attempt, this keeps lastError, so a failure that follows a
            // failure and an ephemeral attempt is not a first one.
            adopt(ephemeral->config);
            state_.resultGeneration = UUID::random();
            outcome.succeeded = outcome.published = true;
        } else {
            // Neither token changes, and an earlier lastError stays on record.
            outcome.succeeded = true;
        }
        outcome.config = *state_.config;
        outcome.configurationGeneration = state_.configurationGeneration;
        outcome.resultGeneration = state_.resultGeneration;
    }
    return outcome;
}

AppConfig ConfigurationCommitCoordinator::config() const { return *snapshot(); }

std::shared_ptr<const AppConfig> ConfigurationCommitCoordinator::snapshot() const {
    return published_.load();
}

std::optional<std::string> ConfigurationCommitCoordinator::lastError() const {
    std::scoped_lock snapshot(snapshotLock_);
    return state_.lastError;
}

UUID ConfigurationCommitCoordinator::configurationGeneration() const {
    std::scoped_lock snapshot(snapshotLock_);
    return state_.configurationGeneration;
}

UUID ConfigurationCommitCoordinator::resultGeneration() const {
    std::scoped_lock snapshot(snapshotLock_);
    return state_.resultGeneration;
}

} // namespace morvane
