#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "Platform/Host/Clock.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace morvane {
namespace {

constexpr int readOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX;
constexpr int readWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

constexpr std::string_view createTable =
    "CREATE TABLE IF NOT EXISTS configuration (\n"
    "    id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "    schema_version INTEGER NOT NULL,\n"
    "    payload BLOB NOT NULL,\n"
    "    updated_at REAL NOT NULL\n"
    ");";

constexpr std::string_view upsert =
    "INSERT INTO configuration (id, schema_version, payload, updated_at)\n"
    "VALUES (1, 2, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "    schema_version = excluded.schema_version,\n"
    "    payload = excluded.payload,\n"
    "    updated_at = excluded.updated_at;";

bool isAcceptedSchema(int version) { return version == 1 || version == 2; }

SQLiteConfigStoreError sqliteFailure(std::string_view step, sqlite3* db) {
    return SQLiteConfigStoreError::message(std::string(step) + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// The database holds secrets-adjacent data (and the tables of other stores): a file this process
// creates is readable by its owner only. SQLite gives its -wal and -shm files the same mode.
void createOwnerOnlyFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

// The row this process last read or wrote, per database file: its payload, or none when the
// table had no row. A file without an entry has not been seen (or its last read failed).
class StoredRows {
public:
    static StoredRows& shared() {
        static StoredRows* const rows = new StoredRows();
        return *rows;
    }
    std::optional<std::optional<std::string>> lastSeen(const std::filesystem::path& path) const {
        std::scoped_lock lock(mutex_);
        const auto found = rows_.find(key(path));
        if (found == rows_.end()) return std::nullopt;
        return found->second;
    }
    void remember(const std::filesystem::path& path, std::optional<std::string> payload) {
        std::scoped_lock lock(mutex_);
        rows_[key(path)] = std::move(payload);
    }
    void forget(const std::filesystem::path& path) {
        std::scoped_lock lock(mutex_);
        rows_.erase(key(path));
    }

private:
    static std::string key(const std::filesystem::path& path) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        return (error ? path : absolute).lexically_normal().string();
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::optional<std::string>> rows_;
};

constexpr std::string_view backupSnapshotPrefix = ".backup-";
constexpr std::string_view backupSnapshotExtension = ".sqlite3";

bool isBackupSnapshotName(std::string_view name) {
    return name.size() > backupSnapshotPrefix.size() + backupSnapshotExtension.size() && name.starts_with(backupSnapshotPrefix) &&
           name.ends_with(backupSnapshotExtension);
}

// An exclusive advisory lock (flock, which SQLite's own fcntl locks leave alone) on a snapshot
// file created for it, owner-only.
class SnapshotLock {
public:
    explicit SnapshotLock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SnapshotLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    SnapshotLock(const SnapshotLock&) = delete;
    SnapshotLock& operator=(const SnapshotLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { finalize(); }
    void finalize() {
        if (stmt) sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

} // namespace

SQLiteConfigStore::SQLiteConfigStore(std::filesystem::path databaseURL) : databaseURL_(std::move(databaseURL)) {}

SQLiteConfigStore::Result<sqlite3*> SQLiteConfigStore::open(bool readOnly) const {
    if (!readOnly) createOwnerOnlyFile(databaseURL_);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(databaseURL_.c_str(), &db, readOnly ? readOnlyFlags : readWriteFlags, nullptr);
    if (rc != SQLITE_OK || !db) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        if (db) sqlite3_close_v2(db);
        return std::unexpected(SQLiteConfigStoreError::message("Unable to open " + databaseURL_.string(), code));
    }
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    return db;
}

SQLiteConfigStore::Result<void> SQLiteConfigStore::execute(std::string_view sql, sqlite3* db) {
    char* message = nullptr;
    const std::string text(sql);
    const int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string description = message ? message : "Unknown SQLite error";
    sqlite3_free(message);
    return std::unexpected(SQLiteConfigStoreError::message(std::move(description), sqlite3_extended_errcode(db)));
}

SQLiteConfigStore::Result<void> SQLiteConfigStore::prepareSchema(sqlite3* db) {
    // secure_delete zeroes the bytes of every freed cell and page, so a payload that once carried
    // a key leaves no copy in the file after it has been replaced.
    for (std::string_view sql : {std::string_view("PRAGMA journal_mode=WAL;"), std::string_view("PRAGMA synchronous=FULL;"),
                                 std::string_view("PRAGMA secure_delete=ON;"), createTable}) {
        if (auto done = execute(sql, db); !done) return done;
    }
    return {};
}

SQLiteConfigStore::Result<std::optional<AppConfig>> SQLiteConfigStore::readConfiguration(sqlite3* db,
                                                                                       std::optional<std::string>* payloadRead) {
    Statement select;
    if (sqlite3_prepare_v2(db, "SELECT payload, schema_version FROM configuration WHERE id = 1 LIMIT 1;", -1,
                           &select.stmt, nullptr) != SQLITE_OK) {
        return std::unexpected(sqliteFailure("prepare load", db));
    }
    const int step = sqlite3_step(select.stmt);
    if (step == SQLITE_DONE) {
        if (payloadRead) payloadRead->reset();
        return std::optional<AppConfig>();
    }
    if (step != SQLITE_ROW) return std::unexpected(sqliteFailure("read configuration", db));
    if (!isAcceptedSchema(sqlite3_column_int(select.stmt, 1))) {
        return std::unexpected(SQLiteConfigStoreError::unsupportedSchema());
    }
    const void* blob = sqlite3_column_blob(select.stmt, 0);
    const int size = sqlite3_column_bytes(select.stmt, 0);
    if (size <= 0 || !blob) return std::unexpected(SQLiteConfigStoreError::message("Empty configuration payload"));
    const std::string payload(static_cast<const char*>(blob), static_cast<std::size_t>(size));
    select.finalize();
    auto config = AppConfig::decodeText(payload);
    if (!config) return std::unexpected(SQLiteConfigStoreError::decoding(config.error().what()));
    if (payloadRead) *payloadRead = payload;
    return std::optional<AppConfig>(std::move(*config));
}

SQLiteConfigStore::Result<std::optional<AppConfig>> SQLiteConfigStore::load() const {
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    auto opened = open(false);
    if (!opened) return std::unexpected(opened.error());
    Connection connection{*opened};
    std::optional<std::string> payload;
    auto read = [&]() -> Result<std::optional<AppConfig>> {
        if (auto prepared = prepareSchema(connection.db); !prepared) return std::unexpected(prepared.error());
        return readConfiguration(connection.db, &payload);
    }();
    if (read) {
        StoredRows::shared().remember(databaseURL_, std::move(payload));
    } else {
        StoredRows::shared().forget(databaseURL_);
    }
    return read;
}

SQLiteConfigStore::Result<std::optional<AppConfig>> SQLiteConfigStore::loadReadOnly() const {
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    auto opened = open(true);
    if (!opened) return std::unexpected(opened.error());
    Connection connection{*opened};
    return readConfiguration(connection.db);
}

SQLiteConfigStore::Result<std::optional<AppConfig>> SQLiteConfigStore::loadFromUnwritableFolder() const {
    auto read = loadReadOnly();
    if (read || (read.error().sqliteCode & 0xff) != SQLITE_CANTOPEN) return read;
    // A log beside the file holds pages the file lacks: reading the file alone would be stale.
    std::error_code error;
    if (std::filesystem::exists(databaseURL_.string() + "-wal", error)) return read;
    // The file in a URI, every byte outside the unreserved set and "/" escaped.
    std::string uri = "file:";
    for (const unsigned char c : databaseURL_.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0x0f];
        }
    }
    uri += "?immutable=1";
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    Connection connection;
    if (sqlite3_open_v2(uri.c_str(), &connection.db, readOnlyFlags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK || !connection.db) {
        const int code = connection.db ? sqlite3_extended_errcode(connection.db) : SQLITE_CANTOPEN;
        return std::unexpected(SQLiteConfigStoreError::message("Unable to open " + databaseURL_.string(), code));
    }
    return readConfiguration(connection.db);
}

SQLiteConfigStore::Result<void> SQLiteConfigStore::save(const AppConfig& config) const {
    auto json = config.encode();
    if (!json) return std::unexpected(SQLiteConfigStoreError::decoding(json.error().what()));
    // nlohmann's objects keep their keys sorted, so the text is in sorted-key form.
    const std::string payload = json->dump();

    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    auto opened = open(false);
    if (!opened) return std::unexpected(opened.error());
    Connection connection{*opened};
    sqlite3* db = connection.db;
    if (auto prepared = prepareSchema(db); !prepared) return std::unexpected(prepared.error());
    if (auto begun = execute("BEGIN IMMEDIATE TRANSACTION;", db); !begun) return std::unexpected(begun.error());

    auto write = [&]() -> Result<void> {
        {
            Statement check;
            if (sqlite3_prepare_v2(db, "SELECT schema_version FROM configuration WHERE id=1", -1, &check.stmt, nullptr) !=
                SQLITE_OK) {
                return std::unexpected(sqliteFailure("check schema", db));
            }
            const int step = sqlite3_step(check.stmt);
            const bool accepted = step == SQLITE_DONE || (step == SQLITE_ROW && isAcceptedSchema(sqlite3_column_int(check.stmt, 0)));
            if (!accepted) return std::unexpected(SQLiteConfigStoreError::unsupportedSchema());
        }
        // Holding the write lock, the row must still be the one this process last saw: another
        // process's commit since then is reported, never overwritten.
        if (const auto lastSeen = StoredRows::shared().lastSeen(databaseURL_)) {
            Statement current;
            if (sqlite3_prepare_v2(db, "SELECT payload FROM configuration WHERE id=1", -1, &current.stmt, nullptr) != SQLITE_OK) {
                return std::unexpected(sqliteFailure("check stored configuration", db));
            }
            const int step = sqlite3_step(current.stmt);
            if (step != SQLITE_ROW && step != SQLITE_DONE) return std::unexpected(sqliteFailure("check stored configuration", db));
            std::optional<std::string> stored;
            if (step == SQLITE_ROW) {
                const auto* blob = static_cast<const char*>(sqlite3_column_blob(current.stmt, 0));
                stored = std::string(blob ? blob : "", static_cast<std::size_t>(std::max(0, sqlite3_column_bytes(current.stmt, 0))));
            }
            if (stored != *lastSeen) return std::unexpected(SQLiteConfigStoreError::conflict());
        }
        Statement insert;
        if (sqlite3_prepare_v2(db, upsert.data(), static_cast<int>(upsert.size()), &insert.stmt, nullptr) != SQLITE_OK) {
            return std::unexpected(sqliteFailure("prepare save", db));
        }
        const bool bound =
            sqlite3_bind_blob(insert.stmt, 1, payload.data(), static_cast<int>(payload.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_bind_double(insert.stmt, 2, platform::clock().wall()) == SQLITE_OK;
        if (!bound || sqlite3_step(insert.stmt) != SQLITE_DONE) return std::unexpected(sqliteFailure("save configuration", db));
        insert.finalize();
        if (auto committed = execute("COMMIT;", db); !committed) return committed;
        StoredRows::shared().remember(databaseURL_, payload);
        return {};
    };
    auto written = write();
    if (!written) (void)execute("ROLLBACK;", db);
    return written;
}

SQLiteConfigStore::Result<void> SQLiteConfigStore::checkpoint() const {
    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    auto opened = open(false);
    if (!opened) return std::unexpected(opened.error());
    Connection connection{*opened};
    return execute("PRAGMA wal_checkpoint(TRUNCATE);", connection.db);
}

SQLiteConfigStore::Result<void> SQLiteConfigStore::backup(const std::filesystem::path& destination) const {
    const auto standardized = [](const std::filesystem::path& path) {
        std::error_code error;
        auto absolute = std::filesystem::absolute(path, error);
        return (error ? path : absolute).lexically_normal();
    };
    if (standardized(destination) == standardized(databaseURL_)) {
        return std::unexpected(SQLiteConfigStoreError::message("Backup must use a separate path"));
    }

    std::shared_lock maintenance(DatabaseMaintenanceLock::forDatabase(databaseURL_));
    Connection source;
    if (sqlite3_open_v2(databaseURL_.c_str(), &source.db, readOnlyFlags, nullptr) != SQLITE_OK || !source.db) {
        const int code = source.db ? sqlite3_extended_errcode(source.db) : SQLITE_CANTOPEN;
        return std::unexpected(SQLiteConfigStoreError::message("Unable to open backup source", code));
    }

    const std::filesystem::path snapshotPath =
        destination.parent_path() / (std::string(backupSnapshotPrefix) + UUID::random().uuidString() + ".sqlite3");
    // The snapshot is locked for as long as it exists under its temporary name, so that the start
    // of another run (of this or another process) can tell it from the leftover of a killed one.
    const SnapshotLock lock(snapshotPath);
    auto copy = [&]() -> Result<void> {
        if (!lock.held()) return std::unexpected(SQLiteConfigStoreError::message("Unable to create backup snapshot"));
        Connection snapshot;
        // The file exists (owner only, locked): opening never creates another one in its place.
        if (sqlite3_open_v2(snapshotPath.c_str(), &snapshot.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK ||
            !snapshot.db) {
            return std::unexpected(SQLiteConfigStoreError::message("Unable to create backup snapshot"));
        }
        sqlite3_backup* handle = sqlite3_backup_init(snapshot.db, "main", source.db, "main");
        if (!handle) return std::unexpected(sqliteFailure("initialize backup", snapshot.db));
        const int step = sqlite3_backup_step(handle, -1);
        const int finish = sqlite3_backup_finish(handle);
        if (step != SQLITE_DONE || finish != SQLITE_OK) return std::unexpected(sqliteFailure("copy backup snapshot", snapshot.db));
        auto config = readConfiguration(snapshot.db);
        if (!config) return std::unexpected(config.error());
        if (!*config) return std::unexpected(SQLiteConfigStoreError::message("Backup snapshot contains no valid configuration"));
        (void)execute("PRAGMA journal_mode=DELETE;", snapshot.db);
        sqlite3* db = snapshot.db;
        snapshot.db = nullptr;
        if (sqlite3_close(db) != SQLITE_OK) {
            sqlite3_close_v2(db);
            return std::unexpected(SQLiteConfigStoreError::message("Unable to close backup snapshot"));
        }
        if (std::rename(snapshotPath.c_str(), destination.c_str()) != 0) {
            return std::unexpected(SQLiteConfigStoreError::message("Unable to install backup snapshot"));
        }
        return {};
    };
    auto copied = copy();
    removeDatabaseFiles(snapshotPath);
    return copied;
}

void SQLiteConfigStore::removeStaleBackupSnapshots(const std::filesystem::path& directory) {
    std::error_code error;
    std::vector<std::filesystem::path> snapshots;
    std::vector<std::filesystem::path> companions;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (isBackupSnapshotName(name)) {
            snapshots.push_back(entry.path());
            continue;
        }
        for (std::string_view suffix : {"-journal", "-wal", "-shm"}) {
            if (name.ends_with(suffix) && isBackupSnapshotName(std::string_view(name).substr(0, name.size() - suffix.size()))) {
                companions.push_back(entry.path());
            }
        }
    }
    for (const auto& snapshot : snapshots) {
        const int fd = ::open(snapshot.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A snapshot whose lock is taken belongs to a backup that is running.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeDatabaseFiles(snapshot);
        ::close(fd);
    }
    // Companions whose snapshot is gone (a run killed while removing them).
    for (const auto& companion : companions) {
        const std::string name = companion.string();
        const std::string snapshot = name.substr(0, name.find_last_of('-'));
        if (!std::filesystem::exists(snapshot, error)) std::filesystem::remove(companion, error);
    }
}

void SQLiteConfigStore::forgetStoredRow(const std::filesystem::path& path) { StoredRows::shared().forget(path); }

void SQLiteConfigStore::removeDatabaseFiles(const std::filesystem::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        std::filesystem::remove(path.string() + suffix, ignored);
    }
}

} // namespace morvane
