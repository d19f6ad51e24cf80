// The write path of the configuration manager: persisting with the key kept out of the stored
// copy, the backup taken before each write, and the quarantine of a damaged database.
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/AICredentialError.hpp"
#include "MorvaneCore/Storage/AIProxyCredentials.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/SecretStoreBackend.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view logCategory = "Config";
// The empty entry stands for the main file and must stay first: pruneQuarantinedCopies starts at
// begin() + 1 to look at companions only, and quarantineDamagedDatabase moves the main file before
// the others.
constexpr std::array<std::string_view, 4> databaseSuffixes{"", "-wal", "-shm", "-journal"};

fs::path withSuffix(const fs::path& path, std::string_view suffix) { return fs::path(path.string() + std::string(suffix)); }

// Whole milliseconds of the wall clock as plain digits: 12.3456 seconds becomes "12345".
// pruneQuarantinedCopies parses these digits back out of file names to order the copies by age.
std::string millisecondsNow() {
    return std::to_string(static_cast<std::int64_t>(std::floor(platform::clock().wall() * 1000)));
}

// A fresh name beside `database` with the given extension and a millisecond stamp.
fs::path stampedName(const fs::path& database, std::string_view extension) {
    fs::path candidate = withSuffix(database, "." + std::string(extension) + "." + millisecondsNow());
    if (platform::Files::exists(candidate)) {
        // Two copies of one kind made within the same millisecond would share a name, so the later
        // one gets the first eight characters of a random UUID as well.
        candidate = withSuffix(candidate, "." + UUID::random().uuidString().substr(0, 8));
    }
    return candidate;
}

// The second field is true only here: it tells a secret store that refused apart from the plain
// failures that failure() builds.
ConfigManager::PersistFailure credentialUnavailable() {
    return {localizedDescription(AICredentialError::unavailable), true};
}
ConfigManager::PersistFailure failure(std::string message) { return {std::move(message), false}; }

} // namespace

// Saves in an order that can be abandoned: the new key is staged first, then the proxy
// credentials, the copies of the old database and the write follow, and the old key is discarded
// last. The returned configuration still has its key in memory; only the stored copy goes without
// it.
std::expected<AppConfig, ConfigManager::PersistFailure> ConfigManager::persist(AppConfig config, const std::optional<AIConfig>& previousAI,
                                                             const std::optional<std::string>& migratingKey) {
    // A folder that cannot be written refuses every save with its reason, before anything is tried.
    if (auto why = readOnlyReason()) return std::unexpected(failure(L10n::tr("config.save.read_only", *why)));
    if (auto created = platform::Files::createDirectories(configDirectoryURL_, 0700); !created) {
        return std::unexpected(failure(created.error().description()));
    }
    // A save made off the main thread is shown as under way meanwhile: a keyring that answers late
    // is waited for rather than taken for one that refuses the key.
    const platform::SecretStoreWaitsForAnswer waits;
    // The load path passes the AI settings as it read them, so its migrations are compared with
    // the stored state; without them the coordinator's current configuration is the baseline.
    const AIConfig previous = previousAI ? *previousAI : coordinator_->config().ai;
    AIConfig& ai = config.ai;
    // Any difference here counts as talking to another service: it withdraws the consent below,
    // and a key that has no reference yet gets one.
    const bool connectionChanged = ai.wireProtocol != previous.wireProtocol || ai.endpoint != previous.endpoint ||
                                   ai.proxyURL != previous.proxyURL || ai.isProxyEnabled != previous.isProxyEnabled;

    const std::optional<std::string> keyToStore = keyToStage(previous, ai.apiKey, migratingKey);

    std::optional<std::string> staged;
    // The key of the older store, read now rather than at the start: the same key as before.
    bool readLaterThanStart = false;
    // Puts a key into the credential store and points the configuration at it. An empty key stores
    // nothing and sets an empty reference, which differs from no reference at all: hydrateAPIKey
    // takes an empty one as "no key", while a missing one lets it ask the older store.
    const auto stage = [&](const std::string& key) -> bool {
        if (key.empty()) {
            ai.credentialReference = std::string();
            return true;
        }
        auto reference = environment_.credentials ? environment_.credentials->stage(key) : std::nullopt;
        if (!reference) return false;
        ai.credentialReference = *reference;
        staged = std::move(reference);
        return true;
    };
    if (keyToStore) {
        ai.apiKey = *keyToStore;
        if (!stage(*keyToStore)) return std::unexpected(credentialUnavailable());
    } else {
        // With no new key to store, key and reference both come from the previous settings,
        // whatever the incoming configuration held, so the two cannot drift apart.
        ai.apiKey = previous.apiKey;
        ai.credentialReference = previous.credentialReference;
        if (!previous.credentialReference) {
            // Only a configuration without a reference can still depend on the older store. It is
            // asked when AI is on with an endpoint, or when the connection changes and the key has
            // to be bound to it.
            if (ai.apiKey.empty() && ((ai.isEnabled && !ai.endpoint.empty()) || connectionChanged)) {
                ai.apiKey = environment_.loadAPIKey ? environment_.loadAPIKey().value_or("") : "";
                readLaterThanStart = previous.apiKey.empty();
            }
            if (connectionChanged && !stage(ai.apiKey)) return std::unexpected(credentialUnavailable());
        }
    }
    // Consent belongs to one connection and one key. Switching the proxy on clears it; a key that
    // goes from "" to "abc" only because the older store was read late does not, since the person
    // changed nothing.
    if (connectionChanged || (ai.apiKey != previous.apiKey && !readLaterThanStart) || ai.credentialReference != previous.credentialReference) {
        ai.hasAcknowledgedDataTransfer = false;
    }

    // Each failure return after a successful stage has to call this, or a key that no stored
    // configuration refers to would remain in the credential store.
    const auto discardStaged = [&] {
        if (staged && environment_.credentials) environment_.credentials->discard(*staged);
    };
    // The proxy's user name and password go where the key goes; the stored address is without them.
    const bool proxyNeedsStore = ai.proxyURL != previous.proxyURL || AIProxyCredentials::carriesCredentials(ai.proxyURL);
    // The callback also runs for a changed address without a user name or password, but its
    // refusal stops the save only when there are credentials that would otherwise be lost from the
    // stored form.
    if (proxyNeedsStore && environment_.saveProxyCredentials && !environment_.saveProxyCredentials(ai.proxyURL) &&
        AIProxyCredentials::carriesCredentials(ai.proxyURL)) {
        discardStaged();
        return std::unexpected(credentialUnavailable());
    }
    // This comes before the backup and the write because the write replaces what could not be
    // read. If the copy fails, the save is refused and the flag stays set, so the next save tries
    // again.
    if (preserveBeforeNextWrite_) {
        if (auto preserved = preserveUnreadableDatabase(); !preserved) {
            discardStaged();
            return std::unexpected(failure(preserved.error()));
        }
        preserveBeforeNextWrite_ = false;
    }
    if (replacingClearTextSecrets_) {
        // Every copy of the row being replaced holds the secret: none is kept, none is taken.
        {
            std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL()));
            SQLiteConfigStore::removeStaleBackupSnapshots(configDirectoryURL_);
        }
        SQLiteConfigStore::removeDatabaseFiles(backupURL());
    } else {
        // The result is ignored on purpose: a backup that fails is no reason to refuse the save.
        backupDatabase();
    }
    // Key and proxy credentials are removed from this copy only; `config` keeps them and is what
    // the caller gets back.
    AppConfig stored = config;
    stored.ai.apiKey.clear();
    stored.ai.proxyURL = AIProxyCredentials::storedForm(ai.proxyURL);
    if (auto written = environment_.write(stored, databaseURL()); !written) {
        discardStaged();
        // The third field marks the conflict, which loadAttempt answers by reading the newer
        // commit and trying again.
        if (written.error().kind == SQLiteConfigStoreError::Kind::conflict) {
            return std::unexpected(PersistFailure{L10n::tr("config.edit.conflict"), false, true});
        }
        auto refused = failure(written.error().description());
        // Only these two causes are logged here; other write errors go back to the caller with
        // their message alone.
        if (written.error().isBusy()) refused.cause = ConfigurationStoreRefusal::heldByAnotherProgram;
        if (written.error().isDiskFull()) refused.cause = ConfigurationStoreRefusal::diskFull;
        if (refused.cause != ConfigurationStoreRefusal::other) {
            FenroLog::warning(logCategory, "configuration not saved: " + refused.message);
        }
        return std::unexpected(std::move(refused));
    }
    const auto& oldReference = previous.credentialReference;
    // The old key may go only now that the new row is written: discarded earlier, a failed write
    // would leave the stored row pointing at a key that no longer exists. A failure here is just
    // logged, because the new binding already stands.
    if (oldReference && !oldReference->empty() && oldReference != ai.credentialReference) {
        if (!environment_.credentials || !environment_.credentials->discard(*oldReference)) {
            FenroLog::warning(logCategory, "旧凭据版本清理失败；当前配置绑定已提交");
        }
    }
    FenroLog::debug(logCategory, "配置已保存到 SQLite");
    return config;
}

// A missing or zero-byte database counts as success and leaves an existing backup as it was. False
// means no new backup was taken, on which scrubClearTextKeyCopies deletes the old one.
bool ConfigManager::backupDatabase() {
    const auto status = platform::Files::lstat(databaseURL());
    if (!status || status->size == 0) return true;
    auto done = environment_.backup(databaseURL(), backupURL());
    if (done) return true;
    const std::string description = done.error().description();
    // These texts are matched within the error description and mean there was no configuration to
    // copy, so they return false without a warning. Rewording them where they are produced would
    // bring the warning back.
    for (std::string_view expected : {"no such table", "notFound", "Backup snapshot contains no valid configuration"}) {
        if (description.find(expected) != std::string::npos) return false;
    }
    FenroLog::warning(logCategory, "配置备份失败（不影响保存）: " + description);
    return false;
}

// Called at the start of a recovering load, before its first read. The kinds below are the
// extensions that the three methods setting files aside pass to stampedName; a new kind needs its
// own call here.
void ConfigManager::removeLeftoverCopies() {
    {
        // No store of this process takes a backup meanwhile; those of other processes hold a lock
        // on their snapshot, which keeps it.
        std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL()));
        SQLiteConfigStore::removeStaleBackupSnapshots(configDirectoryURL_);
    }
    pruneQuarantinedCopies("corrupt");
    pruneQuarantinedCopies("unreadable");
    pruneQuarantinedCopies("empty");
}

// Keeps the newest quarantinedCopiesKept copies of one kind and deletes the rest; each kind is
// counted separately.
void ConfigManager::pruneQuarantinedCopies(std::string_view kind) {
    // "settings.sqlite3.<kind>.<milliseconds>[.<8 characters>]", each with its companions.
    const std::string prefix = std::string(databaseFileName) + "." + std::string(kind) + ".";
    struct Copy {
        std::int64_t stamp;
        std::string name;
    };
    std::vector<Copy> copies;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and nothing is deleted.
    for (const auto& entry : fs::directory_iterator(configDirectoryURL_, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        // Companions are skipped so that one copy is counted once. The empty suffix has to be left
        // out of the test, because every name ends with it and all copies would be skipped.
        const bool companion = std::any_of(databaseSuffixes.begin() + 1, databaseSuffixes.end(),
                                           [&](std::string_view suffix) { return name.ends_with(suffix); });
        if (companion) continue;
        // For "1700000000000.AB12CD34" the digits are "1700000000000"; without a second dot find
        // returns npos and the whole rest is taken.
        const std::string rest = name.substr(prefix.size());
        const std::string digits = rest.substr(0, rest.find('.'));
        // A name whose stamp is not purely digits is neither counted nor deleted, and std::stoll
        // is not handed text it cannot parse.
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        copies.push_back({std::stoll(digits), name});
    }
    if (copies.size() <= quarantinedCopiesKept) return;
    // Newest first; equal stamps fall back to the name, so the order does not depend on how the
    // folder is listed.
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.name > b.name;
    });
    for (std::size_t i = quarantinedCopiesKept; i < copies.size(); ++i) {
        SQLiteConfigStore::removeDatabaseFiles(configDirectoryURL_ / copies[i].name);
    }
    FenroLog::info(logCategory, fmt::format("deleted {1} older copies of {0}", kind, copies.size() - quarantinedCopiesKept));
}

// Gives nothing when the backup is absent, cannot be read or holds no configuration; the callers
// then carry the factory configuration instead.
std::optional<AppConfig> ConfigManager::restoreFromBackup() {
    if (!platform::Files::exists(backupURL())) return std::nullopt;
    auto read = environment_.restoreBackup ? environment_.restoreBackup(backupURL()) : environment_.read(backupURL());
    if (!read) {
        FenroLog::error(logCategory, "从备份恢复失败: " + read.error().description());
        return std::nullopt;
    }
    return *read;
}

// Builds the replacement under a temporary name first, then moves the damaged files away and
// renames the replacement into place. Returns the quarantine path, or nothing after a failure,
// when the moves made so far are undone.
std::optional<fs::path> ConfigManager::quarantineDamagedDatabase(const AppConfig& rebuildingWith) {
    const fs::path database = databaseURL();
    const fs::path quarantine = stampedName(database, "corrupt");
    const fs::path recovery = configDirectoryURL_ / (".recovered-" + UUID::random().uuidString() + ".sqlite3");

    std::vector<std::pair<fs::path, fs::path>> moved;
    std::string failure;
    // If the replacement cannot be written, nothing has been moved yet and the damaged database
    // stays where it is.
    if (auto written = environment_.write(rebuildingWith, recovery); !written) {
        failure = written.error().description();
    } else {
        // The learning stores keep connections of their own to the file: they let go first.
        DatabaseConnectionRegistry::releaseConnections(database);
        // No store of this process may open the file while it and its companions change places.
        std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(database));
        for (std::string_view suffix : databaseSuffixes) {
            const fs::path from = withSuffix(database, suffix);
            // Only companions may be missing. The main file is not checked, so its absence makes
            // the rename fail and ends the attempt.
            if (!suffix.empty() && !platform::Files::exists(from)) continue;
            // The suffix goes after the quarantine name, as in
            // "settings.sqlite3.corrupt.12345-wal", so SQLite still finds the log that belongs to
            // the moved file.
            const fs::path to = withSuffix(quarantine, suffix);
            if (auto renamed = platform::Files::rename(from, to); !renamed) {
                failure = renamed.error().description();
                break;
            }
            moved.emplace_back(from, to);
        }
        // The replacement goes in only once all the old files are gone: SQLite would take a "-wal"
        // left behind for the new database's own log.
        if (failure.empty()) {
            if (auto installed = platform::Files::rename(recovery, database); !installed) failure = installed.error().description();
        }
        if (!failure.empty()) {
            // Each pair is (original, quarantined), hence the rename from second to first, in
            // reverse order so that the main file returns last. A file that cannot be moved back
            // is logged and stays under its quarantine name.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                if (auto back = platform::Files::rename(it->second, it->first); !back) {
                    FenroLog::error(logCategory, "恢复文件保留在隔离目录: " + back.error().description());
                }
            }
        }
    }
    // Runs on both paths: after a failure it removes the unused replacement, after a success
    // whatever still bears the temporary name.
    SQLiteConfigStore::removeDatabaseFiles(recovery);
    SQLiteConfigStore::forgetStoredRow(recovery);
    if (!failure.empty()) {
        FenroLog::error(logCategory, "重建恢复后的干净配置库失败: " + failure);
        return std::nullopt;
    }
    FenroLog::warning(logCategory, fmt::format("已将损坏数据库隔离至 {} 并重写干净配置库", quarantine.filename().string()));
    pruneQuarantinedCopies("corrupt");
    return quarantine;
}

// Copies instead of moving, since the database may be healthy and merely busy or from a newer
// version. A missing database is a success with nothing to keep; an error makes persist refuse the
// save.
std::expected<void, std::string> ConfigManager::preserveUnreadableDatabase() {
    const fs::path database = databaseURL();
    if (!platform::Files::exists(database)) return {};
    const fs::path copy = stampedName(database, "unreadable");
    {
    std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(database));
    // The log is copied too because it can hold commits not yet in the main file; "-shm" is left
    // out, as SQLite rebuilds that index from the log.
    for (std::string_view suffix : {std::string_view(""), std::string_view("-wal")}) {
        const fs::path from = withSuffix(database, suffix);
        if (!suffix.empty() && !platform::Files::exists(from)) continue;
        auto bytes = platform::Files::read(from);
        if (!bytes) return std::unexpected(bytes.error().description());
        if (auto written = platform::Files::replaceAtomically(withSuffix(copy, suffix), *bytes, 0600); !written) {
            return std::unexpected(written.error().description());
        }
    }
    }
    FenroLog::warning(logCategory, fmt::format("unreadable configuration database saved as {}", copy.filename().string()));
    pruneQuarantinedCopies("unreadable");
    return {};
}

// Moves only the main file: the caller has already checked that it has zero bytes and that no log
// or journal with content lies beside it. Without a result, the load goes on but records no
// recovery.
std::optional<fs::path> ConfigManager::setEmptyDatabaseAside() {
    const fs::path database = databaseURL();
    const fs::path copy = stampedName(database, "empty");
    {
        std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(database));
        if (auto renamed = platform::Files::rename(database, copy); !renamed) {
            FenroLog::error(logCategory, "the empty configuration database could not be kept aside: " + renamed.error().description());
            return std::nullopt;
        }
    }
    FenroLog::warning(logCategory, fmt::format("the configuration database was empty and no backup was beside it: the factory "
                                               "configuration took its place and the empty file was kept as {}",
                                               copy.filename().string()));
    pruneQuarantinedCopies("empty");
    return copy;
}

void ConfigManager::scrubClearTextKeyCopies() {
    // Every copy taken from the row that still held the key goes (a backup snapshot an
    // interrupted run left behind), and the backup is taken again from the clean row (or removed
    // when that fails).
    {
        std::unique_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL()));
        SQLiteConfigStore::removeStaleBackupSnapshots(configDirectoryURL_);
    }
    if (!backupDatabase()) SQLiteConfigStore::removeDatabaseFiles(backupURL());
    // The replaced page still sits in the database file until the log is copied back over it.
    if (auto done = SQLiteConfigStore(databaseURL()).checkpoint(); !done) {
        FenroLog::warning(logCategory, "configuration database checkpoint failed: " + done.error().description());
    }
    // This also covers a configuration that was itself read from the older file, for which
    // loadAttemptOnce does not scrub it separately.
    scrubLegacyJSON();
}

// Blanks the secrets in the older file and keeps its other values. This is best effort: a file
// that is missing, unreadable or not shaped as expected is left alone without a message.
void ConfigManager::scrubLegacyJSON() {
    const fs::path jsonURL = configDirectoryURL_ / legacyJSONFileName;
    if (!platform::Files::exists(jsonURL)) return;
    auto bytes = platform::Files::read(jsonURL);
    if (!bytes) return;
    // With exceptions turned off, malformed text yields a discarded value, which the is_object
    // test below turns away.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (!json.is_object()) return;
    auto ai = json.find("ai");
    if (ai == json.end() || !ai->is_object()) return;
    bool scrubbed = false;
    // The type is tested before get_ref, which throws on a value that is not a string.
    if (auto key = ai->find("apiKey"); key != ai->end() && key->is_string() && !key->get_ref<const std::string&>().empty()) {
        *key = "";
        scrubbed = true;
    }
    if (auto proxy = ai->find("proxyURL"); proxy != ai->end() && proxy->is_string() &&
                                           AIProxyCredentials::carriesCredentials(proxy->get_ref<const std::string&>())) {
        *proxy = AIProxyCredentials::storedForm(proxy->get_ref<const std::string&>());
        scrubbed = true;
    }
    // A file without secrets is not rewritten, so repeated starts leave it untouched.
    if (!scrubbed) return;
    (void)platform::Files::replaceAtomically(jsonURL, json.dump(2), 0600);
}

} // namespace morvane
