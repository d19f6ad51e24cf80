/*
 * Exercises the SQLite configuration store on real database files, covering load, read-only load,
 * save, backup and the error each of them reports. The tests go around the store with direct SQL,
 * either to change the row as another program would or to see what is really on disk. The store
 * remembers the row it last loaded or saved and refuses to save over a different one, so the order
 * of loads, outside writes and saves matters in these tests.
 */
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"

#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace morvane {
namespace {

using testing::fileBytes;
using testing::freshDirectory;
using testing::sqliteQuery;
namespace fs = std::filesystem;

// Members are initialised in declaration order and each initialiser uses the one before it, so
// directory, database and store must stay in this order. The framework builds a new fixture object
// for each test, so what a store remembers does not carry over.
class SQLiteConfigStoreTest : public ::testing::Test {
protected:
    fs::path directory = freshDirectory("store");
    fs::path database = directory / "settings.sqlite3";
    SQLiteConfigStore store{database};
};

TEST_F(SQLiteConfigStoreTest, FirstLoadCreatesAnOwnerOnlyWALDatabaseAndSavesKeepOneRow) {
    // Uses a separate store on a path that was never created, since a read-only load must fail
    // there rather than create the file.
    EXPECT_FALSE(SQLiteConfigStore(directory / "missing.sqlite3").loadReadOnly().has_value());
    auto empty = store.load();
    ASSERT_TRUE(empty.has_value());
    // The result has two layers: the outer one says whether the load worked, the inner one whether
    // a row exists. A new database gives success outside and nothing inside.
    EXPECT_FALSE(empty->has_value());
    EXPECT_EQ(sqliteQuery(database, "PRAGMA journal_mode;"), "wal");
    struct stat st {};
    ASSERT_EQ(::stat(database.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    AppConfig first = AppConfig::makeFactoryDefault();
    AppConfig second = first;
    second.general.trailWidth = 7;
    ASSERT_TRUE(store.save(first).has_value());
    ASSERT_TRUE(store.save(second).has_value());
    // The query joins the row count and the highest schema version, so "1:2" means that two saves
    // left one row, at version 2.
    EXPECT_EQ(sqliteQuery(database, "SELECT COUNT(*) || ':' || MAX(schema_version) FROM configuration;"), "1:2");
    auto read = store.loadReadOnly();
    ASSERT_TRUE(read.has_value() && read->has_value());
    // The first star unwraps the result and the second the optional row.
    EXPECT_EQ(**read, second);
}

TEST_F(SQLiteConfigStoreTest, OnlySchemaVersionsOneAndTwoAreReadOrOverwritten) {
    ASSERT_TRUE(store.save(AppConfig::makeFactoryDefault()).has_value());
    struct Case {
        int version;
        bool accepted;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.version);
        // Changes only the version and leaves the payload valid, so a refusal can come only from
        // the version check.
        sqliteQuery(database, "UPDATE configuration SET schema_version = " + std::to_string(c.version) + ";");
        auto loaded = store.load();
        EXPECT_EQ(loaded.has_value(), c.accepted);
        auto saved = store.save(AppConfig{});
        EXPECT_EQ(saved.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(loaded.error().kind, SQLiteConfigStoreError::Kind::unsupportedSchema);
            EXPECT_EQ(saved.error().description(), "Unsupported configuration schema");
            // The refused save must leave the row as it was: a row at version 3 still reads 3.
            EXPECT_EQ(sqliteQuery(database, "SELECT schema_version FROM configuration;"), std::to_string(c.version));
        } else {
            // An accepted save also upgrades the row, so one that was at version 1 reads 2
            // afterwards.
            EXPECT_EQ(sqliteQuery(database, "SELECT schema_version FROM configuration;"), "2");
            ASSERT_TRUE(store.save(AppConfig::makeFactoryDefault()).has_value());
        }
    }
}

TEST_F(SQLiteConfigStoreTest, ASaveOverARowWrittenElsewhereSinceIsAConflictThatChangesNothing) {
    const std::string theirs = "{\"general\":{\"trailWidth\":9}}";
    // The payload is compared as text but stored as a blob, hence the cast here and the reverse
    // cast in the check below. The same statement fills the empty table in the first round and
    // replaces our row in the second.
    const std::string writeTheirs = "INSERT OR REPLACE INTO configuration VALUES (1, 2, CAST('" + theirs + "' AS BLOB), 0);";
    AppConfig mine = AppConfig::makeFactoryDefault();
    mine.general.trailWidth = 5;
    // Seen empty, then filled by another writer; then seen and written by us, then replaced again.
    for (bool seenEmpty : {true, false}) {
        SCOPED_TRACE(seenEmpty);
        if (seenEmpty) {
            ASSERT_TRUE(store.load().has_value());
        } else {
            // This save succeeds because the row in place is the one this store wrote at the end
            // of the first round.
            ASSERT_TRUE(store.save(AppConfig::makeFactoryDefault()).has_value());
        }
        // Written behind the store's back, so what it remembers, no row or its own, no longer
        // matches the table.
        sqliteQuery(database, writeTheirs);
        const auto saved = store.save(mine);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, SQLiteConfigStoreError::Kind::conflict);
        EXPECT_EQ(sqliteQuery(database, "SELECT CAST(payload AS TEXT) FROM configuration;"), theirs);
        // Once their row has been read, ours replaces it.
        ASSERT_TRUE(store.load().has_value());
        ASSERT_TRUE(store.save(mine).has_value());
        // The width is now 5 instead of their 9. Both value() calls throw when there is nothing to
        // unwrap, which fails the test.
        EXPECT_EQ(store.loadReadOnly().value().value(), mine);
    }
}

TEST_F(SQLiteConfigStoreTest, PayloadFailuresAreNotCorruptionButAForeignFileIs) {
    ASSERT_TRUE(store.save(AppConfig::makeFactoryDefault()).has_value());
    // X'' is a blob of length zero, not NULL, so there is a row to load but nothing in it to
    // decode.
    sqliteQuery(database, "UPDATE configuration SET payload = X'';");
    auto empty = store.load();
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().description(), "Empty configuration payload");
    EXPECT_FALSE(empty.error().isCorruption());

    // Well-formed JSON holding a value the decoder does not accept. It must count as a decoding
    // failure and not as corruption, because the database itself is intact.
    sqliteQuery(database, "UPDATE configuration SET payload = CAST('{\"ai\":{\"wireProtocol\":\"future\"}}' AS BLOB);");
    auto newer = store.load();
    ASSERT_FALSE(newer.has_value());
    EXPECT_EQ(newer.error().kind, SQLiteConfigStoreError::Kind::decoding);
    EXPECT_FALSE(newer.error().isCorruption());

    const fs::path foreign = directory / "foreign.sqlite3";
    // The file is long enough to hold a database header but does not start with SQLite's
    // signature, so SQLite rejects it as not being a database.
    testing::writeBytes(foreign, std::string(8192, 'x'));
    auto garbage = SQLiteConfigStore(foreign).load();
    ASSERT_FALSE(garbage.has_value());
    EXPECT_TRUE(garbage.error().isCorruption());
}

TEST_F(SQLiteConfigStoreTest, BackupInstallsOnlyAReadableSingleFileCopy) {
    const fs::path destination = directory / "settings.sqlite3.bak";
    // Spells the database's own path as directory/./../directory/settings.sqlite3. Comparing the
    // two paths as plain text would miss that they name one file.
    auto samePath = store.backup(directory / "." / ".." / directory.filename() / "settings.sqlite3");
    ASSERT_FALSE(samePath.has_value());
    EXPECT_EQ(samePath.error().description(), "Backup must use a separate path");

    // Creates the table without a row, so the backup below has a valid database to copy but no
    // configuration in it.
    ASSERT_TRUE(store.load().has_value());
    testing::writeBytes(destination, "previous");
    auto emptyTable = store.backup(destination);
    ASSERT_FALSE(emptyTable.has_value());
    EXPECT_EQ(emptyTable.error().description(), "Backup snapshot contains no valid configuration");
    // A failed backup must leave the earlier one untouched, and the loop below checks that no
    // temporary snapshot stays behind either.
    EXPECT_EQ(fileBytes(destination), "previous");
    for (const auto& entry : fs::directory_iterator(directory)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".backup-")) << entry.path();
    }

    AppConfig config = AppConfig::makeFactoryDefault();
    ASSERT_TRUE(store.save(config).has_value());
    ASSERT_TRUE(store.backup(destination).has_value());
    // The live database uses WAL, which keeps recent changes in a side file. In "delete" mode the
    // copy is complete as one file and can be moved alone.
    EXPECT_EQ(sqliteQuery(destination, "PRAGMA journal_mode;"), "delete");
    auto restored = SQLiteConfigStore(destination).loadReadOnly();
    ASSERT_TRUE(restored.has_value() && restored->has_value());
    EXPECT_EQ(**restored, config);
}

// Each failure says which step failed, so a support request names it.
TEST_F(SQLiteConfigStoreTest, EachFailureNamesItsStep) {
    const fs::path missing = directory / "missing.sqlite3";
    // A valid database that lacks the configuration table, built with plain SQLite calls because
    // the store's own load would create the table.
    const fs::path tableless = directory / "tableless.sqlite3";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(tableless.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x INTEGER);", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(db);
    }
    ASSERT_TRUE(store.save(AppConfig::makeFactoryDefault()).has_value());
    const fs::path occupied = directory / "occupied";
    // A folder with content can be neither opened as a database nor replaced by a file, so it
    // serves both the open row and the install row.
    fs::create_directories(occupied / "inside");

    struct Row {
        const char* name;
        std::function<SQLiteConfigStore::Result<void>()> run;
        std::string description;
    };
    // Drops the loaded configuration and passes on only the error, so loads and backups fit the
    // same row type.
    const auto read = [](SQLiteConfigStore::Result<std::optional<AppConfig>> result) -> SQLiteConfigStore::Result<void> {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    // The lambdas capture by reference and run in the loop below, while the paths and the store
    // they use are still alive.
    const Row rows[] = {
        {"read-only, no file", [&] { return read(SQLiteConfigStore(missing).loadReadOnly()); }, "Unable to open " + missing.string()},
        {"read-write on a folder", [&] { return read(SQLiteConfigStore(occupied).load()); }, "Unable to open " + occupied.string()},
        {"read-only, no table", [&] { return read(SQLiteConfigStore(tableless).loadReadOnly()); },
         "prepare load: no such table: configuration"},
        {"backup into a missing folder", [&] { return store.backup(directory / "absent" / "copy.sqlite3"); }, "Unable to create backup snapshot"},
        {"backup onto a folder with content", [&] { return store.backup(occupied); }, "Unable to install backup snapshot"},
    };
    for (const auto& row : rows) {
        const auto result = row.run();
        // Stops here on an unexpected success, because error() may only be read from a failed
        // result.
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error().description(), row.description) << row.name;
    }
    EXPECT_FALSE(fs::exists(missing)) << "a read-only load creates nothing";
    for (const auto& entry : fs::directory_iterator(directory)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".backup-")) << entry.path();
    }
}

} // namespace
} // namespace morvane
