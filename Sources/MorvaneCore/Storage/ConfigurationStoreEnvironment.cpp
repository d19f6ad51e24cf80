#include "MorvaneCore/Storage/ConfigurationStoreEnvironment.hpp"

#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <memory>
#include <mutex>

namespace morvane {
namespace {

using SecretOperations = ConfigurationStoreEnvironment::SecretOperations;

// The process's shared secret stores.
std::shared_ptr<const SecretOperations> sharedSecretStores() {
    SecretOperations operations;
    operations.loadAPIKey = [] { return APIKeyStore::load(); };
    operations.saveAPIKey = [](const std::string& key) { return APIKeyStore::save(key); };
    operations.credentials = AICredentialClient::live();
    operations.proxyCredentials = ConfigurationStoreEnvironment::ProxyCredentials{
        [](const std::string& proxyURL) { return AIProxyCredentials::save(proxyURL, AppSecretStore::shared()); },
        [](const std::string& storedURL) { return AIProxyCredentials::hydrated(storedURL, AppSecretStore::shared()); }};
    return std::make_shared<const SecretOperations>(std::move(operations));
}

std::mutex secretsMutex;

std::shared_ptr<const SecretOperations>& installedSecrets() {
    static std::shared_ptr<const SecretOperations> installed = sharedSecretStores();
    return installed;
}

std::shared_ptr<const SecretOperations> secretOperations() {
    std::scoped_lock guard(secretsMutex);
    return installedSecrets();
}

} // namespace

void ConfigurationStoreEnvironment::installSecretOperations(SecretOperations operations) {
    auto installed = std::make_shared<const SecretOperations>(std::move(operations));
    std::scoped_lock guard(secretsMutex);
    installedSecrets() = std::move(installed);
}

ConfigurationStoreEnvironment ConfigurationStoreEnvironment::live() {
    ConfigurationStoreEnvironment environment;
    environment.read = [](const Path& database) { return SQLiteConfigStore(database).load(); };
    environment.write = [](const AppConfig& config, const Path& database) { return SQLiteConfigStore(database).save(config); };
    environment.backup = [](const Path& source, const Path& destination) {
        return SQLiteConfigStore(source).backup(destination);
    };
    environment.restoreBackup = [](const Path& backupFile) { return SQLiteConfigStore(backupFile).loadReadOnly(); };
    environment.notifications = &platform::NotificationCenter::defaultCenter();
    environment.loadAPIKey = []() -> std::optional<std::string> {
        auto secrets = secretOperations();
        return secrets && secrets->loadAPIKey ? secrets->loadAPIKey() : std::nullopt;
    };
    environment.saveAPIKey = [](const std::string& key) {
        auto secrets = secretOperations();
        return secrets && secrets->saveAPIKey && secrets->saveAPIKey(key);
    };
    if (auto secrets = secretOperations()) {
        environment.credentials = secrets->credentials;
        environment.proxyCredentials = secrets->proxyCredentials;
    }
    return environment;
}

} // namespace morvane
