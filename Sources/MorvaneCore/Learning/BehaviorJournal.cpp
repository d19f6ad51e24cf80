#include "MorvaneCore/Learning/BehaviorJournal.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/LearningDatabase.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SerialQueue.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <shared_mutex>

namespace morvane {

namespace fs = std::filesystem;
using namespace LearningDatabase;

namespace {
constexpr const char* logCategory = "BehaviorJournal";
}

struct BehaviorJournal::Core {
    explicit Core(fs::path url) : databaseURL(std::move(url)) {}
    ~Core() { LearningDatabase::close(db); }

    const fs::path databaseURL;
    // Only on the queue.
    sqlite3* db = nullptr;
    std::int64_t writeCount = 0;

    platform::SerialQueue queue{"fenro.behavior-journal"}; // last: destroyed first

    bool ensureConnection() {
        if (db) return true;
        auto opened = LearningDatabase::open(databaseURL, busyTimeoutMilliseconds);
        if (!opened) {
            FenroLog::error(logCategory, opened.error().starts_with("Unable to create")
                                             ? "Cannot create DB directory: " + opened.error()
                                             : opened.error());
            return false;
        }
        db = *opened;
        enableWriteAheadLog(db);
        Result schema = execute(db, "CREATE TABLE IF NOT EXISTS behavior_events ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, created_at REAL NOT NULL, kind TEXT NOT NULL, "
                                    "pattern TEXT NOT NULL, action_kind TEXT NOT NULL, action_name TEXT NOT NULL, "
                                    "bundle_id TEXT NOT NULL, assisted INTEGER NOT NULL DEFAULT 0, duration REAL NOT NULL DEFAULT 0);");
        if (schema) schema = execute(db, "CREATE INDEX IF NOT EXISTS behavior_events_created_at ON behavior_events(created_at);");
        if (!schema) {
            FenroLog::error(logCategory, "Schema init failed: " + schema.error());
            LearningDatabase::close(db);
            return false;
        }
        return true;
    }

    Result insert(const BehaviorEvent& event) {
        Statement statement(db, "INSERT INTO behavior_events (created_at, kind, pattern, action_kind, action_name, bundle_id, "
                                "assisted, duration) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
        if (!statement.isValid()) return std::unexpected(statement.error("prepare behavior insert"));
        statement.bind(1, event.createdAt)
            .bind(2, toString(event.kind))
            .bind(3, event.pattern)
            .bind(4, event.actionKind)
            .bind(5, event.actionName)
            .bind(6, event.bundleId)
            .bindInt(7, event.assisted ? 1 : 0)
            .bind(8, event.duration);
        if (!statement.run()) return std::unexpected(statement.error("insert behavior event"));
        return {};
    }

    void prune(double reference) {
        const double cutoff = LocalDay::movingDays(reference, -static_cast<int>(retentionDays));
        Statement byAge(db, "DELETE FROM behavior_events WHERE created_at < ?;");
        if (!byAge.bind(1, cutoff).run()) return;
        Statement byCount(db, "DELETE FROM behavior_events WHERE id NOT IN (\n"
                              "    SELECT id FROM behavior_events ORDER BY created_at DESC LIMIT ?\n);");
        byCount.bind(1, maxEvents).run();
    }

    void write(const BehaviorEvent& event, const std::function<bool()>& stillAllowed) {
        if (stillAllowed && !stillAllowed()) return;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
        if (!ensureConnection()) return;
        if (auto inserted = insert(event); !inserted) {
            FenroLog::error(logCategory, "Failed to record event: " + inserted.error());
            return;
        }
        if (++writeCount % pruneInterval == 0) prune(event.createdAt);
    }

    void enqueue(const BehaviorEvent& event, std::function<bool()> stillAllowed) {
        if (event.pattern.empty() && event.kind != BehaviorEventKind::clickTaught) return;
        auto work = [this, event, check = std::move(stillAllowed)] { write(event, check); };
        if (RuntimeStorage::isTestProcess()) {
            queue.sync(work);
        } else {
            queue.async(std::move(work));
        }
    }

    bool clearNow() {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL));
        if (!ensureConnection()) return false;
        if (auto cleared = execute(db, "DELETE FROM behavior_events;"); !cleared) {
            FenroLog::error(logCategory, "Failed to clear events: " + cleared.error());
            return false;
        }
        return true;
    }

    void runOnQueue(const std::function<void()>& work) {
        if (queue.isCurrent()) {
            work();
        } else {
            queue.sync(work);
        }
    }
};

BehaviorJournal& BehaviorJournal::shared() {
    static auto* journal = new BehaviorJournal(RuntimeStorage::dataDirectory() / "settings.sqlite3");
    return *journal;
}

BehaviorJournal::BehaviorJournal(fs::path databaseURL) : core_(std::make_shared<Core>(std::move(databaseURL))) {
    std::weak_ptr<Core> weak = core_;
    DatabaseConnectionRegistry::registerStore(DatabaseConnectionRegistry::Rank::behaviorJournal, [weak](const fs::path& file) {
        auto core = weak.lock();
        if (!core) return false;
        if (!file.empty() && sameFile(file, core->databaseURL)) core->runOnQueue([&core] { LearningDatabase::close(core->db); });
        return true;
    });
    core_->queue.sync([this] {
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core_->databaseURL));
        core_->ensureConnection();
    });
}

BehaviorJournal::~BehaviorJournal() { drain(); }

const fs::path& BehaviorJournal::databaseURL() const { return core_->databaseURL; }

void BehaviorJournal::record(const BehaviorEvent& event) { core_->enqueue(event, nullptr); }

void BehaviorJournal::record(const BehaviorEvent& event, const RuntimePrivacy::RecordingLease& lease,
                             std::shared_ptr<const RuntimePrivacy> privacy) {
    core_->enqueue(event, [lease, privacy = std::move(privacy)] { return privacy && privacy->isCurrent(lease); });
}

std::vector<BehaviorEvent> BehaviorJournal::recentEvents(int recentDays, double now, int limit) {
    std::vector<BehaviorEvent> events;
    core_->queue.sync([&] {
        Core& core = *core_;
        std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(core.databaseURL));
        if (!core.ensureConnection()) return;
        const double cutoff = LocalDay::movingDays(now, -std::max(recentDays, 1));
        Statement rows(core.db, "SELECT created_at, kind, pattern, action_kind, action_name, bundle_id, assisted, duration "
                                "FROM behavior_events WHERE created_at >= ? ORDER BY created_at DESC LIMIT ?;");
        if (!rows.isValid()) {
            FenroLog::error(logCategory, "Failed to load events: " + rows.error("prepare behavior load"));
            return;
        }
        if (!rows.bind(1, cutoff).bindInt(2, limit).bindingsOK()) {
            FenroLog::error(logCategory, "Failed to load events: " + rows.error("bind behavior load"));
            return;
        }
        int rc;
        while ((rc = rows.step()) == SQLITE_ROW) {
            auto kind = rows.isNull(1) ? std::nullopt : behaviorEventKindFromString(rows.text(1));
            if (!kind) continue;
            events.push_back(BehaviorEvent::make(rows.real(0), *kind, rows.text(2), rows.text(3), rows.text(4), rows.text(5),
                                                 rows.integer(6) != 0, rows.real(7)));
        }
        if (rc != SQLITE_DONE) {
            FenroLog::error(logCategory, "Failed to load events: " + rows.error("read behavior load"));
            events.clear();
            return;
        }
        std::reverse(events.begin(), events.end());
    });
    return events;
}

BehaviorBrief BehaviorJournal::compileBrief(const std::set<std::string>& occupiedPatterns, double now, int recentDays) {
    return BehaviorBriefCompiler::compile(recentEvents(recentDays, now, 500), occupiedPatterns, now, recentDays);
}

bool BehaviorJournal::clear() {
    bool cleared = false;
    core_->queue.sync([&] { cleared = core_->clearNow(); });
    return cleared;
}

void BehaviorJournal::clearAsync(const std::shared_ptr<RuntimePrivacy>& privacy, std::function<void(bool)> completion) {
    if (privacy) privacy->invalidateRecordings();
    core_->queue.async([core = core_.get(), completion = std::move(completion)] {
        const bool cleared = core->clearNow();
        if (completion) platform::GlobalPool::userInitiated().async([completion, cleared] { completion(cleared); });
    });
}

void BehaviorJournal::drain() { core_->queue.drain(); }

void BehaviorJournal::resetConnectionIfMatching(const fs::path& databaseFile) {
    if (!sameFile(databaseFile, core_->databaseURL)) return;
    core_->runOnQueue([this] { LearningDatabase::close(core_->db); });
}

void BehaviorLearning::record(const BehaviorEvent& event, const std::optional<RuntimePrivacy::RecordingLease>& lease,
                              std::shared_ptr<const RuntimePrivacy> privacy, BehaviorJournal& journal) {
    if (!lease || !privacy || !privacy->isCurrent(*lease)) return;
    journal.record(event, *lease, std::move(privacy));
}

} // namespace morvane
