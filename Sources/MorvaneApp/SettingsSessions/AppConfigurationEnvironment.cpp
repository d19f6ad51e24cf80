#include "MorvaneApp/SettingsSessions/AppConfigurationEnvironment.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/AutostartEntry.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <fmt/format.h>
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SerialQueue.hpp"

namespace morvane::app {
namespace {

// Writes of the settings pages and the application state, one at a time and in order.
platform::SerialQueue& configurationWritesQueue() {
    static auto* queue = new platform::SerialQueue("fenro.config.writes");
    return *queue;
}

template <typename Result>
void completeOnMainLoop(std::function<void(Result)> completion, Result result) {
    if (!completion) return;
    platform::MainLoop::shared().post(
        [completion = std::move(completion), result = std::move(result)]() mutable { completion(std::move(result)); });
}

} // namespace

AppConfigurationEnvironment AppConfigurationEnvironment::live() {
    AppConfigurationEnvironment environment;
    environment.read = [] { return ConfigManager::shared().config(); };
    environment.save = [](const AppConfig& config) { return ConfigManager::shared().updateConfig(config); };
    environment.loadAPIKey = [] { return AppSecretStore::shared().getAIKey(); };
    environment.setLanguage = [](std::optional<AppLanguage> language) {
        LocalizationManager::shared().setLanguage(language.value_or(AppLanguage::system));
    };
    environment.applied = [](const AppConfig&) {};
    environment.setLaunchAtLogin = [](bool enabled) {
        const auto executable = platform::SystemInfo::executablePath();
        const auto result = enabled ? platform::AutostartEntry::enable(executable.value_or(std::filesystem::path()))
                                    : platform::AutostartEntry::disable();
        if (!result) FenroLog::warning("Lifecycle", fmt::format("登录时启动设置失败: {}", result.error()));
    };
    environment.compareAndSave = [](const AppConfig& expected, const AppConfig& updated) {
        return ConfigManager::shared().updateConfig(updated, expected);
    };
    environment.saveAI = [](const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate& credential) {
        return ConfigManager::shared().updateAIConfiguration(updated, expected, credential);
    };
    environment.compareAndSaveLater = [](const AppConfig& expected, const AppConfig& updated,
                                         std::function<void(ConfigurationStoreCommit)> completion) {
        configurationWritesQueue().async([expected, updated, completion = std::move(completion)]() mutable {
            completeOnMainLoop(std::move(completion), ConfigManager::shared().commitConfiguration(updated, expected));
        });
    };
    environment.saveAILater = [](const AIConfig& expected, const AIConfig& updated, const AICredentialUpdate& credential,
                                 std::function<void(AIConfigurationCommit)> completion) {
        configurationWritesQueue().async([expected, updated, credential, completion = std::move(completion)]() mutable {
            completeOnMainLoop(std::move(completion),
                               ConfigManager::shared().commitAIConfiguration(updated, expected, credential));
        });
    };
    environment.reloadLater = [](std::function<void(bool)> completion) {
        configurationWritesQueue().async([completion = std::move(completion)]() mutable {
            completeOnMainLoop(std::move(completion), ConfigManager::shared().reloadFromStore());
        });
    };
    // The manager's own gate, never released (the manager lives to the end of the process).
    environment.privacy = std::shared_ptr<RuntimePrivacy>(&ConfigManager::shared().privacy(), [](RuntimePrivacy*) {});
    environment.hasStartupReadError = [] { return ConfigManager::shared().lastSaveError().has_value(); };
    environment.notifications = &platform::NotificationCenter::defaultCenter();
    return environment;
}

} // namespace morvane::app
