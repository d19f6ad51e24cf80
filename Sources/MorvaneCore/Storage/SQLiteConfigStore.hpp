#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStoreError.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace morvane {

// The configuration as one JSON document in the single-row table `configuration` of the
// database file. Every operation opens its own connection and closes it before it returns, under
// the shared side of the file's maintenance lock.
//
// Other processes may write the same file. The process remembers, per database file, the row it
// last read (`load`) or wrote (`save`); a save finds inside its write transaction that the stored
// row is still that one, or fails with `conflict` and changes nothing. A file this process has
// not read or written yet, or whose last read failed, is saved without that check.
class SQLiteConfigStore final {
public:
    template <typename T>
    using Result = std::expected<T, SQLiteConfigStoreError>;

    static constexpr int busyTimeoutMilliseconds = 2000;

    explicit SQLiteConfigStore(std::filesystem::path databaseURL);

    // Opens read-write (creating the file), prepares the schema and reads the row; none without a row.
    Result<std::optional<AppConfig>> load() const;
    // Opens read-only and reads the row; changes and creates nothing.
    Result<std::optional<AppConfig>> loadReadOnly() const;
    // Reads the row of a database whose folder cannot be written (a read-only home): read-only,
    // and, when SQLite cannot make the shared-memory file its write-ahead log needs there and no
    // log is left beside the file, as an unchanging file. Changes and creates nothing.
    Result<std::optional<AppConfig>> loadFromUnwritableFolder() const;
    // Replaces the row inside one immediate transaction; a failure leaves the row as it was.
    Result<void> save(const AppConfig& config) const;
    // Copies the write-ahead log into the database file and empties it, so that no older version
    // of a page survives in either file (other connections may keep the log from emptying itself).
    Result<void> checkpoint() const;
    // Forgets the row this process last saw of `path` (the file was replaced or moved away).
    static void forgetStoredRow(const std::filesystem::path& path);
    // A self-contained copy (one file, DELETE journal) installed at `destination` only when it
    // holds a readable configuration.
    Result<void> backup(const std::filesystem::path& destination) const;

    const std::filesystem::path& databaseURL() const { return databaseURL_; }

    // Deletes the file and its "-wal", "-shm" and "-journal" companions; failures are ignored.
    static void removeDatabaseFiles(const std::filesystem::path& path);
    // Deletes the temporary ".backup-<id>.sqlite3" snapshots in `directory` (with their
    // companions) that no backup is writing any more: those of a run that was killed or crashed.
    // A backup in progress holds a lock on its snapshot, in whichever process it runs.
    static void removeStaleBackupSnapshots(const std::filesystem::path& directory);

private:
    Result<sqlite3*> open(bool readOnly) const;
    static Result<void> execute(std::string_view sql, sqlite3* db);
    static Result<void> prepareSchema(sqlite3* db);
    static Result<std::optional<AppConfig>> readConfiguration(sqlite3* db, std::optional<std::string>* payload = nullptr);

    std::filesystem::path databaseURL_;
};

} // namespace morvane
