// Import and export of the configuration manager. The exchange reads and writes the files; each
// import is one commit whose refusal leaves the configuration as it was.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"

namespace morvane {

// Replaces the configuration with one read from a file. The text is decoded once, before the
// commit; the candidate is built inside it from the snapshot, because the secrets that stay on
// this machine are taken from there.
std::expected<void, ConfigTransferError> ConfigManager::importConfigJSON(std::string_view data) {
    const auto input = ConfigurationTransfer::decode(data);
    if (!input) return std::unexpected(input.error());
    // A legacy rule list decodes well but is no replacement, so it is refused here;
    // importLegacyMorvane takes it.
    if (!input->as<ConfigurationTransfer::Input::Replacement>()) return std::unexpected(ConfigTransferError::invalidFormat());
    std::optional<ConfigTransferError> refused;
    bool conflict = false;
    const auto outcome = coordinator_->commit([&](const AppConfig& snapshot) {
        auto candidate = ConfigurationTransfer::candidate(*input, snapshot);
        // The attempt has no error of its own to return, so a refusal goes out through refused and
        // the attempt reports no change.
        if (!candidate) {
            refused = candidate.error();
            return ConfigurationAttempt::unchanged();
        }
        return attemptFrom(persist(std::move(candidate->config), std::nullopt, std::nullopt), conflict);
    });
    // A refusal returns before finishCommit, while a conflict still hands its outcome to
    // finishCommit and is then reported whatever that returns.
    if (refused) return std::unexpected(*refused);
    if (conflict) {
        finishCommit(outcome, true);
        return std::unexpected(ConfigTransferError::conflict());
    }
    if (!finishCommit(outcome, true)) return std::unexpected(ConfigTransferError::persistenceFailed());
    return {};
}

std::expected<void, ConfigTransferError> ConfigManager::importFenroConfig(std::string_view data) { return importConfigJSON(data); }

// Adds legacy rules to the global profile and returns how many went in; rules whose pattern was
// already taken are not counted.
std::expected<std::size_t, ConfigTransferError> ConfigManager::importLegacyMorvane(std::string_view data) {
    const auto input = ConfigurationTransfer::decode(data);
    if (!input) return std::unexpected(input.error());
    const auto* legacy = input->as<ConfigurationTransfer::Input::Legacy>();
    if (!legacy) return std::unexpected(ConfigTransferError::invalidFormat());
    std::optional<ConfigTransferError> refused;
    bool conflict = false;
    std::size_t added = 0;
    const auto outcome = coordinator_->commit([&](const AppConfig& snapshot) {
        // The merge is part of the change, so that after another process's commit it is made again
        // on what that process stored.
        return applyChangeAttempt(snapshot, [&](AppConfig& copy) {
            auto merged = ConfigurationTransfer::mergeLegacyRules(legacy->rules, copy);
            if (!merged) {
                refused = merged.error();
                return;
            }
            // A run on newer stored data may succeed after an earlier run was refused, so the old
            // refusal is cleared.
            refused.reset();
            added = merged->addedRules.value_or(0);
            copy = std::move(merged->config);
        }, conflict);
    });
    if (refused) return std::unexpected(*refused);
    if (conflict) {
        finishCommit(outcome, true);
        return std::unexpected(ConfigTransferError::conflict());
    }
    if (!finishCommit(outcome, true)) return std::unexpected(ConfigTransferError::persistenceFailed());
    return added;
}

// Writes the bare configuration; exportFenroConfig wraps the same content with a schema version
// and a time.
std::expected<std::string, ConfigurationCodingError> ConfigManager::exportConfigJSON() const {
    return ConfigurationTransfer::encode(config(), false);
}

std::expected<std::string, ConfigurationCodingError> ConfigManager::exportFenroConfig() const {
    return ConfigurationTransfer::encode(config(), true);
}

} // namespace morvane
