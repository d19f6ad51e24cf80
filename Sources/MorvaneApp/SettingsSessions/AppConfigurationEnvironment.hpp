#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/AppLanguage.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"
#include "MorvaneCore/Storage/AICredentialUpdate.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreCommit.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane {
class ConfigManager;
class HookAudit;
class RuntimePrivacy;
namespace platform {
class NotificationCenter;
}
} // namespace morvane

namespace morvane::app {

// The application state's access to the configuration store, as replaceable operations. The
// deferred operations commit off the main thread and complete on the main loop. Wherever two
// configurations are taken, the expected one (the edit was made from it) comes first.
struct AppConfigurationEnvironment {
    std::function<AppConfig()> read;
    std::function<bool(const AppConfig&)> save;
    std::function<std::optional<std::string>()> loadAPIKey;
    std::function<void(std::optional<AppLanguage>)> setLanguage;
    std::function<void(const AppConfig&)> applied;
    std::function<ConfigurationUpdateResult(const AppConfig& expected, const AppConfig& updated)> compareAndSave;
    std::function<AIConfigurationSaveResult(const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate&)> saveAI;
    // Loads the configuration from the store again, synchronously.
    std::function<void()> reload;
    std::function<void(const AppConfig& expected, const AppConfig& updated,
                       std::function<void(ConfigurationStoreCommit)> completion)>
        compareAndSaveLater;
    std::function<void(const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate&,
                       std::function<void(AIConfigurationCommit)> completion)>
        saveAILater;
    std::function<void(std::function<void(bool)> completion)> reloadLater;
    // The consent gate the environment owns; none means the state keeps its own.
    std::shared_ptr<RuntimePrivacy> privacy;
    std::function<bool()> hasStartupReadError;
    platform::NotificationCenter* notifications = nullptr;

    // Over ConfigManager::shared(); every optional operation present.
    static AppConfigurationEnvironment live();
    // The same over another manager (a store of its own: tools and tests).
    static AppConfigurationEnvironment over(ConfigManager& manager);
    // Names every member for a look over the running program's hooks.
    void auditHooks(HookAudit& audit) const;
};

} // namespace morvane::app
