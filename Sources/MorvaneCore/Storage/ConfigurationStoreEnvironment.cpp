#include "MorvaneCore/Storage/ConfigurationStoreEnvironment.hpp"

#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"

namespace morvane {

ConfigurationStoreEnvironment ConfigurationStoreEnvironment::live() {
    ConfigurationStoreEnvironment environment;
    environment.read = [](const Path& database) { return SQLiteConfigStore(database).load(); };
    environment.write = [](const AppConfig& config, const Path& database) { return SQLiteConfigStore(database).save(config); };
    environment.backup = [](const Path& source, const Path& destination) {
        return SQLiteConfigStore(source).backup(destination);
    };
    environment.loadAPIKey = [] { return APIKeyStore::load(); };
    environment.saveAPIKey = [](const std::string& key) { return APIKeyStore::save(key); };
    environment.notifications = &platform::NotificationCenter::defaultCenter();
    environment.restoreBackup = [](const Path& backupFile) { return SQLiteConfigStore(backupFile).loadReadOnly(); };
    environment.credentials = AICredentialClient::live();
    environment.saveProxyCredentials = [](const std::string& proxyURL) {
        return AIProxyCredentials::save(proxyURL, AppSecretStore::shared());
    };
    environment.hydrateProxyURL = [](const std::string& storedProxyURL) {
        return AIProxyCredentials::hydrated(storedProxyURL, AppSecretStore::shared());
    };
    environment.hasSpeechModel = [](const std::string& locale) { return platform::OnDeviceSpeechRecognizer::hasModel(locale); };
    return environment;
}

} // namespace morvane
