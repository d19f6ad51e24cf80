#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// The sync's own failures. The texts name the sync folder the person chose.
enum class CloudSyncError {
    // No sync folder is chosen.
    notSignedIn,
    // The chosen folder does not exist (any more).
    iCloudDriveDisabled,
    permissionDenied,
    // The sync file is not there yet (a placeholder only).
    downloadingFromCloud,
    payloadTooLarge,
    unavailable,
    // The sync file is not a regular file of this user (a symbolic link, a FIFO, a device, a folder
    // or another user's file): it is neither read nor copied.
    untrustedFile,
    // The disk or the person's quota of the sync folder is full.
    diskFull,
    // The sync folder is on a read-only file system (a change needs writing; reading still works).
    readOnlyFolder,
    // A folder below the chosen one (its "Fenro" folder or the backups) is a symbolic link: it is
    // not followed, so nothing is written or removed where it points.
    linkedFolder,
    // A folder below the chosen one is not a folder of this user (another user's, or a file).
    foreignFolder,
    // Another writer held the folder's lock for longer than the wait.
    folderBusy,
};

std::string_view localizationKey(CloudSyncError error);
std::string description(CloudSyncError error);

// Everything a sync operation can fail with: its own errors, the import's, or cancellation.
struct CloudSyncFailure {
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<CloudSyncError, ConfigTransferError, Cancelled> value;
    // What the failure is about where the text names it: the folder refused, or the system's
    // own words for a failure without a text of its own.
    std::string subject;

    CloudSyncFailure(CloudSyncError error) : value(error) {}
    CloudSyncFailure(CloudSyncError error, std::string subject) : value(error), subject(std::move(subject)) {}
    CloudSyncFailure(ConfigTransferError error) : value(std::move(error)) {}
    static CloudSyncFailure cancelled() { return CloudSyncFailure(Cancelled{}); }

    bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }
    const CloudSyncError* syncError() const { return std::get_if<CloudSyncError>(&value); }
    std::string description() const;
    bool operator==(const CloudSyncFailure&) const = default;

private:
    explicit CloudSyncFailure(Cancelled cancelled) : value(cancelled) {}
};

template <typename T>
using CloudSyncResult = std::expected<T, CloudSyncFailure>;

// Where a pushed file stands. The raw values are stored (the last-sync record).
enum class CloudUploadState { uploaded, uploading, localOnlyUnverified };
std::string_view toString(CloudUploadState state);
// Exact raw value only.
std::optional<CloudUploadState> cloudUploadStateFromString(std::string_view raw);

struct CloudItemUploadInspection {
    bool isUbiquitousItem = false;
    bool isUploaded = false;
    bool isUploading = false;
    std::optional<std::string> uploadingErrorDescription;

    CloudUploadState resolvedUploadState() const;
    bool operator==(const CloudItemUploadInspection&) const = default;
};

struct CloudSyncMetadata {
    static constexpr std::int64_t currentSchemaVersion = 1;
    std::string deviceName;
    double syncedAt = 0;
    std::int64_t schemaVersion = currentSchemaVersion;
    bool operator==(const CloudSyncMetadata&) const = default;
};

struct CloudSyncReceipt {
    std::string deviceName;
    double syncedAt = 0;
    CloudUploadState uploadState = CloudUploadState::localOnlyUnverified;
    std::int64_t schemaVersion = 1;
    std::optional<std::string> uploadErrorDescription;

    CloudSyncMetadata metadata() const { return {deviceName, syncedAt, schemaVersion}; }
    bool operator==(const CloudSyncReceipt&) const = default;
};

// A conflicting copy that settling left where it was, untouched and unread or unused.
struct CloudIgnoredCopy {
    enum class Reason {
        // A symbolic link, a FIFO, a device, a folder, or a file another user owns.
        notOwnRegularFile,
        // Reading it failed.
        unreadable,
        // Its bytes are no sync file (nor an export bundle or a bare configuration).
        notSyncPayload,
        // It lost, and its backup could not be written: it stays for a later read to settle.
        notKept,
    };
    std::string id;
    // The copy's file, where the store has files.
    std::optional<std::filesystem::path> path;
    Reason reason = Reason::notOwnRegularFile;
    bool operator==(const CloudIgnoredCopy&) const = default;
};

// A version that lost a conflict, for the person to review: it may be the one they wanted. Its
// bytes are in its backup, which reads like any exported configuration (the read does not hold
// every loser's configuration in memory).
struct CloudConflictLoser {
    std::string id;
    // The sync file's own content before settling (the configuration this folder held).
    bool wasSyncFile = false;
    std::optional<std::filesystem::path> path;
    // From its envelope, as written there.
    std::optional<std::string> deviceName;
    std::optional<double> syncedAt;
    // Its time lay beyond now and the tolerance, and was not believed.
    bool wasFutureDated = false;
    // Where its bytes were kept in the backups folder.
    std::optional<std::filesystem::path> backupURL;
    bool operator==(const CloudConflictLoser&) const = default;
};

// The backups folder and what its copies take: it is inside the synced folder, so on every
// machine that syncs it.
struct CloudBackupsUsage {
    std::filesystem::path folder;
    std::uint64_t bytes = 0;
    bool operator==(const CloudBackupsUsage&) const = default;
};

struct CloudSyncPullResult {
    // Validated.
    AppConfig config;
    // None when the file was an export bundle or a bare configuration, not an envelope.
    std::optional<CloudSyncMetadata> metadata;
    int resolvedConflictCount = 0;
    std::vector<std::filesystem::path> backupURLs;
    // The versions that lost, newest claim first, and the copies that were left alone.
    std::vector<CloudConflictLoser> losingVersions;
    std::vector<CloudIgnoredCopy> ignoredCopies;
    // None when the folder has no backups folder or it could not be listed.
    std::optional<CloudBackupsUsage> backups;
    bool operator==(const CloudSyncPullResult&) const = default;
};

struct CloudRemoteSnapshotSummary {
    std::optional<std::string> deviceName;
    std::optional<double> syncedAt;
    int profileCount = 0;
    int ruleCount = 0;
    bool wasEvictedPlaceholder = false;
    bool isReadableConfig = false;
    bool operator==(const CloudRemoteSnapshotSummary&) const = default;
};

struct CloudItemDownloadState {
    struct NotDownloaded {
        bool isLegacyPlaceholder = false;
        bool operator==(const NotDownloaded&) const = default;
    };
    struct NotPresent {
        bool operator==(const NotPresent&) const = default;
    };
    struct Downloaded {
        bool operator==(const Downloaded&) const = default;
    };
    std::variant<NotDownloaded, NotPresent, Downloaded> value = NotPresent{};

    static CloudItemDownloadState notDownloaded(bool isLegacyPlaceholder) { return {NotDownloaded{isLegacyPlaceholder}}; }
    static CloudItemDownloadState notPresent() { return {NotPresent{}}; }
    static CloudItemDownloadState downloaded() { return {Downloaded{}}; }
    bool isNotDownloaded() const { return std::holds_alternative<NotDownloaded>(value); }
    bool isDownloaded() const { return std::holds_alternative<Downloaded>(value); }
    bool operator==(const CloudItemDownloadState&) const = default;
};

// One conflicting copy of the sync file (left by the program that keeps the folder in sync).
struct CloudConflictVersion {
    std::string id;
    std::optional<double> modificationDate;
    std::function<CloudSyncResult<std::string>()> readData;
    std::function<CloudSyncResult<void>()> markResolved;
    // The copy's file, where the store has files (named in reports).
    std::optional<std::filesystem::path> path;
};

// The sync file: the whole configuration with the name of the machine that wrote it and when.
struct CloudSyncEnvelope {
    std::int64_t schemaVersion = 1;
    std::string deviceName;
    double syncedAt = 0;
    std::optional<double> exportedAt;
    AppConfig config;

    // Compact JSON, keys sorted, dates ISO-8601 in UTC with whole seconds.
    std::expected<std::string, ConfigurationCodingError> encode() const;
    bool operator==(const CloudSyncEnvelope&) const = default;
};

// Reads a pulled sync file: an envelope, or else an export bundle or bare configuration (never an
// older rule list). The configuration comes back validated: a pulled file takes the same road as
// an imported one.
std::expected<std::pair<AppConfig, std::optional<CloudSyncMetadata>>, CloudSyncFailure> decodeCloudPayload(std::string_view data);

// The name of this machine written into envelopes: the pretty host name of the machine's own
// settings, else the host name without a trailing ".local", else "Linux".
std::string currentDeviceName();
// The same from given names (either may be missing).
std::string deviceNameFrom(std::optional<std::string> prettyName, std::optional<std::string> hostName);

} // namespace morvane
