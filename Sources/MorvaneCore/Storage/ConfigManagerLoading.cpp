// The load path of the configuration manager: finding the stored configuration, filling in its
// key, bringing it up to the current factory catalog and deciding what a read failure means.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

namespace morvane {
namespace {

constexpr std::string_view logCategory = "Config";
// The chat-completions address of a hosted model's OpenAI-compatible interface that older
// versions pre-filled; it is cleared once so the user chooses a service.
constexpr std::string_view legacyDefaultEndpoint = "https://generativelanguage.googleapis.com/v1beta/openai/chat/completions";
constexpr std::string_view legacyDefaultModel = "gemini-flash-lite-latest";

bool isUnavailableAI(const ActionModel& action) {
    const auto* ai = action.as<ActionModel::AI>();
    return ai && ai->kind != AIActionType::shortcutHelper && ai->kind != AIActionType::customPrompt;
}

std::string upper(std::string_view text) { return UnicodeText::uppercased(text); }

// Whether the database's write-ahead log (or rollback journal) holds anything: then an empty main
// file may still have its pages there.
bool hasJournalContent(const std::filesystem::path& database) {
    for (const char* suffix : {"-wal", "-journal"}) {
        const auto status = platform::Files::lstat(database.string() + suffix);
        if (status && status->size > 0) return true;
    }
    return false;
}

GestureRule shadowingRefreshTemplate() {
    return GestureRule::make(UUID::random(), "强制刷新", "DU", GestureType::mouseStroke("DU"),
                             ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 15, "r"}), true);
}

bool matchesTemplate(const GestureRule& rule, const GestureRule& model) {
    return upper(rule.pattern) == "DU" && rule.name == model.name && rule.gestureType == model.gestureType &&
           rule.action == model.action;
}

// Adds the factory rules and application profiles that a configuration stored before the
// catalog merge version lacks, and drops the factory rule that shadowed the global switcher.
void mergeFactoryCatalog(AppConfig& config) {
    const AppConfig factory = AppConfig::makeFactoryDefault();
    std::unordered_set<std::string> suppressed;
    for (const auto& pattern : config.general.suppressedDefaultPatterns) suppressed.insert(GesturePattern::normalized(pattern));

    const auto global = std::find_if(config.profiles.begin(), config.profiles.end(), [](const AppProfile& p) { return p.isGlobal(); });
    if (global != config.profiles.end()) {
        const auto occupied = GestureRuleResolver::occupiedPatterns(global->rules);
        bool added = false;
        for (const auto& profile : factory.profiles) {
            if (!profile.isGlobal()) continue;
            for (const auto& rule : profile.rules) {
                const std::string key = upper(rule.pattern);
                if (occupied.contains(key) || suppressed.contains(key)) continue;
                auto& rules = global->rules;
                auto position = rules.end();
                if (key == "LRL" || key == "RLR") {
                    const auto anchor = std::find_if(rules.rbegin(), rules.rend(), [](const GestureRule& r) {
                        const std::string normalized = GesturePattern::normalized(r.pattern);
                        return r.gestureType.isMouseStroke() && (normalized == "LR" || normalized == "LRL");
                    });
                    if (anchor != rules.rend()) position = anchor.base();
                }
                rules.insert(position, rule);
                added = true;
            }
        }
        if (added) FenroLog::info(logCategory, "已合并新增预设手势规则到现有配置");
    }

    std::unordered_set<std::string> known;
    for (const auto& profile : config.profiles) known.insert(profile.bundleIdentifier);
    bool addedProfiles = false;
    for (const auto& profile : factory.profiles) {
        if (profile.isGlobal() || known.contains(profile.bundleIdentifier)) continue;
        config.profiles.push_back(profile);
        addedProfiles = true;
    }
    if (addedProfiles) FenroLog::info(logCategory, "已合并新增出厂应用专属预设配置");

    const GestureRule model = shadowingRefreshTemplate();
    for (auto& profile : config.profiles) {
        if (profile.isGlobal()) continue;
        if (std::erase_if(profile.rules, [&](const GestureRule& rule) { return matchesTemplate(rule, model); }) > 0) {
            FenroLog::info(logCategory, fmt::format("已移除遮蔽全局切换窗口手势的出厂规则 DU=强制刷新（{}）", profile.appName));
        }
    }
}

void cleanUpAndMigrate(AppConfig& config, std::int64_t version) {
    for (auto& profile : config.profiles) {
        if (std::erase_if(profile.rules, [](const GestureRule& rule) { return isUnavailableAI(rule.action); }) > 0) {
            FenroLog::info(logCategory, fmt::format("已清理已停用的旧版 AI 手势规则（{}）", profile.appName));
        }
    }
    for (auto* button : {&config.sideButtons.button2Action, &config.sideButtons.button3Action,
                         &config.sideButtons.button4Action, &config.sideButtons.button5Action}) {
        if (*button && !button->value().isAvailable()) *button = ActionModel::none();
    }
    if (version <= 5) {
        for (auto& profile : config.profiles) {
            if (profile.bundleIdentifier != "com.apple.finder") continue;
            if (std::erase_if(profile.rules, AppConfig::isLegacyFinderQuickLookDefault) > 0) {
                FenroLog::info(logCategory, "已移除遮蔽全局最小化手势的出厂规则 文件管理器 D=快速查看/预览，后续下划 D 将保持全局一致最小化窗口");
            }
        }
    }
    const auto& suppressed = config.general.suppressedDefaultPatterns;
    if (version <= 6 && AppConfig::migrateLegacyWindowSwitchShortcut(config.profiles)) {
        FenroLog::info(logCategory, "已升级全局切换窗口手势 DU 至 Fenro 原生 AltTab 窗口切换器");
    }
    if (version <= 7 && AppConfig::migrateAntigravityIDEProfileIfNeeded(config.profiles)) {
        FenroLog::info(logCategory, "已补充独立 Antigravity IDE 预设配置");
    }
    if (version <= 8 && AppConfig::migrateDefaultWindowSwitchStrokeToUpLeft(config.profiles, suppressed)) {
        FenroLog::info(logCategory, "已将全局默认切换窗口手势从 DU 无损升级为单笔 ↖");
    }
    if (version <= 9 && AppConfig::migrateDefaultWindowSwitchDownAndMinimizeUpLeft(config.profiles, suppressed)) {
        FenroLog::info(logCategory, "已将全局默认切换窗口手势调整为向下 D，最小化窗口手势调整为左上 ↖");
    }
    config.defaultCatalogVersion = AppConfig::currentDefaultCatalogVersion;
}

} // namespace

bool ConfigManager::alignAIMasterSwitch(AppConfig& config) {
    const bool on = config.ai.featureSwitchesOn();
    if (config.ai.isEnabled == on) return false;
    config.ai.isEnabled = on;
    return true;
}

bool ConfigManager::defersSecrets() const {
    if (!readsSecretsLater_ || !platform::MainLoop::isMainThread()) return false;
    secretsDue_ = true;
    return true;
}

std::optional<std::string> ConfigManager::readSavedKey(const AIConfig& ai, const std::optional<AICredentialClient>& credentials,
                                                       const std::function<std::optional<std::string>()>& loadAPIKey) {
    std::optional<std::string> key;
    if (const auto& reference = ai.credentialReference) {
        if (!reference->empty() && credentials && credentials->read) key = credentials->read(*reference);
    } else if (ai.isEnabled && !ai.endpoint.empty() && loadAPIKey) {
        // A key the store of older versions may keep is read only for an AI that is on and has a
        // service to talk to: a start without one does not wait for the keyring. The write that
        // turns AI on or sets its connection reads it (see persist).
        key = loadAPIKey();
    }
    if (key && key->empty()) key.reset();
    return key;
}

void ConfigManager::hydrateAPIKey(AppConfig& config) const {
    const auto& ai = config.ai;
    const bool reads = ai.credentialReference ? !ai.credentialReference->empty() && environment_.credentials
                                              : ai.isEnabled && !ai.endpoint.empty();
    const auto key = reads && !defersSecrets() ? readSavedKey(ai, environment_.credentials, environment_.loadAPIKey) : std::nullopt;
    if (ai.credentialReference) config.ai.apiKey = key.value_or("");
    else if (key) config.ai.apiKey = *key;
}

void ConfigManager::hydrateProxyURL(AppConfig& config) const {
    if (!environment_.hydrateProxyURL || config.ai.proxyURL.empty() || defersSecrets()) return;
    config.ai.proxyURL = environment_.hydrateProxyURL(config.ai.proxyURL);
}

bool ConfigManager::migrateLoadedConfiguration(AppConfig& config, bool fromJSON, bool storedKeyFound) const {
    const std::int64_t version = config.defaultCatalogVersion;
    bool mustWrite = false;
    if (!config.ai.legacyDefaultsMigrated) {
        if (config.ai.endpoint == legacyDefaultEndpoint) config.ai.endpoint.clear();
        if (config.ai.modelName == legacyDefaultModel) config.ai.modelName.clear();
        config.ai.legacyDefaultsMigrated = true;
        mustWrite = true;
    } else if (version >= AppConfig::currentDefaultCatalogVersion) {
        mustWrite = fromJSON || storedKeyFound;
    }
    // A configuration whose AI switch disagrees with its feature switches (the factory one did:
    // AI off, the assistants switch on) follows the switches the page shows.
    if (alignAIMasterSwitch(config)) mustWrite = true;
    if (version < AppConfig::factoryCatalogMergeVersion) mergeFactoryCatalog(config);
    if (version < AppConfig::currentDefaultCatalogVersion) {
        cleanUpAndMigrate(config, version);
        mustWrite = true;
    }
    return mustWrite;
}

ConfigurationAttempt ConfigManager::loadAttempt(bool recovering) {
    // A write-back that meets another process's newer commit reads that commit and tries again;
    // the last conflict is reported as the failure of the load.
    constexpr int attempts = 3;
    if (recovering) removeLeftoverCopies();
    for (int attempt = 1;; ++attempt) {
        bool conflict = false;
        ConfigurationAttempt loaded = loadAttemptOnce(recovering, conflict);
        if (!conflict || attempt == attempts) return loaded;
    }
}

ConfigurationAttempt ConfigManager::loadAttemptOnce(bool recovering, bool& conflict) {
    using Error = SQLiteConfigStoreError;
    if (environment_.unwritableReason && environment_.readUnwritable) {
        if (auto why = environment_.unwritableReason(configDirectoryURL_)) return loadFromUnwritableFolder(*why);
    }
    {
        std::scoped_lock lock(recoveryMutex_);
        readOnlyReason_.reset();
    }
    if (auto created = platform::Files::createDirectories(configDirectoryURL_, 0700); !created) {
        return recoverFromLoadFailure(Error::message(created.error().description()), recovering);
    }
    // A database file that is there but empty is damaged, not a first start (which finds no file):
    // SQLite would take it for a new database and the factory configuration would replace the
    // person's, while the backup still holds it. It is told before the read turns it into one.
    const auto before = platform::Files::lstat(databaseURL());
    const bool storeExisted = before.has_value();
    if (recovering && before && before->size == 0 && !hasJournalContent(databaseURL()) && platform::Files::exists(backupURL())) {
        return recoverFromLoadFailure(Error::message(fmt::format("{} is empty", databaseFileName), SQLITE_NOTADB), recovering);
    }
    // Without a backup nothing can come back: the factory configuration is written in a fresh
    // file, and the empty one is kept aside and the person told, not passed off as a first start.
    if (recovering && before && before->size == 0 && !hasJournalContent(databaseURL())) {
        if (const auto keptAs = setEmptyDatabaseAside()) {
            std::scoped_lock lock(recoveryMutex_);
            recovery_ = Recovery{*keptAs, true};
        }
    }
    auto stored = environment_.read(databaseURL());
    if (!stored) return recoverFromLoadFailure(stored.error(), recovering);
    // The same for a database without its configuration row while the backup holds one.
    if (recovering && storeExisted && !*stored && platform::Files::exists(backupURL())) {
        return recoverFromLoadFailure(Error::message(fmt::format("{} holds no configuration", databaseFileName), SQLITE_CORRUPT),
                                      recovering);
    }
    preserveBeforeNextWrite_ = false;

    std::optional<AppConfig> config = std::move(*stored);
    bool fromJSON = false;
    const auto jsonURL = configDirectoryURL_ / legacyJSONFileName;
    if (!config && platform::Files::exists(jsonURL)) {
        auto bytes = platform::Files::read(jsonURL);
        if (!bytes) return recoverFromLoadFailure(Error::message(bytes.error().description()), recovering);
        auto decoded = AppConfig::decodeText(*bytes);
        if (!decoded) return recoverFromLoadFailure(Error::decoding(decoded.error().what()), recovering);
        config = std::move(*decoded);
        fromJSON = true;
    }

    if (!config) {
        if (!recovering) return ConfigurationAttempt::failed("The file couldn’t be opened because there is no such file.");
        AppConfig fallback = AppConfig::makeFactoryDefault();
        // A first start: the wake word is one the installed speech model can hear.
        if (environment_.hasSpeechModel) fallback.voice = VoiceControlSettings::factoryFor(environment_.hasSpeechModel);
        // Today's AI settings have no older defaults to bring up to date: stored as done, so the
        // next start reads the store and writes nothing (no rewrite, no backup copy, no flush to
        // the disk before the trigger's grab).
        fallback.ai.legacyDefaultsMigrated = true;
        hydrateAPIKey(fallback);
        alignAIMasterSwitch(fallback);
        const AIConfig previous = fallback.ai;
        auto persisted = persist(fallback, previous, std::nullopt);
        if (!persisted) {
            conflict = persisted.error().conflict;
            return ConfigurationAttempt::failed(persisted.error().message, std::move(fallback));
        }
        return ConfigurationAttempt::committed(std::move(*persisted));
    }

    bool storedKeyFound = false;
    bool keyStoreEmpty = false;
    if (!config->ai.credentialReference && !config->ai.apiKey.empty()) {
        const auto key = environment_.loadAPIKey ? environment_.loadAPIKey() : std::nullopt;
        storedKeyFound = true;
        keyStoreEmpty = !key || key->empty();
    }
    // An address stored by an older version with its user name and password in it is rewritten
    // without them (they move to the secret store); a stored address gets them back in memory.
    const bool storedProxyCredentials = AIProxyCredentials::carriesCredentials(config->ai.proxyURL);
    hydrateAPIKey(*config);
    if (!storedProxyCredentials) hydrateProxyURL(*config);
    const AppConfig asRead = *config;

    const bool migrated = migrateLoadedConfiguration(*config, fromJSON, storedKeyFound);
    const bool mustWrite = migrated || storedProxyCredentials;
    FenroLog::info(logCategory, fmt::format("配置已加载 source={}", fromJSON ? "json-migrated" : "sqlite"));
    // Once the database holds the configuration, the older file is never read again: a key it
    // still holds (a run killed before it was cleared) goes now.
    if (!fromJSON && recovering) scrubLegacyJSON();
    if (!mustWrite) return ConfigurationAttempt::committed(std::move(*config));

    const std::optional<std::string> migratingKey = keyStoreEmpty ? std::optional(config->ai.apiKey) : std::nullopt;
    replacingClearTextSecrets_ = storedKeyFound || storedProxyCredentials;
    auto persisted = persist(std::move(*config), asRead.ai, migratingKey);
    replacingClearTextSecrets_ = false;
    if (!persisted) {
        conflict = persisted.error().conflict;
        return ConfigurationAttempt::failed(persisted.error().message, asRead);
    }
    if (storedKeyFound || storedProxyCredentials) scrubClearTextKeyCopies();
    return ConfigurationAttempt::committed(std::move(*persisted));
}

ConfigurationAttempt ConfigManager::loadFromUnwritableFolder(const std::string& why) {
    {
        std::scoped_lock lock(recoveryMutex_);
        if (readOnlyReason_ != why) {
            FenroLog::warning(logCategory, "The configuration folder cannot be written (" + why +
                                               "): running from what can be read; changes cannot be saved");
        }
        readOnlyReason_ = why;
    }
    std::optional<AppConfig> config;
    bool fromJSON = false;
    if (platform::Files::exists(databaseURL())) {
        auto stored = environment_.readUnwritable(databaseURL());
        if (!stored) {
            // Nothing can be set aside or rebuilt here: the backup (or the factory configuration)
            // is carried in memory, like after any unreadable store.
            FenroLog::error(logCategory, "failed to load the configuration: " + stored.error().description());
            AppConfig carried = restoreFromBackup().value_or(AppConfig::makeFactoryDefault());
            carried.ai.apiKey.clear();
            carried.ai.credentialReference = std::string();
            carried.ai.hasAcknowledgedDataTransfer = false;
            return ConfigurationAttempt::failed(stored.error().description(), std::move(carried));
        }
        config = std::move(*stored);
    }
    const auto jsonURL = configDirectoryURL_ / legacyJSONFileName;
    if (!config && platform::Files::exists(jsonURL)) {
        if (auto bytes = platform::Files::read(jsonURL)) {
            if (auto decoded = AppConfig::decodeText(*bytes)) {
                config = std::move(*decoded);
                fromJSON = true;
            }
        }
    }
    if (!config) {
        AppConfig fallback = AppConfig::makeFactoryDefault();
        if (environment_.hasSpeechModel) fallback.voice = VoiceControlSettings::factoryFor(environment_.hasSpeechModel);
        hydrateAPIKey(fallback);
        return ConfigurationAttempt::ephemeral(std::move(fallback));
    }
    const bool storedProxyCredentials = AIProxyCredentials::carriesCredentials(config->ai.proxyURL);
    hydrateAPIKey(*config);
    if (!storedProxyCredentials) hydrateProxyURL(*config);
    (void)migrateLoadedConfiguration(*config, fromJSON, false);
    FenroLog::info(logCategory, fmt::format("configuration loaded source={} (read-only)", fromJSON ? "json-migrated" : "sqlite"));
    return ConfigurationAttempt::ephemeral(std::move(*config));
}

ConfigurationAttempt ConfigManager::adoptStoredConfiguration() {
    FenroLog::info(logCategory, "the configuration was changed by another process; reading the stored one again");
    ConfigurationAttempt reloaded = loadAttempt(false);
    if (reloaded.as<ConfigurationAttempt::Committed>()) return reloaded;
    return ConfigurationAttempt::unchanged();
}

ConfigurationAttempt ConfigManager::recoverFromLoadFailure(const SQLiteConfigStoreError& error, bool recovering) {
    const std::string description = error.description();
    FenroLog::error(logCategory, "加载配置失败: " + description);
    // Whatever the database holds that could not be read is copied aside before the next write
    // replaces it (a reload that failed keeps an older configuration in memory, so it counts too).
    preserveBeforeNextWrite_ = platform::Files::exists(databaseURL());
    if (!recovering) return ConfigurationAttempt::failed(description);

    const std::optional<AppConfig> restored = restoreFromBackup();
    AppConfig carried = restored.value_or(AppConfig::makeFactoryDefault());
    // A key binding is never taken over from a backup or a default; consent must be given again.
    carried.ai.apiKey.clear();
    carried.ai.credentialReference = std::string();
    carried.ai.hasAcknowledgedDataTransfer = false;

    // Only a file that SQLite itself reports as damaged is set aside. A busy, locked, unreadable
    // or newer-version database is healthy: it stays where it is, and the copy taken before the
    // next write keeps its content even if this build cannot read it.
    if (restored && error.isCorruption() && preserveBeforeNextWrite_) {
        if (const auto keptAs = quarantineDamagedDatabase(carried)) {
            // The damaged file is kept under its quarantine name, so nothing needs copying aside.
            // The backup is one commit behind it: the user is told, not silently rolled back.
            preserveBeforeNextWrite_ = false;
            FenroLog::warning(logCategory, fmt::format("The configuration database was damaged ({}); the configuration of {} "
                                                       "replaced it and the damaged file was kept as {}",
                                                       description, backupURL().filename().string(), keptAs->filename().string()));
            {
                std::scoped_lock lock(recoveryMutex_);
                recovery_ = Recovery{*keptAs};
            }
            return ConfigurationAttempt::failed(description, std::move(carried));
        }
    }
    return ConfigurationAttempt::failed(description, std::move(carried));
}

} // namespace morvane
