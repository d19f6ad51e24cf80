#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Recognition/StrokeRuleVocabulary.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"
#include "MorvaneCore/Storage/AICredentialUpdate.hpp"
#include "MorvaneCore/Storage/ConfigurationAttempt.hpp"
#include "MorvaneCore/Storage/ConfigurationCommitCoordinator.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreCommit.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreEnvironment.hpp"

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The engine's single owner of the live configuration: loads it (database, older JSON file or
// factory defaults), recovers a damaged database from its backup, persists every change as one
// commit and publishes each new value on the main thread.
class ConfigManager final {
public:
    static constexpr std::string_view configChangedNotification = "MorvaneConfigChanged";
    static constexpr std::string_view configSaveFailedNotification = "MorvaneConfigSaveFailedNotification";
    static constexpr std::string_view databaseFileName = "settings.sqlite3";
    static constexpr std::string_view legacyJSONFileName = "config.json";
    // How many ".corrupt.*" and how many ".unreadable.*" copies of the database are kept.
    static constexpr std::size_t quarantinedCopiesKept = 3;

    struct Options {
        std::optional<std::filesystem::path> directoryOverride;
        bool loadImmediately = true;
        std::optional<ConfigurationStoreEnvironment> environment;
        // A load made on the main thread reads no secret: the saved key and the proxy's user name
        // and password are read afterwards on a thread of their own and filled into the live
        // configuration when they come (a keyring that does not answer must not hold the start).
        // Until then the AI settings hold no key, as when it could not be read; a request reads
        // it itself.
        bool readsSecretsLater = false;
    };

    static ConfigManager& shared();
    // Builds the shared manager and runs its first load on the calling thread; start-up calls it
    // on the main thread so that no later first access (the event tap's) pays for the disk.
    static void prepareAtStartup();

    explicit ConfigManager(Options options);
    ~ConfigManager();
    ConfigManager(const ConfigManager&) = delete;
    ConfigManager& operator=(const ConfigManager&) = delete;

    AppConfig config() const;
    // The held configuration without a copy; it never changes once published.
    std::shared_ptr<const AppConfig> configSnapshot() const;
    RuntimePrivacy& privacy() { return coordinator_->privacy(); }
    std::optional<std::string> lastSaveError() const;
    // A start that found the database damaged (empty, cut short, not a database, or holding no
    // configuration) and put the backup's configuration in its place: where the damaged file was
    // kept. None when no load of this manager recovered.
    //
    // Or a start that found the database empty with no backup beside it: nothing could be put
    // back, so the factory configuration took its place, and the empty file was kept aside for the
    // person (`emptyWithoutBackup`).
    struct Recovery {
        std::filesystem::path keptAs;
        bool emptyWithoutBackup = false;
    };
    std::optional<Recovery> lastRecovery() const;
    // Why the configuration folder cannot be written (a read-only home): the last load ran from
    // what could be read and every save is refused with this reason. None when it can be written.
    std::optional<std::string> readOnlyReason() const;
    const std::filesystem::path& configDirectoryURL() const { return configDirectoryURL_; }
    std::filesystem::path databaseURL() const;
    std::filesystem::path backupURL() const;

    void load();
    bool reloadFromStore();

    // Queries on one copy of the configuration.
    std::optional<GestureRule> findRule(std::string_view pattern, std::optional<std::string_view> activeBundleId) const;
    std::vector<GestureRule> activeRules(std::optional<std::string_view> activeBundleId) const;
    std::vector<GestureRule> activeTrackpadRules(std::optional<std::string_view> activeBundleId) const;
    // `activeRules` with their patterns normalised, for resolving finished strokes: built once
    // per configuration and application, then shared; a repeated call allocates nothing.
    std::shared_ptr<const StrokeRuleVocabulary> activeStrokeRules(std::optional<std::string_view> activeBundleId) const;
    // The same for a configuration snapshot the caller already holds (the event tap's, taken at a
    // press), so the rules always belong to that snapshot even when a commit lands meanwhile.
    std::shared_ptr<const StrokeRuleVocabulary> activeStrokeRules(const std::shared_ptr<const AppConfig>& snapshot,
                                                                  std::optional<std::string_view> activeBundleId) const;
    bool isBundleIgnored(std::optional<std::string_view> bundleId, std::optional<std::string_view> processName = std::nullopt,
                         std::optional<std::string_view> executableName = std::nullopt) const;
    bool isFeatureIgnored(AppExclusionFeature feature, std::optional<std::string_view> bundleId,
                          std::optional<std::string_view> processName = std::nullopt,
                          std::optional<std::string_view> executableName = std::nullopt) const;

    // Commits.
    bool updateConfig(const AppConfig& config);
    ConfigurationStoreCommit commitConfiguration(const AppConfig& config, const AppConfig& ifUnchanged);
    ConfigurationUpdateResult updateConfig(const AppConfig& config, const AppConfig& ifUnchanged);
    AIConfigurationCommit commitAIConfiguration(const AIConfig& ai, const AIConfig& ifUnchanged, const AICredentialUpdate& credential);
    AIConfigurationSaveResult updateAIConfiguration(const AIConfig& ai, const AIConfig& ifUnchanged,
                                                    const AICredentialUpdate& credential);
    bool restoreDefaults();
    bool save();
    bool applyEphemeralConfigForTooling(const AppConfig& config);
    bool addIgnoredBundle(std::string_view bundleIdentifier);
    bool removeIgnoredBundle(std::string_view bundleIdentifier);
    std::ptrdiff_t upsertAppProfile(std::string_view bundleIdentifier, std::string_view appName);
    bool removeAppProfile(std::ptrdiff_t index);
    bool removeAppProfile(const UUID& id);

    // Transfer. The imports replace the configuration with an exported one, or add the rules of
    // the older program's rule file to the global profile (giving how many were added); the
    // exports give the portable copy, plain or as the versioned bundle.
    std::expected<void, ConfigTransferError> importConfigJSON(std::string_view data);
    std::expected<void, ConfigTransferError> importFenroConfig(std::string_view data);
    std::expected<std::size_t, ConfigTransferError> importLegacyMorvane(std::string_view data);
    std::expected<std::string, ConfigurationCodingError> exportConfigJSON() const;
    std::expected<std::string, ConfigurationCodingError> exportFenroConfig() const;

    struct PersistFailure {
        std::string message;
        // The key (or the proxy's user name and password) could not be put into the secret store.
        bool credentialUnavailable = false;
        // Another process changed the stored configuration since this one last read or wrote it;
        // nothing was written.
        bool conflict = false;
        // A cause that passes by itself (a lock another program holds, a full disk).
        ConfigurationStoreRefusal cause = ConfigurationStoreRefusal::other;
    };
    // Stores the configuration (AI key and proxy credentials out of the stored copy, kept in the
    // secret stores); gives it as now held. Runs inside a commit body.
    std::expected<AppConfig, PersistFailure> persist(AppConfig config, const std::optional<AIConfig>& previousAI,
                                                  const std::optional<std::string>& migratingKey);
    // What a commit body reports for a persisted configuration: committed, or failed with its text.
    static ConfigurationAttempt attemptFrom(std::expected<AppConfig, PersistFailure> persisted);
    // The same, except that a conflict with another process's commit sets `conflict` and is no
    // failure: the stored configuration is read again and becomes the live one (see
    // `adoptStoredConfiguration`), so that the caller's edit, made again from it, goes through.
    ConfigurationAttempt attemptFrom(std::expected<AppConfig, PersistFailure> persisted, bool& conflict);
    // A commit given up because another process kept committing: failed with its reason, what was
    // read in from that process staying live.
    static ConfigurationAttempt conflictFailure(ConfigurationAttempt adopted);
    // `attemptFrom` for a write that is not made again after a conflict.
    ConfigurationAttempt attemptOrConflictFailure(std::expected<AppConfig, PersistFailure> persisted, bool& conflict);

private:
    struct Publisher;

    static std::filesystem::path resolveConfigDirectory(const std::optional<std::filesystem::path>& directoryOverride);

    ConfigurationAttempt loadAttempt(bool recovering);
    ConfigurationAttempt loadAttemptOnce(bool recovering, bool& conflict);
    ConfigurationAttempt recoverFromLoadFailure(const SQLiteConfigStoreError& error, bool recovering);
    // The load from a folder that cannot be written: what can be read becomes live, nothing is
    // written (migrations stay in memory).
    ConfigurationAttempt loadFromUnwritableFolder(const std::string& why);
    // The saved key the settings name, from the keyring or the store of older versions; none when
    // nothing was read. Any thread: the load's and the one that reads the secrets later.
    static std::optional<std::string> readSavedKey(const AIConfig& ai, const std::optional<AICredentialClient>& credentials,
                                                   const std::function<std::optional<std::string>()>& loadAPIKey);
    void hydrateAPIKey(AppConfig& config) const;
    // The proxy address with its user name and password put back (see hydrateAPIKey for when).
    void hydrateProxyURL(AppConfig& config) const;
    // Whether this load leaves the secrets to `readSecretsLater`; it notes that one is due.
    bool defersSecrets() const;
    // Reads the secrets the last load left unread, on a thread of its own, and fills them into the
    // live configuration where it still names the same key and address.
    void readSecretsLater();
    // Sets `ai.isEnabled` to what the feature switches make it; true when it changed.
    static bool alignAIMasterSwitch(AppConfig& config);
    bool migrateLoadedConfiguration(AppConfig& config, bool fromJSON, bool storedKeyFound) const;
    // True when the backup file now holds the database as it is (or there was nothing to copy).
    bool backupDatabase();
    // At start: the temporary backup snapshots of earlier runs go, and the oldest quarantined
    // copies beyond the newest few of each kind.
    void removeLeftoverCopies();
    void pruneQuarantinedCopies(std::string_view kind);
    std::optional<AppConfig> restoreFromBackup();
    // Where the damaged files went when a clean database replaced them.
    std::optional<std::filesystem::path> quarantineDamagedDatabase(const AppConfig& rebuildingWith);
    std::expected<void, std::string> preserveUnreadableDatabase();
    // Moves an empty database file aside (no backup could stand in for it); where it went.
    std::optional<std::filesystem::path> setEmptyDatabaseAside();
    void scrubClearTextKeyCopies();
    // Clears the key and the proxy's password from the older versions' "config.json".
    void scrubLegacyJSON();

    using ConflictingBody = std::function<ConfigurationAttempt(const AppConfig& snapshot, bool& conflict)>;

    bool finishCommit(const ConfigurationCommitOutcome& outcome, bool notify);
    bool runCommit(const ConfigurationCommitCoordinator::Body& body, bool notify);
    // A commit whose body may meet a conflict: false when it did (what was read again meanwhile is
    // still announced).
    bool runCommit(const ConflictingBody& body, bool notify);
    // Applies `change` to the snapshot and stores the result; after a conflict with another
    // process, the change is applied once more to the configuration that process stored.
    ConfigurationAttempt applyChangeAttempt(const AppConfig& snapshot, const std::function<void(AppConfig&)>& change, bool& conflict);
    // Another process committed since this one last read or wrote the database: what it stored is
    // read again (migrations and key included) and becomes the live configuration; unchanged when it
    // cannot be read. Runs inside a commit body.
    ConfigurationAttempt adoptStoredConfiguration();

    ConfigurationStoreEnvironment environment_;
    std::filesystem::path configDirectoryURL_;
    std::shared_ptr<ConfigurationCommitCoordinator> coordinator_;
    std::shared_ptr<Publisher> publisher_;
    // Set when a load could not read the stored database: before the next write replaces it, a
    // copy is set aside so that a configuration this build cannot read is never lost. Read and
    // written only by commit bodies, that is under the coordinator's writer lock.
    bool preserveBeforeNextWrite_ = false;
    // Set while a load rewrites a stored row that holds a key or proxy password in clear text:
    // that row is not backed up, and the backup taken from it earlier goes before the write, so
    // that no kill between the steps leaves a copy of the secret behind. Commit bodies only.
    bool replacingClearTextSecrets_ = false;
    const bool readsSecretsLater_ = false;
    // Set by a load that left the secrets unread; taken by the commit's end, which reads them.
    mutable std::atomic<bool> secretsDue_ = false;

    // The vocabularies handed out by activeStrokeRules, for the configuration they were built from.
    struct StrokeRulesCache {
        std::shared_ptr<const AppConfig> config;
        std::map<std::string, std::shared_ptr<const StrokeRuleVocabulary>, std::less<>> byBundle;
        std::shared_ptr<const StrokeRuleVocabulary> withoutBundle;
    };
    mutable std::mutex recoveryMutex_;
    std::optional<Recovery> recovery_;          // guarded by recoveryMutex_
    std::optional<std::string> readOnlyReason_; // guarded by recoveryMutex_

    mutable std::mutex strokeRulesMutex_;
    mutable StrokeRulesCache strokeRules_; // guarded by strokeRulesMutex_
};

} // namespace morvane
