/*
 * Binds the environment's operations to the real database, secret stores, notification center and
 * speech recognizer. The database operations each build a store from the path they are given, so
 * the lambdas capture nothing and share no store object between calls.
 */
#include "MorvaneCore/Storage/ConfigurationStoreEnvironment.hpp"

#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/AppSecretStore.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Speech/OnDeviceSpeechRecognizer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    // Gives a reason only when the folder refuses writing. If /home/u/.config/app is missing and
    // /home/u/.config exists, the latter is tested, and a refusal reads "/home/u/.config:
    // Permission denied".
    environment.unwritableReason = [](const Path& folder) -> std::optional<std::string> {
        // The folder, or the nearest folder above it that exists (where it would be made).
        Path existing = folder;
        std::error_code error;
        // The error_code overload reports a failed lookup as not existing instead of throwing, so
        // the climb goes on. It ends at the root, which is its own parent, or at an empty path
        // once a relative one is used up.
        while (!existing.empty() && !std::filesystem::exists(existing, error) && existing != existing.parent_path()) {
            existing = existing.parent_path();
        }
        // Creating an entry in a folder needs search permission as well as write permission, hence
        // both bits.
        if (existing.empty() || ::access(existing.c_str(), W_OK | X_OK) == 0) return std::nullopt;
        // Copied at once, because later library calls may overwrite errno before the message is
        // built.
        const int why = errno;
        // Only a folder that refuses writing; a missing or odd path is the ordinary load's to report.
        if (why != EROFS && why != EACCES && why != EPERM) return std::nullopt;
        return existing.string() + ": " + std::strerror(why);
    };
    environment.readUnwritable = [](const Path& database) { return SQLiteConfigStore(database).loadFromUnwritableFolder(); };
    environment.saveProxyCredentials = [](const std::string& proxyURL) {
        return AIProxyCredentials::save(proxyURL, AppSecretStore::shared());
    };
    // Has to use the same secret store as saveProxyCredentials above, or the kept user name and
    // password would not be found.
    environment.hydrateProxyURL = [](const std::string& storedProxyURL) {
        return AIProxyCredentials::hydrated(storedProxyURL, AppSecretStore::shared());
    };
    environment.hasSpeechModel = [](const std::string& locale) { return platform::OnDeviceSpeechRecognizer::hasModel(locale); };
    return environment;
}

} // namespace morvane
