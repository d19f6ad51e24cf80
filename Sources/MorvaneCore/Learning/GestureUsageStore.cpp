/*
 * Counts gesture uses per rule and local day in SQLite and answers reads from an in-memory copy of
 * those rows. A record goes from enqueue() into the pending list; drain() writes the whole list in
 * one transaction, adds it to the cache and then posts the notifications. Loading, writing,
 * pruning and resetting run on the serial queue, while the cache and the pending list have a mutex
 * each, never held together. The cache has to be loaded before a batch with rule uses is written,
 * or those uses would count twice. Loading, writing and pruning hold the maintenance lock shared.
 */
#include "MorvaneCore/Learning/GestureUsageStore.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/LearningDatabase.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <sqlite3.h>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace morvane {

namespace fs = std::filesystem;
using namespace LearningDatabase;

namespace {

constexpr const char* logCategory = "GestureUsage";

// One day of one rule, with the same four values as a table row. The zeros let drain() add
// straight to a bucket that operator[] has just created.
struct DailyBucket {
    std::int64_t successCount = 0;
    std::int64_t assistedCount = 0;
    double totalDuration = 0;
    double lastUsedAt = 0;
};

using DailyCache = std::unordered_map<UUID, std::map<double, DailyBucket>>;

// One use (a rule) or one unrecognised stroke (no rule) waiting for the queue; its day is
// filled in there.
struct PendingRecord {
    std::optional<UUID> ruleID;
    bool assisted = false;
    double duration = 0;
    double at = 0;
    double dayStart = 0;
    // Empty means no condition: drain() then writes the record without asking.
    std::function<bool()> stillAllowed;
};

} // namespace

struct GestureUsageStore::Core {
    // A retention of 0 or less becomes 1, which keeps today's rows.
    Core(fs::path url, int retention) : databaseURL(std::move(url)), retentionDays(std::max(1, retention)) {}
    ~Core() { LearningDatabase::close(db); }

    const fs::path databaseURL;
    const int retentionDays;

    // Guards dailyCache, cacheHydrated and warmupScheduled. It is not recursive, so methods that
    // lock it themselves, such as isHydrated() and pruneExpired(), must be called without it.
    std::mutex cacheMutex;
    // The days of a rule are sorted by their start, so a window is cut with one lower_bound.
    DailyCache dailyCache;
    bool cacheHydrated = false;
    bool warmupScheduled = false;

    std::mutex pendingMutex;
    std::vector<PendingRecord> pending;
    // Set while a drain is on its way, so that uses arriving meanwhile join its batch instead of
    // queuing another job.
    bool drainScheduled = false;

    // Only on the queue.
    sqlite3* db = nullptr;
    bool schemaReady = false;
    int writesSinceLastPrune = 0;

    // Declared last: destroyed first, it runs what is queued while every field above still exists.
    platform::SerialQueue queue{"fenro.gesture-usage"};

    static bool defersNothing() { return RuntimeStorage::isTestProcess(); }

    // Waits for the work when asked to or in a test process, otherwise hands it over and returns.
    // The work must not need a lock the caller still holds, as the waiting branch would then never
    // end.
    void onQueue(const std::function<void()>& work, bool wait) {
        if (wait || defersNothing()) {
            queue.sync(work);
        } else {
            queue.async(work);
        }
    }

    // Called before each piece of disk work, since a failure or a reset may have closed the
    // connection. Opening and table creation are tracked separately: if only the tables failed and
    // the connection is still there, the next call retries just the tables.
    Result ensureConnection() {
        if (!db) {
            auto opened = LearningDatabase::open(databaseURL, busyTimeoutMilliseconds);
            if (!opened) return std::unexpected(opened.error());
            db = *opened;
            schemaReady = false;
        }
        if (!schemaReady) {
            enableWriteAheadLog(db);
            // The primary key is what the upsert's ON CONFLICT names; without it that statement
            // could not be prepared. IF NOT EXISTS makes this step harmless for a file that
            // already has the tables.
            if (auto made = execute(db, "CREATE TABLE IF NOT EXISTS gesture_usage_daily ("
                                        "rule_id TEXT NOT NULL, day_start REAL NOT NULL, "
                                        "success_count INTEGER NOT NULL DEFAULT 0, assisted_count INTEGER NOT NULL DEFAULT 0, "
                                        "total_duration REAL NOT NULL DEFAULT 0, last_used_at REAL NOT NULL, "
                                        "PRIMARY KEY (rule_id, day_start));");
                !made) {
                return made;
            }
            if (auto made = execute(db, "CREATE TABLE IF NOT EXISTS gesture_attempt_daily ("
                                        "day_start REAL PRIMARY KEY, recognized_count INTEGER NOT NULL DEFAULT 0, "
                                        "unrecognized_count INTEGER NOT NULL DEFAULT 0);");
                !made) {
                return made;
            }
            schemaReady = true;
        }
        return {};
    }

    void closeConnection() {
        LearningDatabase::close(db);
        schemaReady = false;
    }

    // Deletes the days before the retention window from both tables, then from the cache with the
    // same bound, so the two agree. With a retention of 7, windowStart() gives the day 6 days
    // before today, and 7 days remain. It needs an open connection and a caller that does not hold
    // cacheMutex; an error returns before the cache is touched.
    Result pruneExpired(double now) {
        const double cutoff = LocalDay::windowStart(now, retentionDays);
        for (const char* sql : {"DELETE FROM gesture_usage_daily WHERE day_start < ?;",
                                "DELETE FROM gesture_attempt_daily WHERE day_start < ?;"}) {
            Statement statement(db, sql);
            if (!statement.isValid()) return std::unexpected(statement.error("prepare expiry prune"));
            if (!statement.bind(1, cutoff).run()) return std::unexpected(statement.error("execute expiry prune"));
        }
        std::scoped_lock guard(cacheMutex);
        for (auto it = dailyCache.begin(); it != dailyCache.end();) {
            // Drops the days before the cutoff and keeps the cutoff day itself, like the strict <
            // in the SQL.
            it->second.erase(it->second.begin(), it->second.lower_bound(cutoff));
            it = it->second.empty() ? dailyCache.erase(it) : std::next(it);
        }
        return {};
    }

    // Loads the whole usage table. The caller is on the queue and holds the maintenance lock. Rows
    // are gathered in a local map first, so readers are blocked only for the final move and never
    // see half a table.
    void hydrate(double now) {
        DailyCache loaded;
        Result outcome = ensureConnection();
        if (outcome) {
            (void)pruneExpired(now);
            // Needs no window of its own, because the expired rows were deleted just before; if
            // that delete failed, they are simply loaded too.
            Statement rows(db, "SELECT rule_id, day_start, success_count, assisted_count, total_duration, last_used_at "
                               "FROM gesture_usage_daily;");
            if (!rows.isValid()) {
                outcome = std::unexpected(rows.error("prepare usage hydration"));
            } else {
                int rc;
                while ((rc = rows.step()) == SQLITE_ROW) {
                    // A row whose rule id is null or does not parse as a UUID is passed over
                    // without failing the load.
                    if (rows.isNull(0)) continue;
                    auto id = UUID::fromString(rows.text(0));
                    if (!id) continue;
                    loaded[*id][rows.real(1)] = DailyBucket{rows.integer(2), rows.integer(3), rows.real(4), rows.real(5)};
                }
                // The loop also ends on an error, so only SQLITE_DONE counts as a full read.
                // Anything else discards the rows gathered so far.
                if (rc != SQLITE_DONE) outcome = std::unexpected(rows.error("read usage hydration"));
            }
        }
        if (!outcome) {
            // The statement went out of scope with its block, so it no longer uses the connection
            // closed here.
            closeConnection();
            FenroLog::error(logCategory, "Failed to load summaries: " + outcome.error());
        }
        std::scoped_lock guard(cacheMutex);
        // A failed load is not retried until a reset: the summaries then show later uses only.
        if (outcome) dailyCache = std::move(loaded);
        cacheHydrated = true;
    }

    bool isHydrated() {
        std::scoped_lock guard(cacheMutex);
        return cacheHydrated;
    }

    // The two statements of a write, prepared once per batch.
    struct Writer {
        // Each statement inserts the first row for its key or adds to the one already there. A row
        // with 3 uses and a total duration of 1.5 that meets a new duration of 0.5 becomes 4 and
        // 2.0. MAX keeps last_used_at from moving back when records arrive out of time order.
        explicit Writer(sqlite3* db)
            : upsert(db, "INSERT INTO gesture_usage_daily (rule_id, day_start, success_count, assisted_count, "
                         "total_duration, last_used_at) VALUES (?, ?, 1, ?, ?, ?) "
                         "ON CONFLICT(rule_id, day_start) DO UPDATE SET "
                         "success_count = success_count + 1, "
                         "assisted_count = assisted_count + excluded.assisted_count, "
                         "total_duration = total_duration + excluded.total_duration, "
                         "last_used_at = MAX(last_used_at, excluded.last_used_at);"),
              attempt(db, "INSERT INTO gesture_attempt_daily (day_start, recognized_count, unrecognized_count) "
                          "VALUES (?, ?, ?) ON CONFLICT(day_start) DO UPDATE SET "
                          "recognized_count = recognized_count + excluded.recognized_count, "
                          "unrecognized_count = unrecognized_count + excluded.unrecognized_count;") {}
        Statement upsert;
        Statement attempt;

        // A rule's use goes to both tables, a stroke without a rule only to the attempts. The
        // caller has a transaction open and stops at the first error, so a use that reached only
        // one table is never committed.
        Result write(const PendingRecord& record) {
            if (record.ruleID) {
                if (!upsert.isValid()) return std::unexpected(upsert.error("prepare usage success"));
                // The statement serves the whole batch, and SQLite accepts new values only after
                // the previous run has been reset.
                upsert.reset();
                upsert.bind(1, record.ruleID->uuidString())
                    .bind(2, record.dayStart)
                    .bindInt(3, record.assisted ? 1 : 0)
                    .bind(4, record.duration)
                    .bind(5, record.at);
                if (!upsert.run()) return std::unexpected(upsert.error("record usage success"));
            }
            const bool recognized = record.ruleID.has_value();
            if (!attempt.isValid()) return std::unexpected(attempt.error("prepare gesture attempt"));
            attempt.reset();
            attempt.bind(1, record.dayStart).bindInt(2, recognized ? 1 : 0).bindInt(3, recognized ? 0 : 1);
            if (!attempt.run()) return std::unexpected(attempt.error("record gesture attempt"));
            return {};
        }
    };

    // On the queue: writes every record waiting, in one transaction.
    void drain() {
        std::vector<PendingRecord> batch;
        {
            // Taking the list and lowering the flag under one lock means that a record is either
            // in this batch or finds the flag down and queues the next drain. None is left waiting
            // without a job.
            std::scoped_lock guard(pendingMutex);
            batch.swap(pending);
            drainScheduled = false;
        }
        // Runs after pendingMutex is released, so a slow check does not hold up recording.
        std::erase_if(batch, [](const PendingRecord& record) { return record.stillAllowed && !record.stillAllowed(); });
        // Empty when a flush() took the list before this job ran, or when the checks refused each
        // record.
        if (batch.empty()) return;
        // The day is worked out here rather than by the caller: the time-zone lookup may touch the
        // disk, and recording must cost the caller nothing but the hand-off.
        for (auto& record : batch) record.dayStart = LocalDay::startOfDay(record.at);
        bool anySuccess = false;
        for (const auto& record : batch) anySuccess = anySuccess || record.ruleID.has_value();

        Result outcome;
        {
            // Held through loading, writing and pruning, so code that wants the same lock
            // exclusively waits until the file is left alone.
            std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
            // Loading must come before the write. With 3 stored uses and 1 in the batch, the cache
            // loads 3 and gets 1 added, which makes 4; loading after the commit would read 4 and
            // add the same use again, giving 5.
            if (anySuccess && !isHydrated()) hydrate(batch.front().at);
            outcome = ensureConnection();
            if (outcome) {
                // This block ends before the connection may be closed below, so the transaction
                // and the writer's statements are gone by then.
                Transaction transaction(db);
                outcome = transaction.began();
                Writer writer(db);
                for (const auto& record : batch) {
                    if (!outcome) break;
                    outcome = writer.write(record);
                }
                if (outcome) outcome = transaction.commit();
            }
            // A failed batch is dropped: it is not retried, the cache stays as it was and nobody
            // is notified. The next batch starts on a new connection.
            if (!outcome) {
                closeConnection();
                FenroLog::error(logCategory, std::string(anySuccess ? "Failed to record gesture: " : "Failed to record unrecognized gesture: ") +
                                                 outcome.error());
                return;
            }
            {
                // Repeats in memory what the upserts did, only after the commit, so the cache
                // shows no use the table lacks. The block also frees the lock before
                // pruneExpired(), which takes it again.
                std::scoped_lock guard(cacheMutex);
                for (const auto& record : batch) {
                    if (!record.ruleID) continue;
                    DailyBucket& bucket = dailyCache[*record.ruleID][record.dayStart];
                    bucket.successCount += 1;
                    bucket.assistedCount += record.assisted ? 1 : 0;
                    bucket.totalDuration += record.duration;
                    bucket.lastUsedAt = std::max(bucket.lastUsedAt, record.at);
                }
                if (anySuccess) cacheHydrated = true;
            }
            // Counts records, not batches: batches of 30 and 25 make 55, which reaches the
            // interval of 50, prunes once and starts again from 0.
            writesSinceLastPrune += static_cast<int>(batch.size());
            if (writesSinceLastPrune >= pruneWriteInterval) {
                writesSinceLastPrune = 0;
                (void)pruneExpired(batch.back().at);
            }
        }
        // Posted once the cache holds the new uses and both locks are free, so observers hold up
        // neither readers nor maintenance of the file.
        for (const auto& record : batch) {
            if (record.ruleID) {
                platform::NotificationCenter::defaultCenter().post(didChangeNotification, record.ruleID->uuidString());
            } else {
                platform::NotificationCenter::defaultCenter().post(didChangeNotification);
            }
        }
    }

    // Queues a drain unless one is already on its way. Three uses recorded before the first drain
    // starts share one job and one transaction.
    void enqueue(PendingRecord record) {
        bool schedule = false;
        {
            std::scoped_lock guard(pendingMutex);
            pending.push_back(std::move(record));
            schedule = !drainScheduled;
            drainScheduled = true;
        }
        // Must stay outside the lock: in a test process drain() runs before this call returns and
        // takes pendingMutex itself.
        if (schedule) onQueue([this] { drain(); }, false);
    }

    // Runs on the queue, so no drain is halfway through. drainScheduled is left alone because the
    // job it stands for still comes and lowers it. Clearing cacheHydrated makes the next access
    // load again, even after a failed load.
    void resetConnection() {
        closeConnection();
        writesSinceLastPrune = 0;
        {
            std::scoped_lock guard(pendingMutex);
            pending.clear();
        }
        std::scoped_lock guard(cacheMutex);
        dailyCache.clear();
        cacheHydrated = false;
        warmupScheduled = false;
    }

    void scheduleWarmup() {
        {
            // Test and set happen under one lock, so several reads on the main thread queue a
            // single load.
            std::scoped_lock guard(cacheMutex);
            if (cacheHydrated || warmupScheduled) return;
            warmupScheduled = true;
        }
        queue.async([this] {
            // A drain or a read ahead of this job may have loaded the cache already.
            if (isHydrated()) return;
            std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
            hydrate(platform::clock().wall());
        });
    }

    // The caller must not hold cacheMutex. Away from the main thread a load has been tried by the
    // time this returns; on the main thread the cache may still be without the stored rows.
    void ensureHydratedForRead(double now) {
        if (isHydrated()) return;
        if (platform::MainLoop::isMainThread() && !defersNothing()) {
            scheduleWarmup();
            return;
        }
        queue.sync([this, now] {
            // Checked again on the queue, as the load may have finished while this thread waited
            // its turn.
            if (isHydrated()) return;
            std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
            hydrate(now);
        });
    }
};

GestureUsageStore& GestureUsageStore::shared() {
    // This instance is never deleted, so its destructor does not flush it: waiting records reach
    // the disk through the queued drain or an explicit flush().
    static GestureUsageStore* store = [] {
        auto* made = new GestureUsageStore(RuntimeStorage::dataDirectory() / "settings.sqlite3");
        return made;
    }();
    return *store;
}

GestureUsageStore::GestureUsageStore(fs::path databaseURL, int retentionDays)
    : core_(std::make_shared<Core>(std::move(databaseURL), retentionDays)) {
    // The registered callback holds the core weakly, so registration does not keep it alive. While
    // the callback runs, its locked pointer does.
    std::weak_ptr<Core> weak = core_;
    DatabaseConnectionRegistry::registerStore(DatabaseConnectionRegistry::Rank::gestureUsage, [weak](const fs::path& file) {
        auto core = weak.lock();
        if (!core) return false;
        if (!file.empty() && sameFile(file, core->databaseURL)) core->queue.sync([&core] { core->resetConnection(); });
        return true;
    });
    // In a test process the first read or the first recorded use loads the cache instead.
    if (!Core::defersNothing()) core_->scheduleWarmup();
}

GestureUsageStore::~GestureUsageStore() { flush(); }

const fs::path& GestureUsageStore::databaseURL() const { return core_->databaseURL; }

void GestureUsageStore::recordSuccess(const UUID& ruleID, bool assisted, double duration, double at, StillAllowed stillAllowed) {
    // A NaN let through would also turn the day's running total into NaN for good.
    if (!(duration >= 0)) duration = 0; // negative and not-a-number alike
    core_->enqueue(PendingRecord{ruleID, assisted, duration, at, 0, std::move(stillAllowed)});
}

void GestureUsageStore::recordUnrecognized(double at, StillAllowed stillAllowed) {
    core_->enqueue(PendingRecord{std::nullopt, false, 0, at, 0, std::move(stillAllowed)});
}

// Drains directly instead of waiting for the queued job. An earlier drain has finished by then
// because the queue is serial, and the job still queued finds an empty list.
void GestureUsageStore::flush() {
    core_->queue.sync([this] { core_->drain(); });
}

// Adds up the cached days from the window's first day on. For 7 recent days that is the day 6 days
// before today. A rule id given twice yields one entry.
std::unordered_map<UUID, GestureUsageSummary> GestureUsageStore::summaries(const std::vector<UUID>& ruleIDs, int recentDays,
                                                                          double now) {
    std::unordered_map<UUID, GestureUsageSummary> out;
    if (ruleIDs.empty()) return out;
    // Comes before the lock below, because loading takes cacheMutex itself.
    core_->ensureHydratedForRead(now);
    const double cutoff = LocalDay::windowStart(now, recentDays);
    std::scoped_lock guard(core_->cacheMutex);
    for (const UUID& id : ruleIDs) {
        auto found = core_->dailyCache.find(id);
        if (found == core_->dailyCache.end()) continue;
        GestureUsageSummary summary{id};
        for (auto day = found->second.lower_bound(cutoff); day != found->second.end(); ++day) {
            summary.successCount += day->second.successCount;
            summary.assistedCount += day->second.assistedCount;
            summary.totalDuration += day->second.totalDuration;
            summary.lastUsedAt = std::max(summary.lastUsedAt, day->second.lastUsedAt);
        }
        if (summary.successCount > 0) out.emplace(id, summary);
    }
    return out;
}

// Lays out one zeroed slot per calendar day first, then adds the cached buckets to the slot with
// the same midnight. For 3 recent days, back runs 2, 1, 0, so today is the last of three slots. At
// least one slot exists, which days.front() relies on.
std::vector<GestureUsageDay> GestureUsageStore::dailyTotals(int recentDays, double now) {
    core_->ensureHydratedForRead(now);
    const double today = LocalDay::startOfDay(now);
    const int span = std::max(1, recentDays);
    std::vector<GestureUsageDay> days;
    std::map<double, std::size_t> index;
    for (int back = span - 1; back >= 0; --back) {
        const double start = LocalDay::addingDays(today, -back);
        index.emplace(start, days.size());
        days.push_back(GestureUsageDay{start});
    }
    std::scoped_lock guard(core_->cacheMutex);
    for (const auto& [rule, buckets] : core_->dailyCache) {
        for (auto day = buckets.lower_bound(days.front().dayStart); day != buckets.end(); ++day) {
            auto slot = index.find(day->first);
            if (slot == index.end()) continue; // a key of a zone the user has since left
            days[slot->second].successCount += day->second.successCount;
            days[slot->second].assistedCount += day->second.assistedCount;
        }
    }
    return days;
}

// Waits for the prune to end; a failure is only logged.
void GestureUsageStore::pruneExpiredRecords(double now) {
    core_->queue.sync([this, now] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        Result outcome = core_->ensureConnection();
        if (outcome) outcome = core_->pruneExpired(now);
        if (!outcome) FenroLog::error(logCategory, "Failed to prune expired records: " + outcome.error());
    });
}

// Finds the stored rule ids not in keep, deletes their rows in one transaction and then mirrors
// that in the cache. On an error it returns 0 and leaves the cache alone. Rows that hydrate()
// drops as expired are not part of the count, and the daily attempt totals are not changed.
int GestureUsageStore::pruneOrphanedRules(const std::set<UUID>& keep, int olderThanDays, double now) {
    int total = 0;
    core_->queue.sync([&] {
        Core& core = *core_;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.isHydrated()) core.hydrate(now);
        Result outcome = core.ensureConnection();
        std::optional<double> cutoff;
        // With 30, the cutoff is the day 29 days before today, and rows from that day on survive.
        // With 0 or less there is no cutoff and all of an orphan's rows go.
        if (olderThanDays >= 1) cutoff = LocalDay::windowStart(now, olderThanDays);
        std::vector<std::string> orphans;
        if (outcome) {
            Statement rows(core.db, "SELECT DISTINCT rule_id FROM gesture_usage_daily;");
            while (rows.isValid() && rows.step() == SQLITE_ROW) {
                if (rows.isNull(0)) continue;
                const std::string text = rows.text(0);
                auto id = UUID::fromString(text);
                // Text that is not a UUID counts as an orphan too. The raw text is kept because
                // the delete has to match the id exactly as stored.
                if (!id || !keep.contains(*id)) orphans.push_back(text);
            }
        }
        if (outcome && orphans.empty()) return;
        int deleted = 0;
        if (outcome) {
            Transaction transaction(core.db);
            outcome = transaction.began();
            for (const auto& text : orphans) {
                if (!outcome) break;
                Statement remove(core.db, cutoff ? "DELETE FROM gesture_usage_daily WHERE rule_id = ? AND day_start < ?;"
                                                 : "DELETE FROM gesture_usage_daily WHERE rule_id = ?;");
                if (!remove.isValid()) {
                    outcome = std::unexpected(remove.error("prepare orphan prune"));
                    break;
                }
                remove.bind(1, text);
                if (cutoff) remove.bind(2, *cutoff);
                if (!remove.run()) {
                    outcome = std::unexpected(remove.error("execute orphan prune"));
                    break;
                }
                // Reports the rows of the latest statement only, so it is read after each delete
                // and summed.
                deleted += sqlite3_changes(core.db);
            }
            if (outcome) outcome = transaction.commit();
        }
        if (!outcome) {
            FenroLog::error(logCategory, "Failed to prune orphaned rules: " + outcome.error());
            return;
        }
        std::scoped_lock guard(core.cacheMutex);
        for (auto it = core.dailyCache.begin(); it != core.dailyCache.end();) {
            if (keep.contains(it->first)) {
                ++it;
                continue;
            }
            // With a cutoff, a removed rule keeps its recent days and leaves the cache only when
            // none remain.
            if (cutoff) it->second.erase(it->second.begin(), it->second.lower_bound(*cutoff));
            it = !cutoff || it->second.empty() ? core.dailyCache.erase(it) : std::next(it);
        }
        total = deleted;
    });
    return total;
}

// Going through the queue lets a running write finish before the connection is closed.
void GestureUsageStore::resetConnectionIfMatching(const fs::path& databaseFile) {
    if (!sameFile(databaseFile, core_->databaseURL)) return;
    core_->queue.sync([this] { core_->resetConnection(); });
}

} // namespace morvane
