#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

namespace morvane::app {

std::optional<ConfigurationEditError> AppState::commitSynchronously(const AppConfig& current, const AppConfig& candidate) {
    if (candidate == current) {
        applyStoredConfiguration();
        return std::nullopt;
    }
    if (configuration_.compareAndSave) {
        switch (configuration_.compareAndSave(current, candidate)) {
        case ConfigurationUpdateResult::saved: applyStoredConfiguration(); return std::nullopt;
        case ConfigurationUpdateResult::conflict: return ConfigurationEditError::conflict;
        case ConfigurationUpdateResult::persistenceFailed: return ConfigurationEditError::persistenceFailed;
        }
    }
    if (configuration_.save && configuration_.save(candidate)) {
        applyStoredConfiguration();
        return std::nullopt;
    }
    return ConfigurationEditError::persistenceFailed;
}

bool AppState::saveConfig() {
    if (!config.ai.credentialReference && config.ai.apiKey.empty() && configuration_.loadAPIKey) {
        if (auto key = configuration_.loadAPIKey(); key && !key->empty()) config.ai.apiKey = *key;
    }
    if (configuration_.compareAndSave) {
        if (configuration_.compareAndSave(lastAppliedConfiguration, config) != ConfigurationUpdateResult::saved) return false;
    } else if (!configuration_.save || !configuration_.save(config)) {
        return false;
    }
    applyStoredConfiguration();
    return true;
}

void AppState::commitConfigurationUpdate(ConfigurationTransform transform, DeferredCommitCompletion completion, int retriesLeft) {
    const auto current = readCurrentConfiguration();
    auto candidate = current;
    if (auto error = transform(candidate)) {
        if (completion) completion({ConfigurationCommitResult::rejected(*error), std::nullopt});
        return;
    }
    if (candidate == current) {
        applyStoredConfiguration();
        if (completion) completion({ConfigurationCommitResult::saved(), std::nullopt});
        return;
    }
    if (!configuration_.compareAndSaveLater) {
        if (completion) completion({ConfigurationCommitResult::rejected(ConfigurationEditError::persistenceFailed), std::nullopt});
        return;
    }
    auto delivered = std::make_shared<bool>(false);
    std::weak_ptr<AppState> weak = weak_from_this();
    configuration_.compareAndSaveLater(current, candidate, [weak, delivered, completion, retriesLeft, transform](ConfigurationStoreCommit commit) {
        finishConfigurationCommit(commit, delivered, weak, completion, retriesLeft, transform);
    });
}

void AppState::finishConfigurationCommit(const ConfigurationStoreCommit& commit, const std::shared_ptr<bool>& delivered,
                                         const std::weak_ptr<AppState>& weak, const DeferredCommitCompletion& completion,
                                         int retriesLeft, const ConfigurationTransform& transform) {
    if (*delivered) return;
    *delivered = true;
    auto state = weak.lock();
    auto finish = [&](DeferredConfigurationCommit result) {
        if (completion) completion(std::move(result));
    };
    if (!state) return finish({ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved), std::nullopt});
    if (const auto* saved = commit.as<ConfigurationStoreCommit::Saved>()) {
        state->applyStoredConfiguration();
        return finish({ConfigurationCommitResult::saved(), saved->config});
    }
    if (commit.as<ConfigurationStoreCommit::Conflict>()) {
        if (retriesLeft > 0) return state->commitConfigurationUpdate(transform, completion, retriesLeft - 1);
        return finish({ConfigurationCommitResult::rejected(ConfigurationEditError::conflict), std::nullopt});
    }
    const auto* failed = commit.as<ConfigurationStoreCommit::PersistenceFailed>();
    const auto cause = failed ? failed->cause : ConfigurationStoreRefusal::other;
    finish({ConfigurationCommitResult::rejected(ConfigurationEditError::forStoreRefusal(cause)), std::nullopt});
}

AIConfigurationSaveResult AppState::saveAIConnection(const AIConfig& expected, const AIConfig& updated,
                                                     const AICredentialUpdate& credential) {
    if (configuration_.saveAI) {
        const auto result = configuration_.saveAI(expected, updated, credential);
        if (result == AIConfigurationSaveResult::saved) applyStoredConfiguration();
        return result;
    }
    // Without the store's own AI save a new key cannot be put into the secret store.
    if (credential.replacementKey()) return AIConfigurationSaveResult::credentialUnavailable;
    const auto current = readCurrentConfiguration();
    if (!current.ai.hasSameConnection(expected)) return AIConfigurationSaveResult::conflict;
    auto candidate = current;
    candidate.ai.wireProtocol = updated.wireProtocol;
    candidate.ai.endpoint = updated.endpoint;
    candidate.ai.modelName = updated.modelName;
    candidate.ai.proxyURL = updated.proxyURL;
    candidate.ai.isProxyEnabled = updated.isProxyEnabled;
    if (candidate.ai.wireProtocol != current.ai.wireProtocol || candidate.ai.endpoint != current.ai.endpoint ||
        candidate.ai.proxyURL != current.ai.proxyURL ||
        candidate.ai.isProxyEnabled != current.ai.isProxyEnabled) {
        candidate.ai.hasAcknowledgedDataTransfer = false;
    }
    const auto error = commitSynchronously(current, candidate);
    if (!error) return AIConfigurationSaveResult::saved;
    return *error == ConfigurationEditError::conflict ? AIConfigurationSaveResult::conflict
                                                       : AIConfigurationSaveResult::persistenceFailed;
}

std::optional<ConfigurationEditError> AppState::commitWholeConfiguration(const AppConfig& candidate, const AppConfig& expected) {
    const auto current = readCurrentConfiguration();
    if (current != expected) return ConfigurationEditError::conflict;
    return commitSynchronously(current, candidate);
}

std::optional<ConfigurationEditError> AppState::resetConfigurationToDefaults() {
    const auto stored = readCurrentConfiguration();
    std::optional<std::string> loaded;
    if (!stored.ai.credentialReference && stored.ai.apiKey.empty() && configuration_.loadAPIKey) loaded = configuration_.loadAPIKey();
    auto candidate = stored;
    ConfigurationRuleEdits::resetToDefaults(candidate, loaded);
    return commitSynchronously(readCurrentConfiguration(), candidate);
}

} // namespace morvane::app
