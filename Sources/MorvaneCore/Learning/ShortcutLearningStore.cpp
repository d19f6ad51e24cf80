#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Storage/LearningDatabase.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <set>
#include <shared_mutex>
#include <tuple>
#include <utility>
#include <variant>

namespace morvane {

namespace fs = std::filesystem;
using namespace LearningDatabase;

namespace {

constexpr const char* logCategory = "ShortcutLearning";
constexpr const char* unavailable = "Shortcut learning store unavailable";

struct PendingKey {
    std::string appId;
    std::string commandId;
    ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved;
    double dayStart = 0;
    auto operator<=>(const PendingKey&) const = default;
};

struct PendingEntry {
    AppMenuCommand command;
    ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved;
    bool isAmbiguous = false;
    std::int64_t increment = 1;
    double lastSeenDay = 0;
};

// Trimmed and lower-cased by the test itself; an empty identifier is none.
bool isShell(std::string_view identifier) { return SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(identifier)); }

std::uint16_t clampedKeyCode(int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 65535)); }

ShortcutEvidenceSource storedSource(std::string_view text) {
    return text == "manual_recorded" ? ShortcutEvidenceSource::manualRecorded : ShortcutEvidenceSource::keyboardObserved;
}

std::string encodeMenuPathAsJSON(const std::vector<std::string>& path) {
    try {
        return nlohmann::json(path).dump();
    } catch (const std::exception&) {
        return "[]"; // a component that is not UTF-8
    }
}

std::vector<std::string> decodeMenuPath(const std::string& text) {
    try {
        auto json = nlohmann::json::parse(text);
        if (!json.is_array()) return {};
        std::vector<std::string> out;
        for (const auto& item : json) {
            if (!item.is_string()) return {};
            out.push_back(item.get<std::string>());
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

constexpr const char* dailyUpsertSQL =
    "INSERT INTO shortcut_usage_daily (app_id, command_id, key_code, modifier_mask, source, day_start, observed_count, "
    "last_seen_day) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(app_id, command_id, source, day_start) DO UPDATE SET "
    "key_code = excluded.key_code, modifier_mask = excluded.modifier_mask, "
    "observed_count = observed_count + excluded.observed_count, "
    "last_seen_day = MAX(last_seen_day, excluded.last_seen_day);";

} // namespace

struct ShortcutLearningStore::Core {
    Core(fs::path url, std::int64_t maxPending, std::int64_t retention)
        : databaseURL(std::move(url)), maxPendingEntries(std::max<std::int64_t>(maxPending, 8)),
          retentionDays(std::max<std::int64_t>(retention, 1)) {}

    const fs::path databaseURL;
    const std::int64_t maxPendingEntries;
    const std::int64_t retentionDays;

    // Only on the queue.
    sqlite3* db = nullptr;
    std::map<PendingKey, PendingEntry> pending;
    platform::TimerHandle flushTimer;
    bool flushTimerSet = false;
    std::int64_t droppedSampleCount = 0;
    bool isRecordingAllowed = false;

    // Presses and recording switches handed over by other threads, in the order of the calls,
    // not yet applied. The first one into an empty inbox posts one task that applies all waiting:
    // a press costs its thread a short lock, not a wake-up of the queue each. Every task on the
    // queue applies the inbox first, so it sees everything handed over before it was called.
    struct Sample {
        AppMenuCommand command;
        bool isAmbiguous = false;
        double at = 0;
        std::function<bool()> authorization;
    };
    using Handover = std::variant<Sample, bool>; // a press, or the recording switch
    std::mutex inboxMutex;
    std::vector<Handover> inbox;
    bool inboxScheduled = false;
    std::optional<bool> lastSwitch; // under inboxMutex: a press repeating it hands over nothing

    platform::SerialQueue queue{"fenro.shortcut-learning"}; // last: destroyed first

    void runOnQueue(const std::function<void()>& work) {
        if (queue.isCurrent()) {
            work();
        } else {
            queue.sync(work);
        }
    }

    std::vector<Handover> takeInbox() {
        std::scoped_lock guard(inboxMutex);
        inboxScheduled = false;
        return std::exchange(inbox, {});
    }
    void absorbInbox() {
        for (auto& item : takeInbox()) {
            if (auto* sample = std::get_if<Sample>(&item)) {
                addPendingSample(sample->command, sample->isAmbiguous, sample->at, sample->authorization);
            } else {
                isRecordingAllowed = std::get<bool>(item);
                if (!isRecordingAllowed) dropKeyboardObservations();
            }
        }
    }
    void handOver(Handover item) {
        bool schedule = false;
        {
            std::scoped_lock guard(inboxMutex);
            if (const bool* enabled = std::get_if<bool>(&item)) {
                if (lastSwitch == *enabled) return;
                lastSwitch = *enabled;
            }
            inbox.push_back(std::move(item));
            schedule = !inboxScheduled;
            inboxScheduled = true;
        }
        if (schedule) queue.async([this] { absorbInbox(); });
    }

    // ---- Connection -------------------------------------------------------------------------

    bool openDatabase() {
        if (db) return true;
        auto opened = LearningDatabase::open(databaseURL, busyTimeoutMilliseconds);
        if (!opened) {
            if (opened.error().starts_with("Unable to create")) FenroLog::error(logCategory, opened.error());
            return false;
        }
        db = *opened;
        if (auto migrated = migrateSchema(); !migrated) {
            FenroLog::error(logCategory, "Migration failed: " + migrated.error());
            LearningDatabase::close(db);
            return false;
        }
        return true;
    }

    Result<void> migrateSchema() {
        enableWriteAheadLog(db);
        for (const char* sql : {
                 "CREATE TABLE IF NOT EXISTS shortcut_learning_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
                 "CREATE TABLE IF NOT EXISTS shortcut_command_catalog (app_id TEXT NOT NULL, canonical_host_id TEXT NOT NULL, "
                 "app_name TEXT NOT NULL, command_id TEXT NOT NULL, menu_path TEXT NOT NULL, title TEXT NOT NULL, "
                 "key_code INTEGER NOT NULL, modifier_mask INTEGER NOT NULL, shortcut_display TEXT NOT NULL, source TEXT NOT NULL, "
                 "is_ambiguous INTEGER NOT NULL DEFAULT 0, updated_at REAL NOT NULL, PRIMARY KEY (app_id, command_id));",
                 "CREATE TABLE IF NOT EXISTS shortcut_usage_daily (app_id TEXT NOT NULL, command_id TEXT NOT NULL, "
                 "key_code INTEGER NOT NULL, modifier_mask INTEGER NOT NULL, source TEXT NOT NULL, day_start REAL NOT NULL, "
                 "observed_count INTEGER NOT NULL DEFAULT 0, last_seen_day REAL NOT NULL, "
                 "PRIMARY KEY (app_id, command_id, source, day_start));",
                 "CREATE INDEX IF NOT EXISTS idx_shortcut_usage_daily_day ON shortcut_usage_daily(day_start);",
                 "CREATE TABLE IF NOT EXISTS shortcut_suggestion_feedback (candidate_key TEXT PRIMARY KEY, status TEXT NOT NULL, "
                 "updated_at REAL NOT NULL, cooldown_until REAL NOT NULL);"}) {
            if (auto made = execute(db, sql); !made) return made;
        }
        Statement version(db, "INSERT INTO shortcut_learning_meta (key, value) VALUES ('schema_version', ?) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value;");
        if (!version.bind(1, std::to_string(currentSchemaVersion)).run()) return std::unexpected(version.error("schema version"));
        if (auto pruned = pruneSystemShellChromeRows(); !pruned) return std::unexpected(pruned.error());
        return {};
    }

    Result<int> pruneSystemShellChromeRows() {
        std::set<std::string> shells;
        {
            Statement rows(db, "SELECT DISTINCT app_id, canonical_host_id FROM shortcut_command_catalog;");
            while (rows.isValid() && rows.step() == SQLITE_ROW) {
                const std::string app = rows.text(0);
                if (isShell(app) || isShell(rows.text(1))) shells.insert(app);
            }
        }
        {
            Statement rows(db, "SELECT DISTINCT app_id FROM shortcut_usage_daily;");
            while (rows.isValid() && rows.step() == SQLITE_ROW) {
                const std::string app = rows.text(0);
                if (isShell(app)) shells.insert(app);
            }
        }
        if (shells.empty()) return 0;
        Transaction transaction(db);
        if (!transaction.began()) return std::unexpected(transaction.began().error());
        int deleted = 0;
        for (const auto& app : shells) {
            for (const char* sql : {"DELETE FROM shortcut_usage_daily WHERE app_id = ?;", "DELETE FROM shortcut_command_catalog WHERE app_id = ?;"}) {
                Statement remove(db, sql);
                if (!remove.bind(1, app).run()) return std::unexpected(remove.error("execute delete"));
                deleted += sqlite3_changes(db);
            }
        }
        if (auto committed = transaction.commit(); !committed) return std::unexpected(committed.error());
        return deleted;
    }

    void resetConnection() {
        (void)takeInbox(); // discarded with the batch
        flushTimer.cancel();
        flushTimerSet = false;
        pending.clear();
        LearningDatabase::close(db);
    }

    // ---- Writing ----------------------------------------------------------------------------

    Result<void> upsertCatalogRow(const AppMenuCommand& command, ShortcutEvidenceSource source, bool isAmbiguous, double updatedAt) {
        Statement upsert(db, "INSERT INTO shortcut_command_catalog (app_id, canonical_host_id, app_name, command_id, menu_path, "
                             "title, key_code, modifier_mask, shortcut_display, source, is_ambiguous, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(app_id, command_id) DO UPDATE SET "
                             "canonical_host_id = excluded.canonical_host_id, app_name = excluded.app_name, "
                             "menu_path = excluded.menu_path, title = excluded.title, key_code = excluded.key_code, "
                             "modifier_mask = excluded.modifier_mask, shortcut_display = excluded.shortcut_display, "
                             "source = excluded.source, is_ambiguous = excluded.is_ambiguous, updated_at = excluded.updated_at;");
        if (!upsert.isValid()) return std::unexpected(upsert.error("prepare catalog upsert"));
        upsert.bind(1, command.appBundleId)
            .bind(2, command.canonicalHostBundleId)
            .bind(3, command.appName)
            .bind(4, command.commandID)
            .bind(5, encodeMenuPathAsJSON(command.menuPath))
            .bind(6, command.title)
            .bindInt(7, command.canonicalKey.value_or(CanonicalShortcutKey()).keyCode)
            .bindInt(8, static_cast<int>(command.canonicalKey.value_or(CanonicalShortcutKey()).modifierMask))
            .bind(9, command.shortcutDisplay)
            .bind(10, toString(source))
            .bindInt(11, isAmbiguous ? 1 : 0)
            .bind(12, updatedAt);
        if (!upsert.run()) return std::unexpected(upsert.error("catalog upsert"));
        return {};
    }

    Result<void> upsertDaily(const std::string& appId, const std::string& commandId, CanonicalShortcutKey key,
                             ShortcutEvidenceSource source, double dayStart, std::int64_t count, double lastSeenDay) {
        Statement upsert(db, dailyUpsertSQL);
        if (!upsert.isValid()) return std::unexpected(upsert.error("prepare daily upsert"));
        upsert.bind(1, appId)
            .bind(2, commandId)
            .bindInt(3, key.keyCode)
            .bindInt(4, static_cast<int>(key.modifierMask))
            .bind(5, toString(source))
            .bind(6, dayStart)
            .bindInt(7, static_cast<int>(std::clamp<std::int64_t>(count, 1, INT32_MAX)))
            .bind(8, lastSeenDay);
        if (!upsert.run()) return std::unexpected(upsert.error("daily upsert"));
        return {};
    }

    bool flushPending(double now) {
        if (pending.empty()) return false;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
        if (!db && !openDatabase()) return false; // the batch waits for a later attempt
        auto batch = std::move(pending);
        pending.clear();
        Transaction transaction(db);
        if (!transaction.began()) {
            FenroLog::error(logCategory, "Begin transaction failed: " + transaction.began().error());
            return false;
        }
        Result<void> outcome;
        for (const auto& [key, entry] : batch) {
            outcome = upsertCatalogRow(entry.command, entry.source, entry.isAmbiguous, now);
            if (outcome) outcome = upsertDaily(key.appId, key.commandId, entry.command.canonicalKey.value_or(CanonicalShortcutKey()), key.source, key.dayStart,
                                               entry.increment, entry.lastSeenDay);
            if (!outcome) break;
        }
        if (outcome) {
            Statement retention(db, "DELETE FROM shortcut_usage_daily WHERE source = 'keyboard_observed' AND day_start < ?;");
            if (!retention.bind(1, LocalDay::windowStart(now, retentionDays)).run()) outcome = std::unexpected(retention.error("retention"));
        }
        if (outcome) outcome = transaction.commit();
        if (!outcome) {
            FenroLog::error(logCategory, "Batch flush failed: " + outcome.error());
            return false; // rolled back as a whole; the batch is not put back
        }
        return true;
    }

    void scheduleFlushTimer() {
        if (flushTimerSet) return;
        flushTimerSet = true;
        flushTimer = queue.after(flushDelay, [this] {
            flushTimer.cancel();
            flushTimerSet = false;
            absorbInbox();
            if (flushPending(platform::clock().wall())) {
                const fs::path path = databaseURL;
                platform::MainLoop::shared().post([path] {
                    platform::NotificationCenter::defaultCenter().post(didChangeNotification, path.string());
                });
            }
        });
    }

    void addPendingSample(const AppMenuCommand& command, bool isAmbiguous, double at, const std::function<bool()>& authorization) {
        if (authorization ? !authorization() : !isRecordingAllowed) return;
        const double dayStart = LocalDay::startOfDay(at);
        PendingKey key{command.appBundleId, command.commandID, ShortcutEvidenceSource::keyboardObserved, dayStart};
        if (auto found = pending.find(key); found != pending.end()) {
            found->second.increment += 1;
            found->second.lastSeenDay = std::max(found->second.lastSeenDay, dayStart);
        } else if (static_cast<std::int64_t>(pending.size()) >= maxPendingEntries) {
            droppedSampleCount += 1;
            return;
        } else {
            pending.emplace(key, PendingEntry{command, ShortcutEvidenceSource::keyboardObserved, isAmbiguous, 1, dayStart});
        }
        if (pending.size() < flushKeyCount) {
            scheduleFlushTimer();
        } else {
            (void)flushPending(at);
        }
    }

    void dropKeyboardObservations() {
        std::erase_if(pending, [](const auto& item) { return item.first.source != ShortcutEvidenceSource::manualRecorded; });
    }
};

ShortcutLearningStore& ShortcutLearningStore::shared() {
    static auto* store = new ShortcutLearningStore(RuntimeStorage::dataDirectory() / "settings.sqlite3");
    return *store;
}

ShortcutLearningStore::ShortcutLearningStore(fs::path databaseURL, std::int64_t maxPendingEntries, std::int64_t retentionDays)
    : core_(std::make_shared<Core>(std::move(databaseURL), maxPendingEntries, retentionDays)) {
    std::weak_ptr<Core> weak = core_;
    DatabaseConnectionRegistry::registerStore(DatabaseConnectionRegistry::Rank::shortcutLearning, [weak](const fs::path& file) {
        auto core = weak.lock();
        if (!core) return false;
        if (!file.empty() && sameFile(file, core->databaseURL)) core->runOnQueue([&core] { core->resetConnection(); });
        return true;
    });
    // Opened on the queue, ahead of any other work there; the caller (the application state being
    // built, before the trigger's grab) never waits for the file, its schema or another
    // connection's write.
    core_->queue.async([core = core_.get()] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core->databaseURL));
        core->openDatabase();
    });
}

ShortcutLearningStore::~ShortcutLearningStore() {
    core_->runOnQueue([this] {
        core_->absorbInbox();
        core_->flushTimer.cancel();
        core_->flushTimerSet = false;
        if (core_->db) core_->flushPending(platform::clock().wall());
        LearningDatabase::close(core_->db);
    });
}

const fs::path& ShortcutLearningStore::databaseURL() const { return core_->databaseURL; }

void ShortcutLearningStore::postChange() const {
    platform::NotificationCenter::defaultCenter().post(didChangeNotification, core_->databaseURL.string());
}

void ShortcutLearningStore::setKeyboardLearningEnabled(bool enabled) { core_->handOver(enabled); }

void ShortcutLearningStore::enqueueObservedCommand(const AppMenuCommand& command, bool isAmbiguous, double at,
                                                   std::function<bool()> authorization) {
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(command.appBundleId)) ||
        SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(command.canonicalHostBundleId))) {
        return;
    }
    core_->handOver(Core::Sample{command, isAmbiguous, at, std::move(authorization)});
}

ShortcutLearningStore::Result<AppMenuCommand> ShortcutLearningStore::saveManualShortcut(std::string_view appBundleId,
                                                                                        std::string_view appName, std::string_view title,
                                                                                        const ShortcutAction& shortcut, double at) {
    const std::string identifier = PatternText::trimmingWhitespaceAndNewlines(appBundleId);
    const std::string trimmedTitle = PatternText::trimmingWhitespaceAndNewlines(title);
    if (trimmedTitle.empty()) return std::unexpected("Command title is required");
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(identifier))) {
        return std::unexpected("System shell chrome shortcuts are not recorded");
    }
    const std::string appId = identifier.empty() ? "*" : identifier;
    std::string name = PatternText::trimmingWhitespaceAndNewlines(appName);
    if (name.empty()) name = appId == "*" ? L10n::tr("gestures.profile.global") : appId;
    const AppMenuCommand command = AppMenuCommand::make(appId, name, "", {"manual", trimmedTitle}, trimmedTitle,
                                                        CanonicalShortcutKey(shortcut), shortcut.displayString(), true, "");
    Result<void> outcome;
    core_->queue.sync([&] {
        Core& core = *core_;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) {
            outcome = std::unexpected(unavailable);
            return;
        }
        const double dayStart = LocalDay::startOfDay(at);
        Transaction transaction(core.db);
        outcome = transaction.began();
        if (outcome) outcome = core.upsertCatalogRow(command, ShortcutEvidenceSource::manualRecorded, false, at);
        if (outcome) outcome = core.upsertDaily(command.appBundleId, command.commandID, CanonicalShortcutKey(shortcut),
                                                ShortcutEvidenceSource::manualRecorded, dayStart, 1, dayStart);
        if (outcome) outcome = transaction.commit();
    });
    if (!outcome) return std::unexpected(outcome.error());
    postChange();
    return command;
}

ShortcutLearningStore::Result<void> ShortcutLearningStore::deleteCommand(const std::string& appId, const std::string& commandId) {
    Result<void> outcome;
    core_->queue.sync([&] {
        Core& core = *core_;
        core.absorbInbox();
        std::erase_if(core.pending, [&](const auto& item) { return item.first.appId == appId && item.first.commandId == commandId; });
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) {
            outcome = std::unexpected(unavailable);
            return;
        }
        Transaction transaction(core.db);
        outcome = transaction.began();
        for (const char* sql : {"DELETE FROM shortcut_usage_daily WHERE app_id = ? AND command_id = ?;",
                                "DELETE FROM shortcut_command_catalog WHERE app_id = ? AND command_id = ?;"}) {
            if (!outcome) break;
            Statement remove(core.db, sql);
            if (!remove.isValid()) outcome = std::unexpected(remove.error("prepare delete"));
            else if (!remove.bind(1, appId).bind(2, commandId).bindingsOK()) outcome = std::unexpected(remove.error("bind delete"));
            else if (!remove.run()) outcome = std::unexpected(remove.error("execute delete"));
        }
        if (outcome) outcome = transaction.commit();
    });
    if (outcome) postChange();
    return outcome;
}

bool ShortcutLearningStore::flush(double now) {
    bool committed = false;
    core_->queue.sync([&] {
        core_->absorbInbox();
        committed = core_->flushPending(now);
    });
    if (committed) postChange();
    return committed;
}

std::int64_t ShortcutLearningStore::currentDroppedSampleCount() {
    std::int64_t count = 0;
    core_->queue.sync([&] {
        core_->absorbInbox();
        count = core_->droppedSampleCount;
    });
    return count;
}

int ShortcutLearningStore::storedSchemaVersion() {
    int version = 0;
    core_->queue.sync([&] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        if (!core_->openDatabase()) return;
        Statement read(core_->db, "SELECT value FROM shortcut_learning_meta WHERE key = 'schema_version' LIMIT 1;");
        if (read.step() != SQLITE_ROW || read.isNull(0)) return;
        try {
            std::size_t used = 0;
            const std::string text = read.text(0);
            const int value = std::stoi(text, &used);
            if (used == text.size()) version = value;
        } catch (const std::exception&) {
        }
    });
    return version;
}

int ShortcutLearningStore::pruneSystemShellChromeRecords() {
    int deleted = 0;
    core_->queue.sync([&] {
        Core& core = *core_;
        core.absorbInbox();
        std::erase_if(core.pending, [](const auto& item) {
            return isShell(item.first.appId) || isShell(item.second.command.canonicalHostBundleId);
        });
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) return;
        if (auto pruned = core.pruneSystemShellChromeRows()) deleted = *pruned;
    });
    if (deleted > 0) postChange();
    return deleted;
}

void ShortcutLearningStore::resetConnectionIfMatching(const fs::path& databaseFile) {
    if (!sameFile(databaseFile, core_->databaseURL)) return;
    core_->runOnQueue([this] { core_->resetConnection(); });
}

// ---- Reading ----------------------------------------------------------------------------------

std::vector<ShortcutLearningAggregate> ShortcutLearningStore::fetchAggregates(int recentDays,
                                                                              std::optional<ShortcutEvidenceSource> sourceFilter,
                                                                              const std::optional<std::string>& appId, double now) {
    struct GroupKey {
        std::string hostLower;
        std::uint16_t keyCode;
        std::uint32_t modifierMask;
        ShortcutEvidenceSource source;
        auto operator<=>(const GroupKey&) const = default;
    };
    struct Bucket {
        ShortcutLearningAggregate aggregate;
        std::set<double> days;
        std::int64_t bestScore = 0;
    };
    std::vector<ShortcutLearningAggregate> out;
    core_->queue.sync([&] {
        Core& core = *core_;
        core.absorbInbox();
        (void)core.flushPending(now);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) return;
        std::string sql = "SELECT d.app_id, c.canonical_host_id, c.app_name, d.command_id, c.menu_path, c.title, d.key_code, "
                          "d.modifier_mask, c.shortcut_display, d.source, c.is_ambiguous, d.day_start, d.observed_count, "
                          "d.last_seen_day FROM shortcut_usage_daily d JOIN shortcut_command_catalog c "
                          "ON d.app_id = c.app_id AND d.command_id = c.command_id WHERE d.day_start >= ?";
        if (sourceFilter) sql += " AND d.source = ?";
        if (appId) sql += " AND d.app_id = ?";
        sql += ";";
        Statement rows(core.db, sql);
        if (!rows.isValid()) return;
        int parameter = 1;
        rows.bind(parameter++, LocalDay::windowStart(now, recentDays));
        if (sourceFilter) rows.bind(parameter++, toString(*sourceFilter));
        if (appId) rows.bind(parameter++, *appId);
        std::map<GroupKey, Bucket> buckets;
        while (rows.step() == SQLITE_ROW) {
            const std::string app = rows.text(0);
            const std::string storedHost = rows.text(1);
            const std::string host = storedHost.empty() ? ProcessRelationship::canonicalBundleId(app) : storedHost;
            if (isShell(app) || isShell(host)) continue;
            const std::string title = PatternText::trimmingWhitespaceAndNewlines(rows.text(5));
            if (title.empty() || title.find_first_of("\r\n") != std::string::npos || PatternText::characterCount(title) > 64) continue;
            const std::uint16_t keyCode = clampedKeyCode(rows.integer32(6));
            const auto mask = static_cast<std::uint32_t>(rows.integer32(7));
            const ShortcutEvidenceSource source = storedSource(rows.text(9));
            const bool ambiguous = rows.integer(10) != 0;
            const double dayStart = rows.real(11);
            const std::int64_t count = rows.integer(12);
            const double lastSeen = rows.real(13);
            const auto path = decodeMenuPath(rows.text(4));
            if (source != ShortcutEvidenceSource::manualRecorded && AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(path, title, true)) {
                continue;
            }
            const std::int64_t score = 40 * static_cast<std::int64_t>(path.size()) +
                                       (ExclusionText::equalsIgnoringCase(app, host) ? 1000 : 0) +
                                       static_cast<std::int64_t>(std::min<std::size_t>(PatternText::characterCount(title), 60));
            const GroupKey key{ExclusionText::lowercased(host), keyCode, mask, source};
            auto found = buckets.find(key);
            if (found == buckets.end()) {
                Bucket bucket;
                bucket.aggregate = ShortcutLearningAggregate{app,      host, rows.text(2), rows.text(3), path,  title,    keyCode,
                                                             mask,     rows.text(8), source, ambiguous, count, 0, lastSeen};
                bucket.days.insert(dayStart);
                bucket.bestScore = score;
                buckets.emplace(key, std::move(bucket));
                continue;
            }
            Bucket& bucket = found->second;
            auto& aggregate = bucket.aggregate;
            aggregate.observedCount += count;
            bucket.days.insert(dayStart);
            aggregate.lastSeenDay = std::max(aggregate.lastSeenDay, lastSeen);
            aggregate.isAmbiguous = aggregate.isAmbiguous || ambiguous;
            if (bucket.bestScore < score) {
                aggregate.appId = app;
                aggregate.canonicalHostId = host;
                aggregate.commandId = rows.text(3);
                aggregate.title = title;
                if (const std::string name = rows.text(2); !PatternText::trimmingWhitespaceAndNewlines(name).empty()) aggregate.appName = name;
                if (!path.empty()) aggregate.menuPath = path;
                if (const std::string display = rows.text(8); !display.empty()) aggregate.shortcutDisplay = display;
                bucket.bestScore = score;
            } else if (aggregate.menuPath.empty() && !path.empty()) {
                aggregate.menuPath = path;
            }
        }
        for (auto& [key, bucket] : buckets) {
            bucket.aggregate.activeDays = static_cast<std::int64_t>(bucket.days.size());
            out.push_back(std::move(bucket.aggregate));
        }
    });
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.observedCount != b.observedCount) return a.observedCount > b.observedCount;
        return a.lastSeenDay > b.lastSeenDay;
    });
    return out;
}

std::vector<ShortcutUsageDay> ShortcutLearningStore::dailyObservedCounts(int recentDays, double now) {
    const double today = LocalDay::startOfDay(now);
    std::vector<ShortcutUsageDay> days;
    for (int back = std::max(1, recentDays) - 1; back >= 0; --back) days.push_back({LocalDay::addingDays(today, -back), 0});
    core_->queue.sync([&] {
        Core& core = *core_;
        core.absorbInbox();
        (void)core.flushPending(now);
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) return;
        Statement rows(core.db, "SELECT day_start, SUM(observed_count) FROM shortcut_usage_daily "
                                "WHERE source = 'keyboard_observed' AND day_start >= ? GROUP BY day_start;");
        rows.bind(1, days.front().dayStart);
        while (rows.step() == SQLITE_ROW) {
            const double day = rows.real(0);
            auto slot = std::find_if(days.begin(), days.end(), [day](const auto& d) { return d.dayStart == day; });
            if (slot != days.end()) slot->observedCount += rows.integer(1);
        }
    });
    return days;
}

// ---- Feedback, clearing and restore -----------------------------------------------------------

bool ShortcutLearningStore::recordSuggestionFeedback(const std::string& candidateKey, SuggestionFeedbackStatus status,
                                                     int cooldownDays, double now) {
    const double cooldownUntil = LocalDay::movingDays(now, std::max(cooldownDays, 1));
    bool written = false;
    core_->queue.sync([&] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        if (!core_->openDatabase()) return;
        Statement upsert(core_->db, "INSERT INTO shortcut_suggestion_feedback (candidate_key, status, updated_at, cooldown_until) "
                                    "VALUES (?, ?, ?, ?) ON CONFLICT(candidate_key) DO UPDATE SET status = excluded.status, "
                                    "updated_at = excluded.updated_at, cooldown_until = excluded.cooldown_until;");
        written = upsert.bind(1, candidateKey).bind(2, toString(status)).bind(3, now).bind(4, cooldownUntil).run();
    });
    return written;
}

std::unordered_map<std::string, ShortcutSuggestionFeedbackRecord> ShortcutLearningStore::fetchSuggestionFeedback() {
    std::unordered_map<std::string, ShortcutSuggestionFeedbackRecord> out;
    core_->queue.sync([&] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        if (!core_->openDatabase()) return;
        Statement rows(core_->db, "SELECT candidate_key, status, updated_at, cooldown_until FROM shortcut_suggestion_feedback;");
        while (rows.step() == SQLITE_ROW) {
            const std::string key = rows.text(0);
            out[key] = ShortcutSuggestionFeedbackRecord{
                key, suggestionFeedbackStatusFromString(rows.text(1)).value_or(SuggestionFeedbackStatus::dismissed), rows.real(2),
                rows.real(3)};
        }
    });
    return out;
}

void ShortcutLearningStore::clearSuggestionFeedback(const std::optional<std::string>& candidateKey) {
    core_->queue.sync([&] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        if (!core_->openDatabase()) return;
        if (candidateKey) {
            Statement remove(core_->db, "DELETE FROM shortcut_suggestion_feedback WHERE candidate_key = ?;");
            remove.bind(1, *candidateKey).run();
        } else {
            (void)execute(core_->db, "DELETE FROM shortcut_suggestion_feedback;");
        }
    });
}

ShortcutLearningStore::Result<ShortcutLearningBackupSnapshot> ShortcutLearningStore::clearAll(bool includeManual) {
    Result<ShortcutLearningBackupSnapshot> outcome = std::unexpected(std::string(unavailable));
    core_->queue.sync([&] {
        Core& core = *core_;
        core.absorbInbox();
        if (includeManual) {
            core.pending.clear();
        } else {
            core.dropKeyboardObservations();
        }
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) return;
        const std::string clause = includeManual ? " " : " WHERE source != 'manual_recorded'";
        ShortcutLearningBackupSnapshot snapshot;
        {
            Statement rows(core.db, "SELECT app_id, command_id, key_code, modifier_mask, source, day_start, observed_count, "
                                    "last_seen_day FROM shortcut_usage_daily" + clause + ";");
            if (!rows.isValid()) {
                outcome = std::unexpected(rows.error("prepare backup daily"));
                return;
            }
            while (rows.step() == SQLITE_ROW) {
                snapshot.dailyRows.push_back({rows.text(0), rows.text(1), clampedKeyCode(rows.integer32(2)),
                                              static_cast<std::uint32_t>(rows.integer32(3)), storedSource(rows.text(4)), rows.real(5),
                                              rows.integer(6), rows.real(7)});
            }
        }
        {
            Statement rows(core.db, "SELECT app_id, canonical_host_id, app_name, command_id, menu_path, title, key_code, "
                                    "modifier_mask, shortcut_display, source, is_ambiguous, updated_at FROM shortcut_command_catalog" +
                                        clause + ";");
            if (!rows.isValid()) {
                outcome = std::unexpected(rows.error("prepare backup catalog"));
                return;
            }
            while (rows.step() == SQLITE_ROW) {
                snapshot.catalogRows.push_back({rows.text(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4), rows.text(5),
                                                clampedKeyCode(rows.integer32(6)), static_cast<std::uint32_t>(rows.integer32(7)),
                                                rows.text(8), storedSource(rows.text(9)), rows.integer(10) != 0, rows.real(11)});
            }
        }
        Transaction transaction(core.db);
        Result<void> deleted = transaction.began();
        if (deleted) deleted = execute(core.db, includeManual ? "DELETE FROM shortcut_usage_daily;"
                                                              : "DELETE FROM shortcut_usage_daily WHERE source != 'manual_recorded';");
        if (deleted) deleted = execute(core.db, includeManual ? "DELETE FROM shortcut_command_catalog;"
                                                              : "DELETE FROM shortcut_command_catalog WHERE source != 'manual_recorded';");
        if (deleted) deleted = transaction.commit();
        if (!deleted) {
            outcome = std::unexpected(deleted.error());
            return;
        }
        outcome = std::move(snapshot);
    });
    if (outcome) postChange();
    return outcome;
}

ShortcutLearningStore::Result<void> ShortcutLearningStore::restore(const ShortcutLearningBackupSnapshot& snapshot) {
    Result<void> outcome = std::unexpected(std::string(unavailable));
    core_->queue.sync([&] {
        Core& core = *core_;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.openDatabase()) return;
        Transaction transaction(core.db);
        outcome = transaction.began();
        for (const auto& row : snapshot.catalogRows) {
            if (!outcome) break;
            Statement insert(core.db, "INSERT OR REPLACE INTO shortcut_command_catalog (app_id, canonical_host_id, app_name, "
                                      "command_id, menu_path, title, key_code, modifier_mask, shortcut_display, source, "
                                      "is_ambiguous, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
            if (!insert.isValid()) {
                outcome = std::unexpected(insert.error("prepare restore catalog"));
                break;
            }
            insert.bind(1, row.appId)
                .bind(2, row.canonicalHostId)
                .bind(3, row.appName)
                .bind(4, row.commandId)
                .bind(5, row.menuPathJSON)
                .bind(6, row.title)
                .bindInt(7, row.keyCode)
                .bindInt(8, static_cast<int>(row.modifierMask))
                .bind(9, row.shortcutDisplay)
                .bind(10, toString(row.source))
                .bindInt(11, row.isAmbiguous ? 1 : 0)
                .bind(12, row.updatedAt);
            if (!insert.run()) outcome = std::unexpected(insert.error("restore catalog row"));
        }
        for (const auto& row : snapshot.dailyRows) {
            if (!outcome) break;
            outcome = core.upsertDaily(row.appId, row.commandId, {row.keyCode, row.modifierMask}, row.source, row.dayStart,
                                       row.observedCount, row.lastSeenDay);
        }
        if (outcome) outcome = transaction.commit();
    });
    if (outcome) postChange();
    return outcome;
}

} // namespace morvane
