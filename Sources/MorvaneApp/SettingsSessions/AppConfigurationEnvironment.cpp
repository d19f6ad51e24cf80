#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"

#include "MorvaneApp/SettingsSessions/ConfigurationWriteClient.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "Platform/Host/NotificationCenter.hpp"

namespace morvane::app {

AppConfigurationEnvironment AppConfigurationEnvironment::live() { return over(ConfigManager::shared()); }

AppConfigurationEnvironment AppConfigurationEnvironment::over(ConfigManager& manager) {
    AppConfigurationEnvironment environment;
    ConfigManager* store = &manager;
    environment.read = [store] { return store->config(); };
    environment.save = [store](const AppConfig& config) { return store->updateConfig(config); };
    // The key the manager holds in memory (read from the credential vault); empty without one.
    environment.loadAPIKey = [store]() -> std::optional<std::string> { return store->config().ai.apiKey; };
    environment.setLanguage = [](std::optional<AppLanguage> language) {
        LocalizationManager::shared().setLanguage(language.value_or(AppLanguage::system));
    };
    environment.applied = [](const AppConfig&) {};
    environment.compareAndSave = [store](const AppConfig& expected, const AppConfig& updated) {
        return store->updateConfig(updated, expected);
    };
    environment.saveAI = [store](const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate& credential) {
        return store->updateAIConfiguration(updated, expected, credential);
    };
    environment.reload = [store] { store->load(); };
    // Three clients over the one write queue, as the three deferred operations.
    const ConfigurationWriteClient saves(manager), aiSaves(manager), reloads(manager);
    environment.compareAndSaveLater = [saves](const AppConfig& expected, const AppConfig& updated,
                                              std::function<void(ConfigurationStoreCommit)> completion) {
        saves.compareAndSaveLater(expected, updated, std::move(completion));
    };
    environment.saveAILater = [aiSaves](const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate& credential,
                                        std::function<void(AIConfigurationCommit)> completion) {
        aiSaves.saveAILater(expected, updated, credential, std::move(completion));
    };
    environment.reloadLater = [reloads](std::function<void(bool)> completion) { reloads.reloadLater(std::move(completion)); };
    // The manager's own gate, not owned here (the manager outlives every environment over it).
    environment.privacy = std::shared_ptr<RuntimePrivacy>(&manager.privacy(), [](RuntimePrivacy*) {});
    environment.hasStartupReadError = [store] { return store->lastSaveError().has_value(); };
    environment.notifications = &platform::NotificationCenter::defaultCenter();
    return environment;
}

void AppConfigurationEnvironment::auditHooks(HookAudit& audit) const {
    // The state falls back when one of the store's operations is missing (defaults instead of the
    // store, a save without the comparison), which in the running program would lose or overwrite
    // the person's changes: each is required there.
    audit.required("read", read);
    audit.required("save", save);
    audit.required("loadAPIKey", loadAPIKey);
    audit.required("setLanguage", setLanguage);
    // Told of each configuration the state has applied; nothing else needs to hear of it.
    audit.optional("applied", applied);
    audit.required("compareAndSave", compareAndSave);
    audit.required("saveAI", saveAI);
    audit.required("reload", reload);
    audit.required("compareAndSaveLater", compareAndSaveLater);
    audit.required("saveAILater", saveAILater);
    audit.required("reloadLater", reloadLater);
    audit.value("privacy");
    audit.required("hasStartupReadError", hasStartupReadError);
    audit.value("notifications");
}

} // namespace morvane::app
