/*
 * Hands out settings edit sessions, one kept per page key, and finishes AI configuration commits
 * and deferred reloads. Both finishers take a shared delivered flag that lets the first call
 * through and drops later ones. A weak reference to the state then decides whether stored settings
 * are applied before the completion runs.
 */
#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"

namespace morvane::app {

std::shared_ptr<SettingsEditSession> AppState::settingsSession(std::string_view pageKey) {
    if (const auto found = settingsSessions.find(pageKey); found != settingsSessions.end()) return found->second;
    // The new session holds the state weakly, so the map of sessions does not keep its own owner
    // alive.
    auto session = SettingsEditSession::create(weak_from_this(), pageKey == "general", pageKey == "voice");
    settingsSessions.emplace(std::string(pageKey), session);
    return session;
}

void AppState::finishAIConfigurationCommit(const AIConfigurationCommit& commit, const std::shared_ptr<bool>& delivered,
                                           const std::weak_ptr<AppState>& weak, const std::function<void(AIConfigurationCommit)>& completion) {
    if (*delivered) return;
    *delivered = true;
    auto state = weak.lock();
    if (!state) {
        // With the state gone nothing can be applied, so the caller hears a persistence failure
        // whatever the commit held.
        if (completion) completion(AIConfigurationCommit::persistenceFailed());
        return;
    }
    if (commit.savedConfig()) state->applyStoredConfiguration();
    if (completion) completion(commit);
}

void AppState::finishDeferredReload(bool reloaded, const std::shared_ptr<bool>& delivered, const std::weak_ptr<AppState>& weak,
                                    const std::function<void(std::optional<AIConfig>)>& completion) {
    if (*delivered) return;
    *delivered = true;
    auto state = weak.lock();
    if (!state) {
        if (completion) completion(std::nullopt);
        return;
    }
    state->applyStoredConfiguration();
    // Read after the stored settings are applied.
    if (completion) completion(reloaded ? std::optional(state->readCurrentConfiguration().ai) : std::nullopt);
}

} // namespace morvane::app
