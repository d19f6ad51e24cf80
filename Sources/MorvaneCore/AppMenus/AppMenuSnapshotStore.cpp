#include "MorvaneCore/AppMenus/AppMenuSnapshotStore.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace morvane {

namespace {

constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS app_menu_snapshot_cache ("
    "canonical_host_id TEXT PRIMARY KEY, app_bundle_id TEXT NOT NULL, app_name TEXT NOT NULL, "
    "app_version TEXT NOT NULL, captured_at REAL NOT NULL, items_json TEXT NOT NULL);";

// One prepared statement, finalized on every path out.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK) handle = nullptr;
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return handle != nullptr; }
    void bind(int index, const std::string& text) { sqlite3_bind_text(handle, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
    void bind(int index, double value) { sqlite3_bind_double(handle, index, value); }
    std::string text(int column) const {
        const auto* bytes = sqlite3_column_text(handle, column);
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(handle, column)))
                     : std::string();
    }
};

double cutOff(double now, int retentionDays) { return now - static_cast<double>(retentionDays) * 86'400.0; }

} // namespace

AppMenuSnapshotStore& AppMenuSnapshotStore::shared() {
    static auto* const instance = new std::shared_ptr<AppMenuSnapshotStore>(
        create(RuntimeStorage::dataDirectory() / ConfigManager::databaseFileName, defaultRetentionDays));
    return **instance;
}

std::shared_ptr<AppMenuSnapshotStore> AppMenuSnapshotStore::create(std::filesystem::path databaseURL, int retentionDays) {
    return std::shared_ptr<AppMenuSnapshotStore>(new AppMenuSnapshotStore(std::move(databaseURL), retentionDays));
}

AppMenuSnapshotStore::AppMenuSnapshotStore(std::filesystem::path databaseURL, int retentionDays)
    : databaseURL_(std::move(databaseURL)), retentionDays_(std::max(1, retentionDays)), queue_("com.morvane.fenro.menu-snapshot-store") {
    queue_.sync([this] { openIfNeeded(); });
}

AppMenuSnapshotStore::~AppMenuSnapshotStore() {
    queue_.sync([this] { close(); });
}

std::string AppMenuSnapshotStore::rowKey(std::string_view bundleId) {
    const std::string trimmed = UnicodeText::trimmed(bundleId);
    std::string key = ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(trimmed));
    return key.empty() ? ExclusionText::lowercased(trimmed) : key;
}

bool AppMenuSnapshotStore::openIfNeeded() {
    if (db_) return true;
    std::error_code error;
    std::filesystem::create_directories(databaseURL_.parent_path(), error);
    if (error) {
        FenroLog::error("MenuSnapshot", "Unable to create directory: " + error.message());
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databaseURL_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    if (sqlite3_exec(db, createTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    db_ = db;
    return true;
}

void AppMenuSnapshotStore::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

void AppMenuSnapshotStore::prune(double now) {
    Statement statement(db_, "DELETE FROM app_menu_snapshot_cache WHERE captured_at < ?1;");
    if (!statement) return;
    statement.bind(1, cutOff(now, retentionDays_));
    sqlite3_step(statement.handle);
}

bool AppMenuSnapshotStore::save(const AppMenuFullCatalog& catalog, double now) {
    const std::string bundle = UnicodeText::trimmed(catalog.appBundleId);
    if (bundle.empty() || bundle == "*" || SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundle)) ||
        SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(catalog.canonicalHostBundleId))) {
        return false;
    }
    nlohmann::json items = nlohmann::json::array();
    for (const auto& entry : catalog.entries) {
        if (items.size() >= maxEntriesPerApp) break;
        if (entry.menuPath.empty() || UnicodeText::trimmed(entry.title).empty()) continue;
        if (AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(entry.menuPath, entry.title, entry.hasShortcut())) continue;
        items.push_back(entry);
    }
    if (items.empty()) return false;
    std::string json;
    try {
        json = items.dump();
    } catch (const nlohmann::json::exception&) {
        return false; // text that is not UTF-8
    }
    if (!openIfNeeded()) return false;
    Statement statement(db_,
                        "INSERT INTO app_menu_snapshot_cache (canonical_host_id, app_bundle_id, app_name, app_version, captured_at, items_json) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(canonical_host_id) DO UPDATE SET "
                        "app_bundle_id = excluded.app_bundle_id, "
                        "app_name = CASE WHEN excluded.app_name = '' THEN app_menu_snapshot_cache.app_name ELSE excluded.app_name END, "
                        "app_version = excluded.app_version, captured_at = excluded.captured_at, items_json = excluded.items_json;");
    if (!statement) return false;
    statement.bind(1, rowKey(bundle));
    statement.bind(2, bundle);
    statement.bind(3, catalog.appName);
    statement.bind(4, catalog.appVersion);
    statement.bind(5, catalog.capturedAt);
    statement.bind(6, json);
    if (sqlite3_step(statement.handle) != SQLITE_DONE) return false;
    prune(now);
    return true;
}

bool AppMenuSnapshotStore::saveSnapshot(const AppMenuFullCatalog& catalog, double now) {
    bool saved = false;
    queue_.sync([&] { saved = save(catalog, now); });
    return saved;
}

void AppMenuSnapshotStore::saveSnapshotAsync(const AppMenuFullCatalog& catalog, double now) {
    queue_.async([weak = weak_from_this(), catalog, now] {
        if (auto store = weak.lock()) store->save(catalog, now);
    });
}

std::optional<AppMenuFullCatalog> AppMenuSnapshotStore::loadSnapshot(std::string_view bundleId, double now) {
    const std::string bundle = UnicodeText::trimmed(bundleId);
    if (bundle.empty() || bundle == "*") return std::nullopt;
    std::optional<AppMenuFullCatalog> out;
    queue_.sync([&] {
        if (!openIfNeeded()) return;
        Statement statement(db_,
                            "SELECT app_bundle_id, app_name, app_version, captured_at, items_json FROM app_menu_snapshot_cache "
                            "WHERE (canonical_host_id = ?1 OR LOWER(app_bundle_id) = ?2) AND captured_at >= ?3 "
                            "ORDER BY captured_at DESC LIMIT 1;");
        if (!statement) return;
        statement.bind(1, rowKey(bundle));
        statement.bind(2, ExclusionText::lowercased(bundle));
        statement.bind(3, cutOff(now, retentionDays_));
        if (sqlite3_step(statement.handle) != SQLITE_ROW) return;
        const std::string storedBundle = statement.text(0);
        const std::string storedName = statement.text(1);
        const std::string version = statement.text(2);
        const double capturedAt = sqlite3_column_double(statement.handle, 3);
        std::vector<AppMenuItemEntry> entries;
        try {
            entries = nlohmann::json::parse(statement.text(4)).get<std::vector<AppMenuItemEntry>>();
        } catch (const nlohmann::json::exception&) {
            return;
        }
        if (entries.empty()) return;
        out = AppMenuFullCatalog::make(storedBundle.empty() ? bundle : storedBundle, storedName.empty() ? bundle : storedName, version,
                                       capturedAt, true, std::move(entries));
    });
    return out;
}

bool AppMenuSnapshotStore::deleteSnapshot(std::string_view bundleId) {
    const std::string bundle = UnicodeText::trimmed(bundleId);
    if (bundle.empty()) return false;
    bool done = false;
    queue_.sync([&] {
        if (!openIfNeeded()) return;
        Statement statement(db_, "DELETE FROM app_menu_snapshot_cache WHERE canonical_host_id = ?1 OR LOWER(app_bundle_id) = ?2;");
        if (!statement) return;
        statement.bind(1, rowKey(bundle));
        statement.bind(2, ExclusionText::lowercased(bundle));
        done = sqlite3_step(statement.handle) == SQLITE_DONE;
    });
    return done;
}

bool AppMenuSnapshotStore::clearAll() {
    bool done = false;
    queue_.sync([&] {
        if (!openIfNeeded()) return;
        done = sqlite3_exec(db_, "DELETE FROM app_menu_snapshot_cache;", nullptr, nullptr, nullptr) == SQLITE_OK;
    });
    return done;
}

void AppMenuSnapshotStore::resetConnectionIfMatching(const std::filesystem::path& location) {
    if (std::filesystem::weakly_canonical(location) != std::filesystem::weakly_canonical(databaseURL_)) return;
    queue_.sync([this] { close(); }); // runs inline when already on the queue
}

} // namespace morvane
