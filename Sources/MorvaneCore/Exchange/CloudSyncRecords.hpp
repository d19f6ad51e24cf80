#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Exchange/ConfigTransferError.hpp"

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
};

std::string_view localizationKey(CloudSyncError error);
std::string description(CloudSyncError error);

// Everything a sync operation can fail with: its own errors, the import's, or cancellation.
struct CloudSyncFailure {
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<CloudSyncError, ConfigTransferError, Cancelled> value;

    CloudSyncFailure(CloudSyncError error) : value(error) {}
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

struct CloudSyncPullResult {
    // Validated.
    AppConfig config;
    // None when the file was an export bundle or a bare configuration, not an envelope.
    std::optional<CloudSyncMetadata> metadata;
    int resolvedConflictCount = 0;
    std::vector<std::filesystem::path> backupURLs;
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
// settings, else the host name without ".local", else "Linux".
std::string currentDeviceName();
// The same from given names (either may be missing).
std::string deviceNameFrom(std::optional<std::string> prettyName, std::optional<std::string> hostName);

} // namespace morvane
