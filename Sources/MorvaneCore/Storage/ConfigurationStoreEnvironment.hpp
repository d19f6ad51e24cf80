#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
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

    // The three operations of the AI credential vault the manager uses.
    struct Credentials {
        std::function<std::optional<std::string>(const std::string& reference)> read;
        std::function<std::optional<std::string>(const std::string& key)> stage;
        std::function<bool(const std::string& reference)> discard;
    };

    std::function<Result<std::optional<AppConfig>>(const Path& database)> read;
    std::function<Result<void>(const AppConfig& config, const Path& database)> write;
    std::function<Result<void>(const Path& source, const Path& destination)> backup;
    std::function<std::optional<std::string>()> loadAPIKey;
    std::function<bool(const std::string& key)> saveAPIKey;
    platform::NotificationCenter* notifications = nullptr;
    std::function<Result<std::optional<AppConfig>>(const Path& backupFile)> restoreBackup; // optional
    std::optional<Credentials> credentials;

    // Persistence over a fresh SQLite store per call, the process's notification center, and the
    // secret stores installed through `installSecretOperations`.
    static ConfigurationStoreEnvironment live();

    // The secret stores' operations the live environment forwards to (the application secret
    // store's single key and the credential vault). Without them no key is found and storing one
    // fails, so a key is never written anywhere else.
    struct SecretOperations {
        std::function<std::optional<std::string>()> loadAPIKey;
        std::function<bool(const std::string& key)> saveAPIKey;
        std::optional<Credentials> credentials;
    };
    static void installSecretOperations(SecretOperations operations);
};

} // namespace morvane
