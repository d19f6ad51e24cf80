// The sync folder when it is not what it seems: links and others' folders inside it, a full disk,
// a read-only file system. Each refusal says why, and nothing that is not this program's is touched.
#include "MorvaneCore/Exchange/CloudConfigurationEnvironment.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/GestureCloudSyncManager.hpp"
#include "MorvaneCoreTests/Exchange/ExchangeTestSupport.hpp"
#include "MorvaneCoreTests/Storage/Support/StorageTestSupport.hpp"
#include "Platform/Host/Files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Env = CloudConfigurationEnvironment;
using Manager = GestureCloudSyncManager;
using testing::minimal;

// Every file under the folder with its bytes (links by what they point to).
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = entry.path().lexically_relative(folder).string();
        // Links are tested first because is_regular_file follows them. The iterator does not
        // descend into linked folders by default, so a link stays a single entry.
        if (entry.is_symlink()) contents[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) contents[relative] = platform::Files::read(entry.path()).value_or("?");
        else contents[relative] = "(folder)";
    }
    return contents;
}

// Looks at the path itself, even if it is a link. The mask also keeps the set-id and sticky bits,
// and a failed lookup gives 0, which no test here expects.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Gives a test an existing sync folder, a product path inside it, and a separate folder of the
// person's own. The member initialisers run in declaration order and the later ones use base and
// syncFolder, so that order must stay.
class SyncFolderRefusals : public testing::EnglishTexts {
protected:
    // A live environment aimed at the test folder, with a fixed device name and time. Its time
    // does not move between calls; tests that need pushes a second apart advance clock() instead.
    Env environment(double now = 1'800'000'000) const {
        Env env = Env::live([folder = syncFolder] { return std::optional<fs::path>(folder); });
        env.deviceName = [] { return std::string("First"); };
        env.now = [now] { return now; };
        return env;
    }

    fs::path base = testing::freshDirectory("sync-refusal");
    fs::path syncFolder = [this] {
        fs::create_directories(base / "Shared");
        return base / "Shared";
    }();
    // A path and no folder yet: the first push creates it, so a test can put a file or link there
    // beforehand.
    fs::path product = syncFolder / "Fenro";
    // The person's own folder elsewhere, which a link in the sync folder names.
    fs::path elsewhere = [this] {
        // The names imitate what the program keeps in its own folder: numbered backups, a
        // temporary file and the sync file. Pruning, tidying or writing through a link would hit
        // them and change the snapshot.
        const fs::path folder = base / "own";
        fs::create_directories(folder);
        for (int i = 1; i <= 5; ++i) {
            platform::Files::replaceAtomically(folder / ("fenro_config_sync_" + std::to_string(i) + ".fenroconfig"), "mine " + std::to_string(i));
        }
        platform::Files::replaceAtomically(folder / ".fenro_config_sync.fenroconfig.tmp-abc123", "my draft");
        platform::Files::replaceAtomically(folder / "fenro_config_sync.fenroconfig", "my own notes");
        return folder;
    }();
};

TEST_F(SyncFolderRefusals, ALinkedProductOrBackupsFolderIsRefusedByNameAndWhatItNamesIsLeftAlone) {
    // The pull's outcome differs because the sync file lies in the product folder, while backups
    // are not needed for a pull with no conflict copy waiting.
    struct Case {
        std::string name;
        fs::path link;
        bool pullRefused;
    };
    for (const auto& c : std::vector<Case>{{"the product folder", product, true}, {"the backups folder", product / "backups", false}}) {
        SCOPED_TRACE(c.name);
        // On a link, remove_all deletes the link and not its target, so clearing up after the
        // first round leaves the person's folder intact.
        fs::remove_all(product);
        if (c.link != product) {
            ASSERT_TRUE(Manager::runPush(environment(), minimal()));
        }
        fs::remove_all(c.link);
        fs::create_symlink(elsewhere, c.link);
        const auto before = contentsOf(elsewhere);
        for (int push = 0; push < 3; ++push) {
            clock().advance(1);
            const auto pushed = Manager::runPush(environment(), minimal());
            ASSERT_FALSE(pushed) << "a push through the link reported success";
            EXPECT_EQ(pushed.error(), CloudSyncFailure(CloudSyncError::linkedFolder, c.link.string()));
            EXPECT_NE(pushed.error().description().find(c.link.string()), std::string::npos) << pushed.error().description();
            EXPECT_NE(pushed.error().description().find("symbolic link"), std::string::npos) << pushed.error().description();
        }
        const auto pulled = Manager::runPull(environment());
        EXPECT_EQ(!pulled, c.pullRefused);
        if (!pulled) {
            EXPECT_EQ(pulled.error(), CloudSyncFailure(CloudSyncError::linkedFolder, c.link.string()));
        }
        EXPECT_EQ(contentsOf(elsewhere), before) << "nothing was written or removed where the link points";
    }
}

TEST_F(SyncFolderRefusals, SettlingConflictsThroughALinkedBackupsFolderRemovesNoCopy) {
    ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    // With a conflict copy present the pull has to settle it, and that needs a backup first. The
    // backups link, which a plain pull passes over, therefore stops this one before the copy is
    // removed.
    const fs::path copy = product / "fenro_config_sync.sync-conflict-20271115-080000-SECOND.fenroconfig";
    fs::copy_file(product / "fenro_config_sync.fenroconfig", copy);
    fs::remove_all(product / "backups");
    fs::create_symlink(elsewhere, product / "backups");
    const auto before = contentsOf(elsewhere);
    const auto pulled = Manager::runPull(environment());
    ASSERT_FALSE(pulled);
    EXPECT_EQ(pulled.error(), CloudSyncFailure(CloudSyncError::linkedFolder, (product / "backups").string()));
    EXPECT_TRUE(fs::exists(copy)) << "the conflict copy was removed without a backup";
    EXPECT_EQ(contentsOf(elsewhere), before);
}

TEST_F(SyncFolderRefusals, AProductFolderThatIsAFileOrAnotherUsersIsRefusedByName) {
    platform::Files::replaceAtomically(product, "a file");
    auto pushed = Manager::runPush(environment(), minimal());
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error(), CloudSyncFailure(CloudSyncError::foreignFolder, product.string()));
    EXPECT_NE(pushed.error().description().find(product.string()), std::string::npos);
    fs::remove(product);

    fs::create_directory(product);
    // Giving a folder away needs root; without it the test ends here with the file case already
    // checked. As root the push could normally write into this folder whatever its mode, so the
    // refusal has to come from the owner and not from a failed write.
    if (::chown(product.c_str(), 54321, 54321) != 0) GTEST_SKIP() << "another user's folder needs root to make";
    pushed = Manager::runPush(environment(), minimal());
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error(), CloudSyncFailure(CloudSyncError::foreignFolder, product.string()));
    EXPECT_FALSE(fs::exists(product / "fenro_config_sync.fenroconfig"));
}

TEST_F(SyncFolderRefusals, PruningRemovesOnlyThisUsersOwnBackups) {
    ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    const fs::path backups = product / "backups";
    fs::create_directories(backups);
    // This file and the directory made below both carry backup names, and their numbers 1 and 2
    // would come first in numeric order, yet pruning must pass over them.
    const fs::path others = backups / "fenro_config_sync_1.fenroconfig";
    platform::Files::replaceAtomically(others, "another user's", 0644);
    if (::chown(others.c_str(), 54321, 54321) != 0) GTEST_SKIP() << "another user's file needs root to make";
    fs::create_directory(backups / "fenro_config_sync_2.fenroconfig");
    for (int i = 0; i < 6; ++i) {
        clock().advance(1);
        ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    }
    EXPECT_EQ(platform::Files::read(others).value_or(""), "another user's");
    EXPECT_TRUE(fs::is_directory(backups / "fenro_config_sync_2.fenroconfig"));
}

TEST_F(SyncFolderRefusals, TheSyncFileAndItsLockAreForThisUserAlone) {
    // A lock and a sync file left readable to everyone by an earlier version.
    fs::create_directories(product);
    // The lock already exists with mode 0644, so the push has to tighten a file it did not create.
    platform::Files::replaceAtomically(product / ".fenro_config_sync.lock", "", 0644);
    ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    EXPECT_EQ(modeOf(product / "fenro_config_sync.fenroconfig"), 0600u);
    EXPECT_EQ(modeOf(product / ".fenro_config_sync.lock"), 0600u);
    // With the lock gone, the same mode is checked on one the push creates itself.
    fs::remove(product / ".fenro_config_sync.lock");
    clock().advance(1);
    ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    EXPECT_EQ(modeOf(product / ".fenro_config_sync.lock"), 0600u);
}

// Runs `body` on a thread of its own with a mount namespace of its own, where `folder` is a small
// tmpfs; false when this process may not make one.
bool onSmallFileSystem(const fs::path& folder, const std::function<void()>& body) {
    bool made = false;
    // unshare affects the calling thread, so the rest of the test process keeps its own view of
    // the mounts.
    std::thread([&] {
        // The namespace comes first, then its mounts are made private; without the second step a
        // mount made here could propagate back to the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0) return;
        // Set before the body runs, so a failed assertion there counts as a failure and is not
        // taken for a mount that was refused.
        made = true;
        body();
        ::umount2(folder.c_str(), MNT_DETACH);
    }).join();
    return made;
}

TEST_F(SyncFolderRefusals, AFullDiskAndAReadOnlyFolderEachSayWhyAndARestoreOnlyReads) {
    AppConfig config = minimal();
    config.general.trailWidth = 7;
    const bool made = onSmallFileSystem(syncFolder, [&] {
        ASSERT_TRUE(Manager::runPush(environment(), config));
        // Fill the disk.
        const std::string block(4096, 'x');
        auto filler = platform::Files::openForAppend(syncFolder / "filler");
        ASSERT_TRUE(filler);
        while (platform::Files::writeAll(*filler, block)) {
        }
        clock().advance(1);
        const auto full = Manager::runPush(environment(), config);
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error(), CloudSyncFailure(CloudSyncError::diskFull));
        EXPECT_NE(full.error().description().find("full"), std::string::npos) << full.error().description();
        // Closed before removal, because an unlinked file keeps its blocks while it is open. A
        // file still open for writing would also make the read-only remount fail as busy.
        filler->reset();
        fs::remove(syncFolder / "filler");

        // A conflict copy waits for a pull that can settle it.
        fs::copy_file(product / "fenro_config_sync.fenroconfig", product / "fenro_config_sync (conflicted copy).fenroconfig");
        ASSERT_EQ(::mount(nullptr, syncFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        // Settling the conflict would mean writing, so the pull must return the pushed
        // configuration, trail width 7 included, and leave the copy in place.
        const auto pulled = Manager::runPull(environment());
        ASSERT_TRUE(pulled) << pulled.error().description();
        ASSERT_TRUE(*pulled);
        EXPECT_EQ((*pulled)->config.general.trailWidth, 7);
        EXPECT_TRUE(Manager::runInspect(environment()));
        const auto readOnly = Manager::runPush(environment(), config);
        ASSERT_FALSE(readOnly);
        EXPECT_EQ(readOnly.error(), CloudSyncFailure(CloudSyncError::readOnlyFolder));
        EXPECT_NE(readOnly.error().description().find("read-only"), std::string::npos) << readOnly.error().description();
        EXPECT_TRUE(fs::exists(product / "fenro_config_sync (conflicted copy).fenroconfig"));
    });
    // Decided out here because GTEST_SKIP returns from the function it stands in; inside the
    // lambda it would not leave the test.
    if (!made) GTEST_SKIP() << "a file system of its own needs the right to mount one";
}

TEST_F(SyncFolderRefusals, ASyncFileLargerThanAnyIsRefusedAsTooLarge) {
    ASSERT_TRUE(Manager::runPush(environment(), minimal()));
    // The content is nothing but spaces, so an error about size shows that length is judged before
    // the content is read as a configuration.
    platform::Files::replaceAtomically(product / "fenro_config_sync.fenroconfig", std::string(ConfigurationTransfer::maxPayloadBytes + 2, ' '), 0600);
    const auto pulled = Manager::runPull(environment());
    ASSERT_FALSE(pulled);
    EXPECT_EQ(pulled.error(), CloudSyncFailure(CloudSyncError::payloadTooLarge));
}

TEST_F(SyncFolderRefusals, AFailureWithoutATextOfItsOwnCarriesTheSystemsWords) {
    // This kind of error does not tell the cause by itself, so the description must pass on the
    // detail text.
    const CloudSyncFailure other(CloudSyncError::unavailable, "rename /x: Input/output error");
    EXPECT_NE(other.description().find("Input/output error"), std::string::npos) << other.description();
}

} // namespace
} // namespace morvane
