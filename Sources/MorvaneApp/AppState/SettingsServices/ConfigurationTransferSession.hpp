#pragma once

#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/AppState/SettingsServices/HostWindow.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Exchange/CloudSyncRecords.hpp"
#include "MorvaneCore/Storage/ConfigTransferError.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {
class GestureCloudSyncManager;
}
namespace morvane::platform {
class UserDefaults;
}

namespace morvane::app {

// Abandons the step that returned it. Running it after the step ended does nothing.
using TransferCancel = std::function<void()>;

// The single-transfer guard of a page: a token for the transfer under way, the check that a step's
// token is still current, and the cancel operation of the step that is pending. Main thread only.
class ConfigurationTransferSession {
public:
    ConfigurationTransferSession() = default;
    // Runs a stored cancel operation once, so that a panel or alert left open closes.
    ~ConfigurationTransferSession();
    ConfigurationTransferSession(const ConfigurationTransferSession&) = delete;
    ConfigurationTransferSession& operator=(const ConfigurationTransferSession&) = delete;

    bool isActive() const { return token_.has_value(); }
    // A fresh token when idle; none (and nothing changed) while a transfer is under way.
    std::optional<UUID> begin();
    bool isCurrent(const UUID& token) const { return token_ == token; }
    // The current token moves on: the stored cancel operation is dropped unrun.
    std::optional<UUID> advance(const UUID& token);
    // With the current token: stores it (dropping any stored one unrun); otherwise runs it at once.
    void setCancellation(TransferCancel cancel, const UUID& token);
    bool finish(const UUID& token);
    // Clears the token first, then runs the stored cancel operation once.
    void cancel();

    const std::optional<UUID>& token() const { return token_; }
    bool hasCancellation() const { return static_cast<bool>(cancellation_); }

private:
    std::optional<UUID> token_;
    TransferCancel cancellation_;
};

// The last successful push to or restore from the sync folder, kept in the user defaults as the
// bytes of a JSON object {"deviceName", "syncedAt" (ISO-8601 UTC, whole seconds), "uploadState"}.
struct CloudLastSyncRecord {
    static constexpr std::string_view defaultsKey = "fenro.cloud_sync.last_record.v1";
    std::string deviceName;
    // Seconds since 1970.
    double syncedAt = 0;
    CloudUploadState uploadState = CloudUploadState::uploaded;

    // A damaged or foreign value (not JSON, a key missing, a wrong type, an unknown state, a date
    // of another form) is no record.
    static std::optional<CloudLastSyncRecord> decode(std::string_view bytes);
    std::optional<std::string> encode() const;
    static std::optional<CloudLastSyncRecord> load(const platform::UserDefaults& defaults);
    void save(platform::UserDefaults& defaults) const;
    static void clear(platform::UserDefaults& defaults);
    bool operator==(const CloudLastSyncRecord&) const = default;
};

// A failed read or write of a chosen file: its text, and the import error when it is one.
struct TransferFileError {
    std::string message;
    std::optional<ConfigTransferError> transferError;
    bool operator==(const TransferFileError&) const = default;
};

// What the confirmation alert says: its title, its text and its (destructive) confirm button; the
// other button is Cancel, which Return chooses.
struct TransferConfirmation {
    std::string title;
    std::string message;
    std::string confirmTitle;
};

// Everything the backup card reaches outside itself. The page holds one; a substitute drives the
// card without panels, disk or the sync folder.
struct ConfigurationTransferIO {
    std::function<TransferCancel(HostWindowID, std::function<void(std::optional<std::filesystem::path>)>)> chooseImport;
    std::function<TransferCancel(HostWindowID, std::function<void(std::optional<std::filesystem::path>)>)> chooseExport;
    std::function<TransferCancel(HostWindowID, const TransferConfirmation&, std::function<void(bool)>)> confirm;
    std::function<std::expected<std::string, TransferFileError>(const std::filesystem::path&)> read;
    std::function<std::expected<void, TransferFileError>(const std::string& bytes, const std::filesystem::path&)> write;
    std::function<CloudSyncResult<void>(const AppConfig&)> push;
    std::function<CloudSyncResult<std::optional<AppConfig>>()> pull;
    // Optional: completions run once, on the main loop; the returned operation cancels (its
    // completion then reports the cancellation).
    std::function<TransferCancel(const AppConfig&, std::function<void(CloudSyncResult<CloudSyncReceipt>)>)> pushAsync;
    std::function<TransferCancel(std::function<void(CloudSyncResult<std::optional<CloudSyncPullResult>>)>)> pullAsync;
    std::function<void(CloudSystemSettingsTarget)> openSystemSettings;
    // Optional: asks for the sync folder (what the sign-in fix is on this desktop) and stores it;
    // the completion has the folder chosen, none when the person closed the chooser.
    std::function<TransferCancel(HostWindowID, std::function<void(std::optional<std::filesystem::path>)>)> chooseSyncFolder;
    std::function<std::optional<CloudLastSyncRecord>()> loadLastSyncRecord;
    std::function<void(const CloudLastSyncRecord&)> saveLastSyncRecord;
    // Seconds since 1970.
    std::function<double()> now;

    // The file operations, the sync manager over the live sync folder, the record in the standard
    // user defaults and the wall clock; the panels, the alert and the settings fix are left to the
    // interface layer, which fills them in.
    // `manager` replaces the shared sync manager (it must outlive the record).
    static ConfigurationTransferIO liveWithoutPanels(const GestureCloudSyncManager* manager = nullptr);
};

// The import read: at most 8,000,000 bytes, read in chunks of at most 65,536; a longer file fails
// with payloadTooLarge once 8,000,001 bytes are in (never more are held). An empty file is empty
// bytes.
std::expected<std::string, TransferFileError> readBoundedTransferFile(const std::filesystem::path& path,
                                                                      std::size_t limit = 8'000'000);
// Replaces the file atomically (the destination keeps its content when this fails).
std::expected<void, TransferFileError> writeTransferFile(const std::string& bytes, const std::filesystem::path& path);

} // namespace morvane::app
