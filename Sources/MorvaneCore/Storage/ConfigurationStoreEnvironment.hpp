#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/AICredentialClient.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStoreError.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace morvane {

namespace platform {
class NotificationCenter;
}

// Everything the configuration manager reaches outside memory: the database and its backup, the
// single-key store of older versions, the AI credential vault and the notification center. Tests
// replace single operations.
struct ConfigurationStoreEnvironment {
    template <typename T>
    using Result = std::expected<T, SQLiteConfigStoreError>;
    using Path = std::filesystem::path;

    std::function<Result<std::optional<AppConfig>>(const Path& database)> read;
    std::function<Result<void>(const AppConfig& config, const Path& database)> write;
    std::function<Result<void>(const Path& source, const Path& destination)> backup;
    std::function<std::optional<std::string>()> loadAPIKey;
    std::function<bool(const std::string& key)> saveAPIKey;
    platform::NotificationCenter* notifications = nullptr;
    std::function<Result<std::optional<AppConfig>>(const Path& backupFile)> restoreBackup; // optional
    std::optional<AICredentialClient> credentials;
    // Why the configuration folder cannot be written (a read-only home), or none when it can; and
    // the read of a database in such a folder, which changes and creates nothing. Optional: without
    // them every folder counts as writable.
    std::function<std::optional<std::string>(const Path& folder)> unwritableReason;
    std::function<Result<std::optional<AppConfig>>(const Path& database)> readUnwritable;
    // The user name and password of the AI proxy address, kept beside the key: `saveProxyCredentials`
    // keeps those of an in-memory address (or drops kept ones when it has none) and says whether
    // the store holds what the address needs; `hydrateProxyURL` puts them back into a stored address.
    std::function<bool(const std::string& proxyURL)> saveProxyCredentials;
    std::function<std::string(const std::string& storedProxyURL)> hydrateProxyURL;
    // Whether a speech model is installed for a locale: a new configuration's wake word is one an
    // installed model can hear (optional; without it the factory voice settings stand).
    std::function<bool(const std::string& locale)> hasSpeechModel;

    // Persistence over a fresh SQLite store per call, the process's notification center, the
    // application secret store and the AI credential vault.
    static ConfigurationStoreEnvironment live();
};

} // namespace morvane
