/*
 * Builds the configuration manager, picks the folder it works in and handles what follows a
 * commit. Loads and edits run as bodies inside the coordinator's commit, and their outcome goes to
 * finishCommit, which logs an error, starts a secret read that a load left due and has the outcome
 * published on the main thread. The secret thread may outlive the manager, so it works on copies,
 * commits through the coordinator it shares and reaches the publisher by a weak pointer.
 * Generation numbers in each outcome let a publication that waited in the queue notice that it has
 * been overtaken.
 */
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/KeychainInteractionScope.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/SecretStoreBackend.hpp"

#include <system_error>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view logCategory = "Config";

} // namespace

// What publication needs of the manager; held weakly by queued publications.
struct ConfigManager::Publisher {
    std::shared_ptr<ConfigurationCommitCoordinator> coordinator;
    platform::NotificationCenter* notifications = nullptr;

    // Generations are compared at delivery, since other commits can land while a publication is
    // queued. If the outcome of generation 4 is delivered when the coordinator is already at 5, no
    // change is posted for 4.
    void publish(const ConfigurationCommitOutcome& outcome, bool notify) const {
        if (!notifications) return;
        if (notify && outcome.published && coordinator->configurationGeneration() == outcome.configurationGeneration) {
            notifications->post(std::string(configChangedNotification), {}, {{"config", coordinator->config()}});
        }
        // Does not depend on `notify`: save() and the constructor's load pass false, yet their
        // failure is still posted. The result generation keeps a failure quiet once a later result
        // has replaced it.
        if (outcome.firstFailure && coordinator->resultGeneration() == outcome.resultGeneration) {
            notifications->post(std::string(configSaveFailedNotification), {}, {{"error", L10n::tr("config.edit.save_failed")}});
        }
    }
};

ConfigManager& ConfigManager::shared() {
    // Allocated and never deleted, so no destructor runs at exit while other threads may still use
    // the manager. The static's initialisation lets one thread build it while others wait.
    static ConfigManager* const instance = new ConfigManager(Options{.readsSecretsLater = true});
    return *instance;
}

void ConfigManager::prepareAtStartup() { (void)shared(); }

// Members are initialised in the order the class declares them: publisher_ reads environment_ and
// coordinator_, so both must stay declared before it.
ConfigManager::ConfigManager(Options options)
    : environment_(options.environment ? std::move(*options.environment) : ConfigurationStoreEnvironment::live()),
      configDirectoryURL_(resolveConfigDirectory(options.directoryOverride)),
      coordinator_(std::make_shared<ConfigurationCommitCoordinator>(AppConfig::makeFactoryDefault())),
      publisher_(std::make_shared<Publisher>(Publisher{coordinator_, environment_.notifications})),
      readsSecretsLater_(options.readsSecretsLater) {
    if (options.loadImmediately) {
        // No change is announced for this first load. Without it the coordinator keeps the factory
        // defaults it was created with, so config() has a value either way.
        finishCommit(coordinator_->commit([this](const AppConfig&) { return loadAttempt(true); }), false);
    }
}

ConfigManager::~ConfigManager() = default;

fs::path ConfigManager::resolveConfigDirectory(const std::optional<fs::path>& directoryOverride) {
    if (directoryOverride) return *directoryOverride;
    const fs::path directory = RuntimeStorage::dataDirectory();
    if (RuntimeStorage::isTestProcess()) return directory;
    const fs::path legacy = platform::SystemInfo::dataHome() / "morvane_legacy";
    // The older folder is copied only while the new one does not exist, so settings already in the
    // new folder are never overwritten. The copy leaves the older folder in place.
    if (!platform::Files::exists(directory) && platform::Files::exists(legacy)) {
        std::error_code error;
        fs::copy(legacy, directory, fs::copy_options::recursive, error);
        if (error) {
            FenroLog::warning(logCategory, "旧配置目录迁移失败: " + error.message() + "，回落读取旧目录 " + legacy.string());
            return legacy;
        }
    }
    return directory;
}

fs::path ConfigManager::databaseURL() const { return configDirectoryURL_ / databaseFileName; }
fs::path ConfigManager::backupURL() const { return configDirectoryURL_ / (std::string(databaseFileName) + ".bak"); }

AppConfig ConfigManager::config() const { return coordinator_->config(); }
std::shared_ptr<const AppConfig> ConfigManager::configSnapshot() const { return coordinator_->snapshot(); }
std::optional<std::string> ConfigManager::lastSaveError() const { return coordinator_->lastError(); }
std::optional<std::string> ConfigManager::readOnlyReason() const {
    std::scoped_lock lock(recoveryMutex_);
    return readOnlyReason_;
}
std::optional<ConfigManager::Recovery> ConfigManager::lastRecovery() const {
    std::scoped_lock lock(recoveryMutex_);
    return recovery_;
}

void ConfigManager::load() {
    finishCommit(coordinator_->commit([this](const AppConfig&) { return loadAttempt(true); }), true);
}

bool ConfigManager::reloadFromStore() {
    return runCommit(
        [this](const AppConfig&) {
            ConfigurationAttempt attempt =
                KeychainInteractionScope::withUserInteraction([this] { return loadAttempt(false); });
            // A failed reload keeps the configuration in memory: only the message is recorded.
            if (const auto* failed = attempt.as<ConfigurationAttempt::Failed>()) {
                // A failed attempt can also carry a configuration, as in conflictFailure; building
                // a new one from the message alone drops it.
                return ConfigurationAttempt::failed(failed->message);
            }
            return attempt;
        },
        true);
}

bool ConfigManager::finishCommit(const ConfigurationCommitOutcome& outcome, bool notify) {
    if (outcome.error) FenroLog::error(logCategory, "保存配置失败: " + *outcome.error);
    // The exchange takes the flag and clears it in one step: if two commits end together, one sees
    // true and starts the thread, the other sees false.
    if (secretsDue_.exchange(false)) readSecretsLater();
    if (platform::MainLoop::isMainThread()) {
        publisher_->publish(outcome, notify);
    } else {
        // The outcome is captured by value because the caller's may be gone when the main loop
        // gets here. If the manager is destroyed first, the lock fails and nothing is posted.
        platform::MainLoop::shared().post([weak = std::weak_ptr<Publisher>(publisher_), outcome, notify] {
            if (auto publisher = weak.lock()) publisher->publish(outcome, notify);
        });
    }
    return outcome.succeeded;
}

void ConfigManager::readSecretsLater() {
    // What the thread needs, copied: it may outlive this manager.
    std::thread([ai = coordinator_->snapshot()->ai, credentials = environment_.credentials, loadAPIKey = environment_.loadAPIKey,
                 hydrateProxyURL = environment_.hydrateProxyURL, coordinator = coordinator_,
                 publisher = std::weak_ptr<Publisher>(publisher_)] {
        // Nothing waits on this thread: a keyring that answers late is waited for, and what it
        // answers is filled in when it comes.
        const platform::SecretStoreWaitsForAnswer waits;
        const auto key = ai.apiKey.empty() ? readSavedKey(ai, credentials, loadAPIKey) : std::nullopt;
        std::optional<std::string> proxyURL;
        // An address that already carries credentials is left alone, and a result equal to the
        // input counts as nothing found.
        if (hydrateProxyURL && !ai.proxyURL.empty() && !AIProxyCredentials::carriesCredentials(ai.proxyURL)) {
            if (auto hydrated = hydrateProxyURL(ai.proxyURL); hydrated != ai.proxyURL) proxyURL = std::move(hydrated);
        }
        if (!key && !proxyURL) return;
        // Filled in only where the live settings still name the key and the address that were
        // read: a change made meanwhile stands.
        const auto outcome = coordinator->commit([&](const AppConfig& live) {
            // Starts from the live configuration, not from the copy taken at the start, so edits
            // made during the wait are kept.
            AppConfig filled = live;
            // If the settings moved from reference A to B while the keyring was slow, the key read
            // for A is dropped; a key entered meanwhile is not overwritten either.
            if (key && live.ai.credentialReference == ai.credentialReference && live.ai.apiKey.empty()) filled.ai.apiKey = *key;
            if (proxyURL && live.ai.proxyURL == ai.proxyURL) filled.ai.proxyURL = *proxyURL;
            if (filled == live) return ConfigurationAttempt::unchanged();
            return ConfigurationAttempt::committed(std::move(filled));
        });
        platform::MainLoop::shared().post([publisher, outcome] {
            if (auto held = publisher.lock()) held->publish(outcome, true);
        });
    }).detach();
}

bool ConfigManager::runCommit(const ConfigurationCommitCoordinator::Body& body, bool notify) {
    return finishCommit(coordinator_->commit(body), notify);
}

bool ConfigManager::runCommit(const ConflictingBody& body, bool notify) {
    bool conflict = false;
    const auto outcome = coordinator_->commit([&](const AppConfig& snapshot) { return body(snapshot, conflict); });
    if (conflict) {
        // What another process stored may have become the live configuration: it is announced.
        finishCommit(outcome, notify);
        // False even if the outcome succeeded: the success may be the adoption of the other
        // process's configuration, while the caller's edit was not stored.
        return false;
    }
    return finishCommit(outcome, notify);
}

} // namespace morvane
