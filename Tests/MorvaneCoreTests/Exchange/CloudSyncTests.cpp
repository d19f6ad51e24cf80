// Sync of the configuration through a folder that another program keeps in sync between machines.
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/GestureCloudSyncManager.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Env = CloudConfigurationEnvironment;
using Manager = GestureCloudSyncManager;
using Json = nlohmann::json;
using testing::EnglishTexts;
using testing::minimal;
using testing::stroke;

constexpr const char* killFolderVariable = "FENRO_TEST_SYNC_FOLDER";

std::string bytesOf(const fs::path& path) { return platform::Files::read(path).value_or(""); }

std::vector<std::string> namesIn(const fs::path& folder, std::string_view prefix = "") {
    std::vector<std::string> names;
    for (const auto& entry : platform::Files::list(folder).value_or(std::vector<platform::DirectoryEntry>{})) {
        if (entry.name.starts_with(prefix)) names.push_back(entry.name);
    }
    return names;
}

// A live environment over `folder`, with this test's name and clock for the envelopes.
Env folderEnvironment(const fs::path& folder, std::string device, double now) {
    Env env = Env::live([folder] { return std::optional<fs::path>(folder); });
    env.deviceName = [device] { return device; };
    env.now = [now] { return now; };
    return env;
}

class SyncFolderTest : public testing::EnglishTexts {
protected:
    std::unique_ptr<ConfigManager> machine(const std::string& name) {
        auto env = ConfigurationStoreEnvironment::live();
        env.notifications = &center;
        env.loadAPIKey = [] { return std::optional<std::string>(); };
        env.saveAPIKey = [](const std::string&) { return true; };
        env.credentials = credentials.client();
        return std::make_unique<ConfigManager>(ConfigManager::Options{base / name / "Fenro", true, std::move(env)});
    }

    fs::path base = testing::freshDirectory("sync");
    fs::path syncFolder = [this] {
        fs::create_directories(base / "Shared");
        return base / "Shared";
    }();
    platform::NotificationCenter center;
    testing::MemoryCredentials credentials;
};

TEST_F(SyncFolderTest, AChangeOnOneMachineReachesTheOtherThroughTheImportRoad) {
    auto first = machine("first");
    auto second = machine("second");
    AppConfig changed = first->config();
    changed.general.trailWidth = 8.5;
    changed.ai.apiKey = "sk-first-machine-9931";
    changed.ai.proxyURL = "http://ann:proxy-secret-55@proxy.example:8080";
    changed.ai.hasAcknowledgedDataTransfer = true;
    changed.profiles.front().rules.push_back(stroke("ULDRU", ActionModel::typeText("hello from the first")));
    ASSERT_TRUE(first->updateConfig(changed));
    AppConfig secondOwn = second->config();
    secondOwn.ai.apiKey = "sk-second-machine";
    ASSERT_TRUE(second->updateConfig(secondOwn));

    const Manager firstSync(folderEnvironment(syncFolder, "First", 1'800'000'000));
    const auto receipt = Manager::runPush(firstSync.environment(), first->config());
    ASSERT_TRUE(receipt) << receipt.error().description();
    EXPECT_EQ(receipt->deviceName, "First");
    EXPECT_EQ(receipt->uploadState, CloudUploadState::uploading);
    const std::string file = bytesOf(syncFolder / "Fenro" / "fenro_config_sync.fenroconfig");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.find('\n'), std::string::npos) << "the envelope is compact";
    for (const char* secret : {"sk-first-machine-9931", "proxy-secret-55", "ann:"}) EXPECT_EQ(file.find(secret), std::string::npos) << secret;

    const Manager secondSync(folderEnvironment(syncFolder, "Second", 1'800'000'100));
    const auto pulled = Manager::runPull(secondSync.environment());
    ASSERT_TRUE(pulled) << pulled.error().description();
    ASSERT_TRUE(*pulled);
    EXPECT_EQ((*pulled)->metadata, (CloudSyncMetadata{"First", 1'800'000'000, 1}));
    const auto candidate = Manager::candidate((*pulled)->config, second->config());
    ASSERT_TRUE(candidate) << candidate.error().description();
    ASSERT_TRUE(second->updateConfig(candidate->config));
    const AppConfig arrived = second->config();
    EXPECT_EQ(arrived.general.trailWidth, 8.5);
    EXPECT_EQ(arrived.profiles.front().rules.back().action, ActionModel::typeText("hello from the first"));
    EXPECT_EQ(arrived.ai.apiKey, "sk-second-machine") << "secrets stay on their machine";
    EXPECT_FALSE(arrived.ai.hasAcknowledgedDataTransfer) << "consent is given on each machine";
    EXPECT_EQ(secondSync.pull()->value().general.trailWidth, 8.5) << "the blocking pull reads the same";

    // A file that fails the checks is refused as an import would be, and nothing is applied.
    Json spoiled = Json::parse(file);
    spoiled["config"]["general"]["trailWidth"] = 99;
    ASSERT_TRUE(platform::Files::replaceAtomically(syncFolder / "Fenro" / "fenro_config_sync.fenroconfig", spoiled.dump()));
    EXPECT_EQ(Manager::runPull(secondSync.environment()).error(), CloudSyncFailure(ConfigTransferError::invalidConfiguration("general.trailWidth")));
}

TEST_F(SyncFolderTest, TwoChangesAtOnceLeaveTheLaterOneAndAConflictBackup) {
    // Each machine writes into its own copy of the synced folder; the syncing program then finds
    // both changed and keeps one as a conflicting copy beside the other.
    const fs::path firstReplica = base / "first-replica";
    const fs::path secondReplica = base / "second-replica";
    fs::create_directories(firstReplica);
    fs::create_directories(secondReplica);
    AppConfig earlier = minimal();
    earlier.general.trailWidth = 3;
    AppConfig later = minimal();
    later.general.trailWidth = 9;
    ASSERT_TRUE(Manager::runPush(folderEnvironment(firstReplica, "First", 1'800'000'200), earlier));
    ASSERT_TRUE(Manager::runPush(folderEnvironment(secondReplica, "Second", 1'800'000'500), later));
    const fs::path product = firstReplica / "Fenro";
    const std::string earlierBytes = bytesOf(product / "fenro_config_sync.fenroconfig");
    fs::copy_file(secondReplica / "Fenro" / "fenro_config_sync.fenroconfig",
                  product / "fenro_config_sync.sync-conflict-20271115-080000-SECOND.fenroconfig");

    // The folder's clock agrees with the envelopes': a time far past it would not be believed.
    clock().setWall(1'800'000'600);
    const auto pulled = Manager::runPull(folderEnvironment(firstReplica, "First", 1'800'000'600));
    ASSERT_TRUE(pulled) << pulled.error().description();
    ASSERT_TRUE(*pulled);
    EXPECT_EQ((*pulled)->config.general.trailWidth, 9) << "the later change wins";
    EXPECT_EQ((*pulled)->metadata->deviceName, "Second");
    EXPECT_EQ((*pulled)->resolvedConflictCount, 1);
    ASSERT_EQ((*pulled)->backupURLs.size(), 1u);
    EXPECT_EQ(bytesOf((*pulled)->backupURLs.front()), earlierBytes) << "the losing change is kept aside";
    EXPECT_TRUE((*pulled)->backupURLs.front().filename().string().ends_with("_0_current.fenroconfig"));
    EXPECT_EQ(namesIn(product, "fenro_config_sync.sync-conflict"), std::vector<std::string>{}) << "the conflict is resolved";
    EXPECT_EQ(Json::parse(bytesOf(product / "fenro_config_sync.fenroconfig")).at("deviceName"), "Second") << "the winner is promoted";

    // Equal times: the file's own content wins and nothing is promoted.
    fs::copy_file(firstReplica / "Fenro" / "fenro_config_sync.fenroconfig", product / "fenro_config_sync (conflicted copy).fenroconfig");
    const auto tie = Manager::runPull(folderEnvironment(firstReplica, "First", 1'800'000'700));
    ASSERT_TRUE(tie && *tie);
    EXPECT_EQ((*tie)->resolvedConflictCount, 1);
    EXPECT_EQ((*tie)->backupURLs.size(), 1u);

    // Conflict backups are never pruned, and a copy the syncing program brings back read after
    // read (the same bytes each time) is kept once: each read's loser points at that backup.
    const auto before = namesIn(product / "backups", "fenro_config_conflict_").size();
    for (int i = 0; i < 6; ++i) {
        clock().advance(1);
        fs::copy_file(secondReplica / "Fenro" / "fenro_config_sync.fenroconfig",
                      product / ("fenro_config_sync.sync-conflict-" + std::to_string(i) + ".fenroconfig"));
        const auto again = Manager::runPull(folderEnvironment(firstReplica, "First", 1'800'001'000 + i));
        ASSERT_TRUE(again && *again);
        EXPECT_EQ((*again)->resolvedConflictCount, 1);
        EXPECT_TRUE((*again)->backupURLs.empty()) << "read " << i << " wrote the same bytes again";
        ASSERT_EQ((*again)->losingVersions.size(), 1u);
        EXPECT_EQ((*again)->losingVersions.front().backupURL, (*tie)->backupURLs.front()) << "read " << i;
    }
    EXPECT_EQ(namesIn(product / "backups", "fenro_config_conflict_").size(), before);
    // A losing copy with other bytes still gets a backup of its own.
    later.general.trailWidth = 7;
    ASSERT_TRUE(Manager::runPush(folderEnvironment(secondReplica, "Second", 1'800'000'300), later));
    fs::copy_file(secondReplica / "Fenro" / "fenro_config_sync.fenroconfig", product / "fenro_config_sync.sync-conflict-other.fenroconfig");
    clock().advance(1);
    ASSERT_TRUE(Manager::runPull(folderEnvironment(firstReplica, "First", 1'800'001'100)));
    EXPECT_EQ(namesIn(product / "backups", "fenro_config_conflict_").size(), before + 1);
}

TEST_F(SyncFolderTest, PushesKeepTheNewestPreWriteBackupsAndRefuseWithoutAUsableFolder) {
    const Env env = folderEnvironment(syncFolder, "First", 1'800'000'000);
    for (int i = 0; i < 5; ++i) {
        clock().advance(1);
        AppConfig config = minimal();
        config.general.trailWidth = 2 + i;
        ASSERT_TRUE(Manager::runPush(env, config));
    }
    const auto backups = namesIn(syncFolder / "Fenro" / "backups", "fenro_config_sync_");
    ASSERT_EQ(backups.size(), Env::preWriteBackupsKept);
    // The newest backup holds the file the last push replaced.
    const auto newest = *std::max_element(backups.begin(), backups.end());
    EXPECT_EQ(Json::parse(bytesOf(syncFolder / "Fenro" / "backups" / newest)).at("config").at("general").at("trailWidth"), 5);

    struct Case {
        std::string name;
        std::optional<fs::path> folder;
        CloudSyncError expected;
    };
    fs::path aFile = base / "a-file";
    platform::Files::replaceAtomically(aFile, "x");
    for (const auto& c : std::vector<Case>{{"no folder chosen", std::nullopt, CloudSyncError::notSignedIn},
                                           {"folder gone", base / "missing", CloudSyncError::iCloudDriveDisabled},
                                           {"not a folder", aFile, CloudSyncError::iCloudDriveDisabled}}) {
        Env broken = Env::live([folder = c.folder] { return folder; });
        const Manager manager(broken);
        EXPECT_EQ(manager.push(minimal()).error(), CloudSyncFailure(c.expected)) << c.name;
        EXPECT_EQ(manager.pull().error(), CloudSyncFailure(c.expected)) << c.name;
    }
    // An empty folder: nothing to pull, nothing to inspect.
    const Env empty = folderEnvironment(base / "first-replica", "First", 0);
    fs::create_directories(base / "first-replica");
    EXPECT_EQ(Manager::runPull(empty).value(), std::nullopt);
    EXPECT_EQ(Manager::runInspect(empty).value(), std::nullopt);
    const auto summary = Manager::runInspect(env);
    ASSERT_TRUE(summary && *summary);
    EXPECT_TRUE((*summary)->isReadableConfig);
    EXPECT_EQ((*summary)->profileCount, 2);
    EXPECT_EQ((*summary)->ruleCount, 2);
    EXPECT_EQ((*summary)->deviceName, "First");
    EXPECT_NE(description(CloudSyncError::notSignedIn).find("sync folder"), std::string::npos);
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string envelopeBytes(const std::string& device, double syncedAt, double trailWidth) {
    AppConfig config = minimal();
    config.general.trailWidth = trailWidth;
    return *CloudSyncEnvelope{1, device, syncedAt, std::nullopt, config}.encode();
}

// Six machines wrote at once: one read settles them all, and every configuration that lost is
// kept aside with its own bytes and named in the outcome; nothing another machine wrote vanishes.
TEST_F(SyncFolderTest, ManyMachinesCopiesAreAllKeptWhenOneReadSettlesThem) {
    const fs::path product = syncFolder / "Fenro";
    constexpr double now = 1'800'000'000;
    ASSERT_TRUE(Manager::runPush(folderEnvironment(syncFolder, "base", now - 100), [] {
        AppConfig config = minimal();
        config.general.trailWidth = 2;
        return config;
    }()));
    std::map<std::string, std::string> written{{"base", bytesOf(product / "fenro_config_sync.fenroconfig")}};
    for (int i = 1; i <= 6; ++i) {
        const std::string device = "machine" + std::to_string(i);
        written[device] = envelopeBytes(device, now - 90 + i, 2 + i);
        ASSERT_TRUE(platform::Files::replaceAtomically(product / ("fenro_config_sync.sync-conflict-" + device + ".fenroconfig"), written[device], 0600));
    }
    clock().setWall(now);
    const auto pulled = Manager::runPull(folderEnvironment(syncFolder, "base", now));
    ASSERT_TRUE(pulled && *pulled) << (pulled ? "" : pulled.error().description());
    EXPECT_EQ((*pulled)->metadata->deviceName, "machine6") << "the newest wins";
    EXPECT_EQ((*pulled)->resolvedConflictCount, 6);
    ASSERT_EQ((*pulled)->losingVersions.size(), 6u);
    std::set<std::string> kept;
    for (const auto& loser : (*pulled)->losingVersions) {
        ASSERT_TRUE(loser.deviceName && loser.backupURL) << loser.id;
        EXPECT_EQ(bytesOf(*loser.backupURL), written[*loser.deviceName]) << *loser.deviceName << " is kept with its own bytes";
        kept.insert(*loser.deviceName);
    }
    EXPECT_EQ(kept, (std::set<std::string>{"base", "machine1", "machine2", "machine3", "machine4", "machine5"}));
    EXPECT_EQ(namesIn(product / "backups", "fenro_config_conflict_").size(), 6u);
    EXPECT_EQ(namesIn(product, "fenro_config_sync.sync-conflict"), std::vector<std::string>{});

    // A loser whose backup cannot be written stays where it is, named; the others are settled.
    // (A folder where its backup would go; the folder lists the copies in no set order.)
    const std::string stamp = std::to_string(static_cast<std::int64_t>(now + 10) * 1000);
    for (const char* slot : {"_1_conflict-0", "_2_conflict-1"}) {
        fs::create_directories(product / "backups" / ("fenro_config_conflict_" + stamp + slot + ".fenroconfig") / "occupied");
    }
    const fs::path stuck = product / "fenro_config_sync.sync-conflict-a-stuck.fenroconfig";
    ASSERT_TRUE(platform::Files::replaceAtomically(stuck, envelopeBytes("stuck", now - 50, 4), 0600));
    ASSERT_TRUE(platform::Files::replaceAtomically(product / "fenro_config_sync.sync-conflict-b-later.fenroconfig",
                                                   envelopeBytes("later", now + 5, 5), 0600));
    clock().setWall(now + 10);
    const auto second = Manager::runPull(folderEnvironment(syncFolder, "base", now + 10));
    ASSERT_TRUE(second && *second) << (second ? "" : second.error().description());
    EXPECT_EQ((*second)->metadata->deviceName, "later");
    EXPECT_TRUE(platform::Files::exists(stuck)) << "a copy that could not be kept is not removed";
    ASSERT_EQ((*second)->ignoredCopies.size(), 1u);
    EXPECT_EQ((*second)->ignoredCopies.front().reason, CloudIgnoredCopy::Reason::notKept);

    // The sync file's own content is never replaced before it is kept.
    for (const char* slot : {"_1_conflict-0", "_2_conflict-1"}) fs::remove_all(product / "backups" / ("fenro_config_conflict_" + stamp + slot + ".fenroconfig"));
    const std::string own = bytesOf(product / "fenro_config_sync.fenroconfig");
    const std::string blockedOwn = "fenro_config_conflict_" + std::to_string(static_cast<std::int64_t>(now + 20) * 1000) + "_0_current.fenroconfig";
    fs::create_directories(product / "backups" / blockedOwn / "occupied");
    ASSERT_TRUE(platform::Files::replaceAtomically(product / "fenro_config_sync.sync-conflict-c-newest.fenroconfig",
                                                   envelopeBytes("newest", now + 15, 6), 0600));
    clock().setWall(now + 20);
    EXPECT_FALSE(Manager::runPull(folderEnvironment(syncFolder, "base", now + 20)));
    EXPECT_EQ(bytesOf(product / "fenro_config_sync.fenroconfig"), own);
    EXPECT_TRUE(platform::Files::exists(product / "fenro_config_sync.sync-conflict-c-newest.fenroconfig"));
}

// Backups that repeat one another (kept by earlier versions read after read, or by two machines
// that settled the same copy) are kept once, the oldest, so every machine keeps the same file; a
// backup whose bytes no other holds is never removed. The read says what the backups take.
TEST_F(SyncFolderTest, RepeatedBackupsAreKeptOnceAndTheReadTellsWhatTheBackupsTake) {
    const fs::path product = syncFolder / "Fenro";
    const fs::path backups = product / "backups";
    constexpr double now = 1'800'000'000;
    ASSERT_TRUE(Manager::runPush(folderEnvironment(syncFolder, "Own", now - 100), minimal()));
    fs::create_directories(backups);
    const std::string repeated = envelopeBytes("Laptop", now - 500, 4);
    std::string sameSize = repeated;
    sameSize.back() = sameSize.back() == '}' ? ' ' : '}';
    const auto plantBackup = [&](std::int64_t stamp, const std::string& rest, const std::string& bytes) {
        const std::string name = "fenro_config_conflict_" + std::to_string(stamp) + rest;
        EXPECT_TRUE(platform::Files::replaceAtomically(backups / name, bytes, 0600));
        return name;
    };
    std::vector<std::string> expected;
    expected.push_back(plantBackup(1'700'000'000'000, "_1_conflict-0.fenroconfig", repeated));
    for (int i = 1; i < 40; ++i) plantBackup(1'700'000'000'000 + i * 1000, "_1_conflict-0.fenroconfig", repeated);
    // Another machine's backup of other bytes, and one as long as the repeated ones but not theirs.
    expected.push_back(plantBackup(1'700'000'000'500, "_0_current.fenroconfig", envelopeBytes("Studio", now - 400, 5)));
    expected.push_back(plantBackup(1'700'000'000'700, "_2_conflict-1.fenroconfig", sameSize));
    // The same copy comes back once more.
    ASSERT_TRUE(platform::Files::replaceAtomically(product / "fenro_config_sync.sync-conflict-again.fenroconfig", repeated, 0600));
    clock().setWall(now);
    const auto pulled = Manager::runPull(folderEnvironment(syncFolder, "Own", now));
    ASSERT_TRUE(pulled && *pulled) << (pulled ? "" : pulled.error().description());
    EXPECT_EQ((*pulled)->resolvedConflictCount, 1);
    EXPECT_TRUE((*pulled)->backupURLs.empty()) << "nothing new was written";
    ASSERT_EQ((*pulled)->losingVersions.size(), 1u);
    EXPECT_EQ((*pulled)->losingVersions.front().backupURL, backups / expected.front()) << "the oldest is the one kept";
    auto names = namesIn(backups, "fenro_config_conflict_");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(bytesOf(backups / "fenro_config_conflict_1700000000700_2_conflict-1.fenroconfig"), sameSize);

    std::uint64_t total = 0;
    for (const auto& name : namesIn(backups)) total += fs::file_size(backups / name);
    ASSERT_TRUE((*pulled)->backups);
    EXPECT_EQ(*(*pulled)->backups, (CloudBackupsUsage{backups, total}));
    // A read that settles nothing tells it too.
    const auto quiet = Manager::runPull(folderEnvironment(syncFolder, "Own", now + 1));
    ASSERT_TRUE(quiet && *quiet);
    EXPECT_EQ((*quiet)->backups, (*pulled)->backups);
}

// A backup's index counts the copies that took part in the choice (the sync file's own content
// 0): a version that could not be read, was empty or was no sync file moves no later one's number.
TEST_F(SyncFolderTest, AConflictBackupsIndexCountsOnlyTheCopiesThatTookPart) {
    constexpr double now = 1'800'000'000;
    const std::string winner = envelopeBytes("Own", now - 10, 3);
    const std::string loser = envelopeBytes("Other", now - 20, 4);
    const auto version = [](std::string id, std::optional<std::string> bytes) {
        CloudConflictVersion v;
        v.id = std::move(id);
        v.readData = [bytes]() -> CloudSyncResult<std::string> {
            if (!bytes) return std::unexpected(CloudSyncFailure(CloudSyncError::unavailable));
            return *bytes;
        };
        v.markResolved = [] { return CloudSyncResult<void>(); };
        return v;
    };
    const struct {
        const char* name;
        std::optional<std::string> first, second;
    } cases[] = {
        {"the first two unreadable", std::nullopt, std::nullopt},
        {"one unreadable, one empty", std::nullopt, std::string()},
        {"one no sync file, one unreadable", std::string("notes: not a configuration"), std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path backups = testing::freshDirectory("sync-index");
        platform::FileDescriptor folder(::open(backups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder.isValid());
        const auto outcome = Env::resolveConflicts(winner, std::nullopt, {version("conflict-0", c.first), version("conflict-1", c.second), version("conflict-2", loser)},
                                                   folder, backups, now, [](const std::string&) { return CloudSyncResult<void>(); });
        ASSERT_TRUE(outcome) << c.name;
        ASSERT_EQ(outcome->backupURLs.size(), 1u) << c.name;
        EXPECT_EQ(outcome->backupURLs.front().filename().string(), "fenro_config_conflict_1800000000000_1_conflict-2.fenroconfig") << c.name;
    }
}

nlink_t linksOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_nlink : 0;
}

// A hard link in the backups folder named like a backup holds a file that lives elsewhere, which
// may change or vanish there: it never stands for a losing copy's bytes, never outranks a backup
// of the program's own, is not counted among the backups, and is left where it is.
TEST_F(SyncFolderTest, AHardLinkNamedLikeABackupIsNotTakenForOne) {
    constexpr double now = 1'800'000'000;
    const std::string losing = envelopeBytes("Laptop", now - 500, 4);
    const std::string link = "fenro_config_conflict_1700000000000_1_conflict-0.fenroconfig";
    const std::string ownBackup = "fenro_config_conflict_1700000000500_1_conflict-0.fenroconfig";
    const struct {
        const char* name;
        bool ownBackupBefore;
    } cases[] = {
        {"the link alone holds the losing bytes", false},
        {"the link is older than a backup of the same bytes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / c.name;
        const fs::path product = folder / "Fenro";
        const fs::path backups = product / "backups";
        const fs::path outside = base / (std::string(c.name) + ".outside");
        fs::create_directories(folder);
        ASSERT_TRUE(Manager::runPush(folderEnvironment(folder, "Own", now - 100), minimal()));
        fs::create_directories(backups);
        ASSERT_TRUE(platform::Files::replaceAtomically(outside, losing, 0600));
        fs::create_hard_link(outside, backups / link);
        if (c.ownBackupBefore) {
            ASSERT_TRUE(platform::Files::replaceAtomically(backups / ownBackup, losing, 0600));
        }
        const fs::path copy = product / "fenro_config_sync.sync-conflict-laptop.fenroconfig";
        ASSERT_TRUE(platform::Files::replaceAtomically(copy, losing, 0600));
        clock().setWall(now);
        const auto pulled = Manager::runPull(folderEnvironment(folder, "Own", now));
        ASSERT_TRUE(pulled && *pulled) << (pulled ? "" : pulled.error().description());
        ASSERT_EQ((*pulled)->losingVersions.size(), 1u);
        const auto kept = (*pulled)->losingVersions.front().backupURL;
        ASSERT_TRUE(kept);
        EXPECT_NE(*kept, backups / link) << "the losing copy is kept in a file of the program's own";
        if (c.ownBackupBefore) {
            EXPECT_EQ(*kept, backups / ownBackup);
        }
        EXPECT_EQ(linksOf(*kept), 1u);
        EXPECT_FALSE(platform::Files::exists(copy)) << "the copy is settled once it is kept";
        EXPECT_EQ(linksOf(backups / link), 2u) << "the link is not removed";
        std::uint64_t own = 0;
        for (const auto& name : namesIn(backups)) own += linksOf(backups / name) == 1 ? fs::file_size(backups / name) : 0;
        ASSERT_TRUE((*pulled)->backups);
        EXPECT_EQ((*pulled)->backups->bytes, own) << "the link is not counted";
        // What the file elsewhere becomes does not touch the backup.
        std::ofstream(outside, std::ios::trunc) << "changed elsewhere";
        EXPECT_EQ(bytesOf(*kept), losing);
    }

    // A link named like the newest pre-write backup does not push one of the program's own out.
    const fs::path product = syncFolder / "Fenro";
    const fs::path outside = base / "pre-write.outside";
    ASSERT_TRUE(platform::Files::replaceAtomically(outside, losing, 0600));
    fs::create_directories(product / "backups");
    const fs::path newest = product / "backups" / "fenro_config_sync_9999999999999.fenroconfig";
    fs::create_hard_link(outside, newest);
    for (int i = 0; i < 5; ++i) {
        clock().advance(1);
        ASSERT_TRUE(Manager::runPush(folderEnvironment(syncFolder, "Own", now + i), minimal()));
    }
    std::size_t own = 0;
    for (const auto& name : namesIn(product / "backups", "fenro_config_sync_")) own += linksOf(product / "backups" / name) == 1 ? 1 : 0;
    EXPECT_EQ(own, Env::preWriteBackupsKept);
    EXPECT_EQ(linksOf(newest), 2u);
    EXPECT_EQ(bytesOf(outside), losing);
}

// The folder is shared with other machines (whose syncing program carries links) and perhaps
// other users: what is planted there must not be read through, waited on, or copied out.
TEST_F(SyncFolderTest, ALinkOrASpecialFilePlantedInTheFolderIsNeitherReadNorCopied) {
    const fs::path product = syncFolder / "Fenro";
    const fs::path syncFile = product / "fenro_config_sync.fenroconfig";
    const fs::path key = base / "id_private_key";
    const std::string secret = "-----BEGIN PRIVATE KEY----- do-not-copy-7781";
    ASSERT_TRUE(platform::Files::replaceAtomically(key, secret, 0600));
    const Env env = folderEnvironment(syncFolder, "First", 1'800'000'000);
    ASSERT_TRUE(Manager::runPush(env, minimal()));
    clock().advance(1);
    ASSERT_TRUE(Manager::runPush(env, minimal()));

    struct Plant {
        std::string name;
        std::function<void()> make;
    };
    const std::vector<Plant> plants{
        {"a link to a key", [&] { fs::create_symlink(key, syncFile); }},
        {"a link to a folder", [&] { fs::create_symlink(base, syncFile); }},
        {"a folder", [&] { fs::create_directory(syncFile); }},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.name);
        fs::remove_all(syncFile);
        plant.make();
        EXPECT_EQ(Manager::runPull(env).error(), CloudSyncFailure(CloudSyncError::untrustedFile));
        EXPECT_EQ(Manager::runInspect(env).error(), CloudSyncFailure(CloudSyncError::untrustedFile));
        clock().advance(1);
        if (plant.name != "a folder") {
            // The push replaces the link itself, and keeps no copy of what it named.
            ASSERT_TRUE(Manager::runPush(env, minimal()));
            EXPECT_EQ(platform::Files::lstat(syncFile)->type, platform::FileType::regular);
        }
        EXPECT_EQ(bytesOf(key), secret);
    }
    // A regular file of this user that is no sync file is not copied either.
    fs::remove_all(syncFile);
    ASSERT_TRUE(platform::Files::replaceAtomically(syncFile, secret, 0600));
    clock().advance(1);
    ASSERT_TRUE(Manager::runPush(env, minimal()));

    const auto backups = namesIn(product / "backups");
    ASSERT_FALSE(backups.empty());
    for (const auto& name : backups) {
        EXPECT_EQ(bytesOf(product / "backups" / name).find("do-not-copy"), std::string::npos) << name;
        EXPECT_EQ(modeOf(product / "backups" / name), 0600u) << name << " is for this user only";
    }
}

TEST_F(SyncFolderTest, AFifoAsTheSyncFileNeitherHangsThePullNorHoldsTheLock) {
    const Env env = folderEnvironment(syncFolder, "First", 1'800'000'000);
    ASSERT_TRUE(Manager::runPush(env, minimal()));
    const fs::path syncFile = syncFolder / "Fenro" / "fenro_config_sync.fenroconfig";
    fs::remove(syncFile);
    ASSERT_EQ(::mkfifo(syncFile.c_str(), 0600), 0);
    auto pull = std::async(std::launch::async, [&] { return Manager::runPull(env); });
    const bool answered = pull.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the pull waits on the FIFO, holding the folder's lock";
    if (!answered) {
        // Let the stuck open go, so the test ends.
        const int writer = ::open(syncFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    const auto result = pull.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CloudSyncFailure(CloudSyncError::untrustedFile));
    // The lock is free: another writer syncs at once, and replaces the FIFO.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Manager::runPush(folderEnvironment(syncFolder, "Second", 1'800'000'100), minimal()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(platform::Files::lstat(syncFile)->type, platform::FileType::regular);
}

// A conflict copy must not take over by claiming a late time: not one another user left, and not
// one from a machine whose clock runs far ahead. The losing version is offered for review.
TEST_F(SyncFolderTest, ACopyFromAnotherUserOrTheFarFutureDoesNotTakeOver) {
    const fs::path product = syncFolder / "Fenro";
    const fs::path syncFile = product / "fenro_config_sync.fenroconfig";
    constexpr double now = 1'800'000'000;
    constexpr double year2100 = 4'102'444'800;
    AppConfig own = minimal();
    own.general.trailWidth = 3;
    ASSERT_TRUE(Manager::runPush(folderEnvironment(syncFolder, "Own", now - 100), own));
    const auto pullAt = [&](double when) {
        clock().setWall(when);
        return Manager::runPull(folderEnvironment(syncFolder, "Own", when));
    };
    const auto plant = [&](const std::string& name, const std::string& bytes) {
        const fs::path path = product / ("fenro_config_sync.sync-conflict-" + name + ".fenroconfig");
        EXPECT_TRUE(platform::Files::replaceAtomically(path, bytes, 0644));
        return path;
    };

    if (::geteuid() == 0) {
        // Another user's copy is left alone and named; the user's own configuration stays.
        const fs::path foreign = plant("FOREIGN", envelopeBytes("Intruder", year2100, 9));
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        const auto pulled = pullAt(now);
        ASSERT_TRUE(pulled && *pulled) << (pulled ? "" : pulled.error().description());
        EXPECT_EQ((*pulled)->config.general.trailWidth, 3);
        EXPECT_EQ((*pulled)->metadata->deviceName, "Own");
        ASSERT_EQ((*pulled)->ignoredCopies.size(), 1u);
        EXPECT_EQ((*pulled)->ignoredCopies.front().path, foreign);
        EXPECT_EQ((*pulled)->ignoredCopies.front().reason, CloudIgnoredCopy::Reason::notOwnRegularFile);
        EXPECT_EQ((*pulled)->resolvedConflictCount, 0);
        EXPECT_TRUE((*pulled)->backupURLs.empty()) << "the own configuration is not moved aside";
        EXPECT_TRUE(platform::Files::exists(foreign)) << "another user's file is not removed";
        fs::remove(foreign);
    } else {
        // Only root can give a file to another user; the rest of the test holds for everyone.
        RecordProperty("foreignCopy", "not tested: the tests do not run as root");
    }

    // This user's copy from a clock far ahead loses to a believable time, and is offered for review.
    plant("FASTCLOCK", envelopeBytes("Fast", year2100, 7));
    const auto pulled = pullAt(now);
    ASSERT_TRUE(pulled && *pulled);
    EXPECT_EQ((*pulled)->config.general.trailWidth, 3);
    EXPECT_EQ(Json::parse(bytesOf(syncFile)).at("deviceName"), "Own");
    ASSERT_EQ((*pulled)->losingVersions.size(), 1u);
    const auto& loser = (*pulled)->losingVersions.front();
    EXPECT_TRUE(loser.wasFutureDated);
    EXPECT_FALSE(loser.wasSyncFile);
    EXPECT_EQ(loser.deviceName, "Fast");
    EXPECT_EQ(loser.syncedAt, year2100);
    ASSERT_TRUE(loser.backupURL);
    EXPECT_EQ(modeOf(*loser.backupURL), 0600u);
    const auto review = decodeCloudPayload(bytesOf(*loser.backupURL));
    ASSERT_TRUE(review);
    EXPECT_EQ(review->first.general.trailWidth, 7);
    EXPECT_TRUE(Manager::candidate(review->first, own)) << "the caller can take it instead";

    // A sync file that already claims the far future does not keep winning.
    ASSERT_TRUE(platform::Files::replaceAtomically(syncFile, envelopeBytes("Fast", year2100, 7)));
    plant("LATER", envelopeBytes("Second", now + 50, 5));
    const auto later = pullAt(now + 60);
    ASSERT_TRUE(later && *later);
    EXPECT_EQ((*later)->config.general.trailWidth, 5);
    ASSERT_EQ((*later)->losingVersions.size(), 1u);
    EXPECT_TRUE((*later)->losingVersions.front().wasSyncFile);
    EXPECT_TRUE((*later)->losingVersions.front().wasFutureDated);

    // A little ahead is believed: clocks in a sync group differ.
    plant("AHEAD", envelopeBytes("Ahead", now + 60 + Env::futureToleranceSeconds - 10, 6));
    const auto ahead = pullAt(now + 60);
    ASSERT_TRUE(ahead && *ahead);
    EXPECT_EQ((*ahead)->config.general.trailWidth, 6);
    EXPECT_FALSE((*ahead)->losingVersions.front().wasFutureDated);

    // A copy that is no sync file stays where it is and is named; it is never copied.
    const fs::path stray = plant("NOTES", "notes: not a configuration");
    const auto strayPull = pullAt(now + 70);
    ASSERT_TRUE(strayPull && *strayPull);
    ASSERT_EQ((*strayPull)->ignoredCopies.size(), 1u);
    EXPECT_EQ((*strayPull)->ignoredCopies.front().reason, CloudIgnoredCopy::Reason::notSyncPayload);
    EXPECT_TRUE(platform::Files::exists(stray));
    fs::remove(stray);

    // Links and FIFOs named like copies are named too, and left.
    const fs::path key = base / "key";
    ASSERT_TRUE(platform::Files::replaceAtomically(key, envelopeBytes("Key", now + 80, 8), 0600));
    const fs::path link = product / "fenro_config_sync.sync-conflict-LINK.fenroconfig";
    fs::create_symlink(key, link);
    const fs::path fifo = product / "fenro_config_sync.sync-conflict-FIFO.fenroconfig";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto planted = pullAt(now + 90);
    ASSERT_TRUE(planted && *planted);
    EXPECT_EQ((*planted)->config.general.trailWidth, 6) << "the link's target does not win";
    ASSERT_EQ((*planted)->ignoredCopies.size(), 2u);
    for (const auto& ignored : (*planted)->ignoredCopies) EXPECT_EQ(ignored.reason, CloudIgnoredCopy::Reason::notOwnRegularFile);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(platform::Files::exists(fifo));
}

// Runs only inside the child of the test below: pushes two large configurations in turn until it is killed.
TEST(SyncFolderKillChild, PushesUntilKilled) {
    const std::string folder = testing::childVariable(killFolderVariable);
    if (folder.empty()) GTEST_SKIP() << "runs only as the child of SyncFolderKill";
    const Env env = folderEnvironment(folder, "Child", 1'800'000'000);
    AppConfig big = minimal();
    for (int i = 0; i < 3'000; ++i) big.profiles[1].rules.push_back(stroke("", ActionModel::typeText(std::string(200, 'x')), "Rule"));
    for (std::size_t i = 0; i < big.profiles[1].rules.size(); ++i) {
        big.profiles[1].rules[i].gestureType = GestureType::trackpadTap(2 + static_cast<int>(i % 4));
    }
    for (int round = 0;; ++round) {
        AppConfig config = round % 2 ? big : minimal();
        config.general.trailWidth = round % 2 ? 9 : 3;
        // Validation would refuse the repeated taps; the write does not care.
        (void)Manager::runPush(env, config);
    }
}

TEST_F(SyncFolderTest, AKillDuringAWriteLeavesTheLastGoodFile) {
    const Env env = folderEnvironment(syncFolder, "Parent", 1'800'000'000);
    ASSERT_TRUE(Manager::runPush(env, minimal()));
    std::mt19937 random(42);
    for (int kill = 0; kill < 6; ++kill) {
        const pid_t child = testing::spawnTestChild("SyncFolderKillChild.PushesUntilKilled", {{killFolderVariable, syncFolder.string()}},
                                                    base / "child.log");
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 250));
        ::kill(child, SIGKILL);
        const int status = testing::waitForChild(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << bytesOf(base / "child.log");
        // The file is whole: one of the two configurations, never a mix or a truncation.
        const std::string bytes = bytesOf(syncFolder / "Fenro" / "fenro_config_sync.fenroconfig");
        const Json json = Json::parse(bytes, nullptr, false);
        ASSERT_TRUE(json.is_object()) << "kill " << kill << ": " << bytes.size() << " bytes";
        const double width = json.at("config").at("general").at("trailWidth").get<double>();
        EXPECT_TRUE(width == 3 || width == 9) << width;
    }
    // The lock died with the child, and the next write clears what it left half written. A kill
    // between a write's backup and its pruning leaves one backup more; the next write prunes it,
    // so the backups are counted after that write.
    ASSERT_TRUE(Manager::runPush(env, minimal()));
    EXPECT_EQ(namesIn(syncFolder / "Fenro" / "backups", "fenro_config_sync_").size(), Env::preWriteBackupsKept) << "the child did write";
    EXPECT_EQ(namesIn(syncFolder / "Fenro", ".fenro_config_sync.fenroconfig.tmp-"), std::vector<std::string>{});
    EXPECT_EQ(Manager::runPull(env).value()->config.general, minimal().general);
}

// The manager over replaced operations: what it asks of the store and when.
struct ScriptedStore {
    std::vector<CloudItemDownloadState> states;
    int inspections = 0;
    int triggers = 0;
    std::vector<std::string> writes;
    std::optional<std::string> stored;

    Env environment() {
        Env env;
        env.preflightContainer = [] { return CloudSyncResult<void>(); };
        env.inspectDownloadState = [this] {
            const auto state = states.at(std::min<std::size_t>(inspections, states.size() - 1));
            ++inspections;
            return CloudSyncResult<CloudItemDownloadState>(state);
        };
        env.triggerDownload = [this] {
            ++triggers;
            return CloudSyncResult<void>();
        };
        env.writeCoordinated = [this](const std::string& data) {
            writes.push_back(data);
            stored = data;
            return CloudSyncResult<CloudItemUploadInspection>(CloudItemUploadInspection{true, true, false, ""});
        };
        env.readCoordinatedWithConflicts = [this] { return CloudSyncResult<Env::ReadOutcome>(Env::ReadOutcome{stored, 0, {}}); };
        env.deviceName = [] { return "Desk"; };
        env.now = [] { return 1'800'000'000.75; };
        env.downloadPollIntervalNanoseconds = 0;
        env.downloadTimeoutSeconds = 0.5;
        return env;
    }
};

TEST_F(EnglishTexts, TheManagerWaitsForAnArrivingFileOnlyInItsAsynchronousForms) {
    const auto notYet = CloudItemDownloadState::notDownloaded(false);
    ScriptedStore store{{notYet, notYet, CloudItemDownloadState::downloaded()}};
    const Manager manager(store.environment());
    EXPECT_EQ(manager.push(minimal()).error(), CloudSyncFailure(CloudSyncError::downloadingFromCloud));
    EXPECT_EQ(store.triggers, 1);
    EXPECT_TRUE(store.writes.empty());

    std::optional<CloudSyncResult<CloudSyncReceipt>> receipt;
    manager.pushAsync(minimal(), [&](CloudSyncResult<CloudSyncReceipt> result) { receipt = std::move(result); });
    ASSERT_TRUE(loop().runUntil([&] { return receipt.has_value(); }));
    ASSERT_TRUE(*receipt) << receipt->error().description();
    EXPECT_EQ((*receipt)->uploadState, CloudUploadState::localOnlyUnverified) << "an upload error text, even empty, is not verified";
    EXPECT_EQ((*receipt)->syncedAt, 1'800'000'000);
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_NE(store.writes.front().find("\"syncedAt\":\"2027-01-15T08:00:00Z\""), std::string::npos);

    ScriptedStore never{{notYet}};
    Env impatient = never.environment();
    impatient.downloadTimeoutSeconds = 0;
    EXPECT_EQ(Manager::runPull(impatient).error(), CloudSyncFailure(CloudSyncError::downloadingFromCloud));
    EXPECT_EQ(never.triggers, 1);
    EXPECT_EQ(never.inspections, 1) << "no wait at all with a zero time-out";

    std::atomic<bool> cancelled{true};
    EXPECT_TRUE(Manager::runPush(store.environment(), minimal(), &cancelled).error().isCancelled());
    ScriptedStore slow{{notYet}};
    Env waiting = slow.environment();
    waiting.downloadTimeoutSeconds = 30;
    std::optional<CloudSyncResult<std::optional<CloudSyncPullResult>>> pulled;
    auto task = Manager(waiting).pullAsync([&](auto result) { pulled = std::move(result); });
    task->cancel();
    ASSERT_TRUE(loop().runUntil([&] { return pulled.has_value(); }));
    EXPECT_TRUE(pulled->error().isCancelled());
}

TEST_F(EnglishTexts, PulledPayloadsAreReadLikeImports) {
    AppConfig config = minimal();
    const CloudSyncEnvelope envelope{1, "Desk", 1'800'000'000, std::nullopt, config};
    const std::string good = *envelope.encode();
    Json json = Json::parse(good);
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json copy = json;
        change(copy);
        return copy.dump();
    };
    EXPECT_EQ(decodeCloudPayload(good)->second, (CloudSyncMetadata{"Desk", 1'800'000'000, 1}));
    EXPECT_TRUE(decodeCloudPayload(with([](Json& j) { j["exportedAt"] = nullptr; })));
    EXPECT_FALSE(decodeCloudPayload(*ConfigurationTransfer::encode(config, true))->second) << "an export bundle has no metadata";
    struct Case {
        std::string name;
        std::string data;
        CloudSyncFailure expected;
    };
    const std::vector<Case> cases{
        {"too large", good + std::string(8'000'001 - good.size(), ' '), CloudSyncError::payloadTooLarge},
        {"newer", with([](Json& j) { j["schemaVersion"] = 2; }), ConfigTransferError::unsupportedSchema(2)},
        {"older", with([](Json& j) { j["schemaVersion"] = 0; }), ConfigTransferError::unsupportedSchema(0)},
        {"no version", with([](Json& j) { j.erase("schemaVersion"); }), ConfigTransferError::invalidFormat()},
        {"bad date", with([](Json& j) { j["syncedAt"] = 5; }), ConfigTransferError::invalidFormat()},
        {"garbage", "\x01\x02garbage", ConfigTransferError::invalidFormat()},
        {"empty", "", ConfigTransferError::invalidFormat()},
        {"truncated", good.substr(0, 40), ConfigTransferError::invalidFormat()},
        {"legacy rule list",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>pattern</key><string>U</string><key>shortcut</key><string>cmd+c</string></dict></plist>",
         ConfigTransferError::invalidFormat()},
    };
    for (const auto& c : cases) {
        const auto decoded = decodeCloudPayload(c.data);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.expected) << c.name << ": " << decoded.error().description();
    }
    EXPECT_EQ((CloudItemUploadInspection{false, true, false, std::nullopt}).resolvedUploadState(), CloudUploadState::localOnlyUnverified);
    EXPECT_EQ((CloudItemUploadInspection{true, false, false, std::nullopt}).resolvedUploadState(), CloudUploadState::uploading);
    EXPECT_EQ((CloudItemUploadInspection{true, true, false, std::nullopt}).resolvedUploadState(), CloudUploadState::uploaded);
    EXPECT_FALSE(cloudUploadStateFromString("Uploaded"));
    EXPECT_EQ(cloudUploadStateFromString("localOnlyUnverified"), CloudUploadState::localOnlyUnverified);
    struct HostRow {
        const char* host;
        const char* device;
    };
    // Only the mDNS suffix at the end goes: a ".local" inside the name is part of it.
    for (const auto& row : {HostRow{"studio.local", "studio"}, HostRow{"box.localdomain", "box.localdomain"},
                            HostRow{"my.local.lan", "my.local.lan"}, HostRow{"a.local.local", "a.local"}, HostRow{".local", ""}}) {
        EXPECT_EQ(deviceNameFrom("  ", std::string(row.host)), row.device) << row.host;
    }
    EXPECT_EQ(deviceNameFrom(" Ann's Desk ", "x"), "Ann's Desk");
    EXPECT_EQ(deviceNameFrom(std::nullopt, " "), "Linux");
}

} // namespace
} // namespace morvane
