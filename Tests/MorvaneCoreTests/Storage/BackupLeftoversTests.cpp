// What interrupted backups and quarantines leave behind in the configuration directory, and that
// the next start clears it: no temporary snapshot survives, no copy keeps a clear-text key, and
// only the newest quarantined copies of each kind stay.
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* killDirectoryVariable = "FENRO_TEST_KILL_DIRECTORY";
constexpr const char* killAtVariable = "FENRO_TEST_KILL_AT";
constexpr std::string_view clearTextKey = "sk-clear-7f3a9c1e5b2d4068";

// A file layer over SQLite's own that kills the process at the n-th write or sync of a backup
// snapshot (or its journal): the moments a crash or a kill can interrupt a backup.
namespace killing {

sqlite3_vfs* real = nullptr;
int remaining = 0;

struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool counted; // a file of a backup snapshot
};

sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

void countDown(sqlite3_file* f) {
    if (reinterpret_cast<File*>(f)->counted && --remaining == 0) ::raise(SIGKILL);
}

int close(sqlite3_file* f) {
    const int rc = inner(f)->pMethods->xClose(inner(f));
    sqlite3_free(inner(f));
    return rc;
}
int read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return inner(f)->pMethods->xRead(inner(f), p, n, o); }
int write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    countDown(f);
    return inner(f)->pMethods->xWrite(inner(f), p, n, o);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) { return inner(f)->pMethods->xTruncate(inner(f), size); }
int sync(sqlite3_file* f, int flags) {
    countDown(f);
    return inner(f)->pMethods->xSync(inner(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); }
int lock(sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); }
int unlock(sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
int checkReservedLock(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); }
int sectorSize(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int deviceCharacteristics(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    return inner(f)->pMethods->xShmMap(inner(f), region, size, extend, p);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) { return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags); }
void shmBarrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
int shmUnmap(sqlite3_file* f, int deleteFlag) { return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag); }
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return inner(f)->pMethods->xFetch(inner(f), o, n, p); }
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return inner(f)->pMethods->xUnfetch(inner(f), o, p); }

const sqlite3_io_methods methods = {3,    close,  read,    write,   truncate, sync,     fileSize,  lock,     unlock,
                                    checkReservedLock, fileControl, sectorSize, deviceCharacteristics, shmMap, shmLock,
                                    shmBarrier, shmUnmap, fetch, unfetch};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<File*>(file);
    wrapper->base.pMethods = nullptr;
    wrapper->real = static_cast<sqlite3_file*>(sqlite3_malloc(real->szOsFile));
    if (!wrapper->real) return SQLITE_NOMEM;
    std::memset(wrapper->real, 0, static_cast<std::size_t>(real->szOsFile));
    const int rc = real->xOpen(real, name, wrapper->real, flags, outFlags);
    if (!wrapper->real->pMethods) {
        sqlite3_free(wrapper->real);
        return rc;
    }
    wrapper->counted = name && std::strstr(name, "/.backup-");
    wrapper->base.pMethods = &methods;
    return rc;
}

sqlite3_vfs vfs;

// Makes this file layer the default for every connection opened from now on.
void install(int killAt) {
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "fenro-test-killing";
    vfs.szOsFile = sizeof(File);
    vfs.xOpen = open;
    remaining = killAt;
    sqlite3_vfs_register(&vfs, 1);
}

} // namespace killing

std::vector<fs::path> filesIn(const fs::path& directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

// An older version's database: the key in clear text in the stored configuration.
void writeClearTextKeyDatabase(const fs::path& directory) {
    fs::create_directories(directory);
    AppConfig config = AppConfig::makeFactoryDefault();
    config.ai.apiKey = std::string(clearTextKey);
    config.ai.credentialReference.reset();
    ASSERT_TRUE(SQLiteConfigStore(directory / "settings.sqlite3").save(config).has_value());
    // An older backup holds it too.
    ASSERT_TRUE(SQLiteConfigStore(directory / "settings.sqlite3").backup(directory / "settings.sqlite3.bak").has_value());
}

// Runs only inside a child spawned by the test below: starts on the directory and is killed at
// the chosen write or sync of a backup snapshot.
TEST(BackupLeftoversChild, StartsAndIsKilledDuringABackup) {
    const std::string directory = testing::childVariable(killDirectoryVariable);
    if (directory.empty()) GTEST_SKIP() << "runs only as the child of BackupLeftovers";
    killing::install(std::stoi(testing::childVariable(killAtVariable)));
    ConfigManager manager(ConfigManager::Options{fs::path(directory), true, std::nullopt});
    // Past the last write and sync of every backup the start takes: the parent's loop ends.
}

TEST(BackupLeftovers, AKillAtAnyWriteOrSyncOfABackupLeavesNoSnapshotAndNoClearTextKeyAfterTheNextStart) {
    int kills = 0;
    for (int killAt = 1; killAt < 200; ++killAt) {
        SCOPED_TRACE(killAt);
        const fs::path base = testing::freshDirectory("killed");
        const fs::path directory = base / "Fenro";
        writeClearTextKeyDatabase(directory);
        const pid_t child = testing::spawnTestChild("BackupLeftoversChild.StartsAndIsKilledDuringABackup",
                                                    {{killDirectoryVariable, directory.string()}, {killAtVariable, std::to_string(killAt)}},
                                                    base / "child.log");
        ASSERT_GT(child, 0);
        const int status = testing::waitForChild(child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << testing::fileBytes(base / "child.log");
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++kills;

        // The next start.
        SQLiteConfigStore::forgetStoredRow(directory / "settings.sqlite3");
        ConfigManager manager(ConfigManager::Options{directory, true, std::nullopt});
        for (const fs::path& file : filesIn(directory)) {
            EXPECT_FALSE(file.filename().string().starts_with(".backup-")) << file;
            EXPECT_EQ(testing::fileBytes(file).find(clearTextKey), std::string::npos) << file << " keeps the key";
        }
    }
    // Both backups of the start (before the key moves, and the clean one after) were interrupted
    // at every step.
    EXPECT_GT(kills, 4);
}

TEST(BackupLeftovers, TheStartKeepsARunningBackupsSnapshotAndTheNewestThreeQuarantinedCopiesOfEachKind) {
    const fs::path directory = testing::freshDirectory("leftovers") / "Fenro";
    { ConfigManager first(ConfigManager::Options{directory, true, std::nullopt}); }
    const auto touch = [&](const std::string& name) { testing::writeBytes(directory / name, "x"); };
    for (const char* stamp : {"1000", "1001", "1002", "1003", "1003.ABCDEF12"}) {
        touch(std::string("settings.sqlite3.corrupt.") + stamp);
        touch(std::string("settings.sqlite3.corrupt.") + stamp + "-wal");
    }
    for (const char* stamp : {"900", "2000", "2001", "1500"}) touch(std::string("settings.sqlite3.unreadable.") + stamp);
    // A killed run's snapshot, its journal, and an orphan journal; a running backup's snapshot.
    touch(".backup-DEAD.sqlite3");
    touch(".backup-DEAD.sqlite3-journal");
    touch(".backup-GONE.sqlite3-wal");
    touch(".backup-LIVE.sqlite3");
    const int live = ::open((directory / ".backup-LIVE.sqlite3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    { ConfigManager next(ConfigManager::Options{directory, true, std::nullopt}); }
    ::close(live);

    std::vector<std::string> names;
    for (const fs::path& file : filesIn(directory)) {
        const std::string name = file.filename().string();
        if (name.find(".corrupt.") != std::string::npos || name.find(".unreadable.") != std::string::npos || name.starts_with(".backup-")) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".backup-LIVE.sqlite3", "settings.sqlite3.corrupt.1002", "settings.sqlite3.corrupt.1002-wal",
                                               "settings.sqlite3.corrupt.1003", "settings.sqlite3.corrupt.1003-wal",
                                               "settings.sqlite3.corrupt.1003.ABCDEF12", "settings.sqlite3.corrupt.1003.ABCDEF12-wal",
                                               "settings.sqlite3.unreadable.1500", "settings.sqlite3.unreadable.2000",
                                               "settings.sqlite3.unreadable.2001"}));
}

} // namespace
} // namespace morvane
