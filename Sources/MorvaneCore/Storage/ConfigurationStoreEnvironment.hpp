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

    // The three operations of the AI credential vault the manager uses.
    using Credentials = AICredentialClient;

    // The user name and password of the AI proxy address, kept in the secret store so that the
    // stored address never carries them. Without these operations an address that carries them
    // cannot be saved, and stored addresses are used as read.
    struct ProxyCredentials {
        // True when the secret store holds what the in-memory address needs.
        std::function<bool(const std::string& proxyURL)> save;
        // The in-memory address of a stored one.
        std::function<std::string(const std::string& storedURL)> hydrate;
    };

    std::function<Result<std::optional<AppConfig>>(const Path& database)> read;
    std::function<Result<void>(const AppConfig& config, const Path& database)> write;
    std::function<Result<void>(const Path& source, const Path& destination)> backup;
    std::function<std::optional<std::string>()> loadAPIKey;
    std::function<bool(const std::string& key)> saveAPIKey;
    platform::NotificationCenter* notifications = nullptr;
    std::function<Result<std::optional<AppConfig>>(const Path& backupFile)> restoreBackup; // optional
    std::optional<Credentials> credentials;
    std::optional<ProxyCredentials> proxyCredentials;

    // Persistence over a fresh SQLite store per call, the process's notification center, and the
    // secret stores installed through `installSecretOperations`.
    static ConfigurationStoreEnvironment live();

    // The secret stores' operations the live environment forwards to (the application secret
    // store's single key and proxy credentials, and the credential vault); by default the
    // process's shared stores. Without them no key is found and storing one fails, so a key is
    // never written anywhere else.
    struct SecretOperations {
        std::function<std::optional<std::string>()> loadAPIKey;
        std::function<bool(const std::string& key)> saveAPIKey;
        std::optional<Credentials> credentials;
        std::optional<ProxyCredentials> proxyCredentials;
    };
    static void installSecretOperations(SecretOperations operations);
};

} // namespace morvane
