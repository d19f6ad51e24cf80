#pragma once

#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "Platform/Host/FileDescriptor.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

namespace morvane {

// The operations through which the sync manager reaches the sync store. Here the store is a
// folder the person chooses, one that another program keeps in sync between machines: it holds a
// "Fenro" folder with the sync file "fenro_config_sync.fenroconfig" and a "backups" folder.
// Writers and readers coordinate through a lock file in the product folder (flock: shared for
// reading, exclusive for writing); every write goes to a temporary file that is flushed and
// renamed over the sync file, after a copy of the previous file is kept (the three newest).
// Copies that the syncing program leaves when two machines wrote at once
// ("fenro_config_sync.sync-conflict-….fenroconfig", "fenro_config_sync (conflicted copy ….fenroconfig")
// are the conflicting versions: the newest by its envelope's time wins, the others are set aside
// as conflict backups and offered for review. Conflict backups hold what a person or another
// machine wrote: the program removes one only when an older backup holds the same bytes, and
// only the pre-write backups rotate.
// The folder is shared with other machines and perhaps other users: every folder below the chosen
// one is opened from its parent without following a link and must be this user's, the sync file
// and every copy are opened without following links or waiting on FIFOs, and only a regular file
// this user owns is read or removed; the sync file, its lock and the backups are for this user
// alone (0600), and the backups hold only sync files' bytes. A backup is a file of no other name:
// a hard link named like one is not the program's, and is neither relied on nor removed.
struct CloudConfigurationEnvironment {
    struct ReadOutcome {
        std::optional<std::string> data;
        int resolvedConflictCount = 0;
        std::vector<std::filesystem::path> backupURLs;
        std::vector<CloudConflictLoser> losingVersions;
        std::vector<CloudIgnoredCopy> ignoredCopies;
        std::optional<CloudBackupsUsage> backups;
        bool operator==(const ReadOutcome&) const = default;
    };

    static constexpr std::string_view productFolderName = "Fenro";
    static constexpr std::string_view syncFileName = "fenro_config_sync.fenroconfig";
    static constexpr std::string_view lockFileName = ".fenro_config_sync.lock";
    static constexpr std::string_view backupsFolderName = "backups";
    static constexpr std::string_view preWriteBackupPrefix = "fenro_config_sync_";
    static constexpr std::string_view conflictBackupPrefix = "fenro_config_conflict_";
    // The user-defaults key of the chosen sync folder.
    static constexpr std::string_view folderKey = "fenro.cloud_sync.folder";
    // As many copies as the configuration store keeps of its own.
    static constexpr std::size_t preWriteBackupsKept = 3;
    // The longest wait for another machine's or process's lock.
    static constexpr double lockTimeoutSeconds = 10;
    // How far ahead of this machine's clock a copy's time may lie and still be believed (clocks
    // of the machines in a sync group differ a little). A later time counts as now plus this,
    // below every copy whose time is believable.
    static constexpr double futureToleranceSeconds = 300;
    // Backups of the sync file and of conflict copies are for this user only.
    static constexpr mode_t backupFileMode = 0600;

    std::function<CloudSyncResult<void>()> preflightContainer;
    std::function<CloudSyncResult<CloudItemUploadInspection>(const std::string& data)> writeCoordinated;
    std::function<CloudSyncResult<CloudItemDownloadState>()> inspectDownloadState;
    std::function<CloudSyncResult<void>()> triggerDownload;
    std::function<CloudSyncResult<ReadOutcome>()> readCoordinatedWithConflicts;
    std::function<std::string()> deviceName;
    // Seconds since 1970.
    std::function<double()> now;
    std::uint64_t downloadPollIntervalNanoseconds = 200'000'000;
    double downloadTimeoutSeconds = 8.0;

    // Over the folder the provider names at each call (none: no folder is chosen).
    static CloudConfigurationEnvironment live(std::function<std::optional<std::filesystem::path>()> syncFolder);
    // Over the folder stored under folderKey in the user defaults.
    static CloudConfigurationEnvironment live();

    // Whether a file in the product folder is a conflicting copy of the sync file.
    static bool isConflictCopyName(std::string_view fileName);
    // Settles conflicting copies: the winner (latest envelope time, clamped to now plus the
    // tolerance, a believable time before one that is not, a tie to the sync file's own content)
    // becomes the sync file through `promote`; every other copy that reads as a sync file is
    // written to the backups folder (0600) and listed among the losing versions. Identical bytes
    // share one file across reads: a copy that a conflict backup already holds is not written
    // again (and not listed among the backups written), and of identical conflict backups only
    // the oldest stays, so every machine keeps the same one. A version whose bytes cannot be had (readData fails: not a regular file of
    // this user, unreadable), are no sync file, or could not be kept aside is left where it is,
    // unresolved, and listed as ignored; every other version is marked resolved. When the sync
    // file's own content loses and cannot be kept, nothing is settled and the cause is returned.
    // The versions are read one at a time: only the best so far and the one being read are held.
    static CloudSyncResult<ReadOutcome> resolveConflicts(const std::string& currentData, std::optional<double> currentModificationDate,
                                                         const std::vector<CloudConflictVersion>& versions,
                                                         const platform::FileDescriptor& backupsFolder,
                                                         const std::filesystem::path& backupsPath, double now,
                                                         const std::function<CloudSyncResult<void>(const std::string&)>& promote);
    // Keeps the newest `kept` of this user's regular files of no other name in the open folder
    // whose names begin with `prefix` (by the millisecond stamp after the prefix, then by name).
    static void pruneBackups(const platform::FileDescriptor& folder, std::string_view prefix, std::size_t kept);
};

} // namespace morvane
