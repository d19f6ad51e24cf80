#pragma once

#include "MorvaneApp/AppState/SettingsServices/ConfigurationTransferSession.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane::app {

class AppState;

enum class BackupStatusTone { success, info, warning, neutral, error };
enum class CloudSyncActionKind { push, pull };

// The configuration as the card reads and replaces it; none when the application state is gone.
struct BackupCardConfiguration {
    std::function<std::optional<AppConfig>()> read;
    // Commits a whole configuration against the one the caller formed it from; none on success.
    // The state gone answers targetRemoved.
    std::function<std::optional<ConfigurationEditError>(const AppConfig& candidate, const AppConfig& expected)> replace;
    static BackupCardConfiguration over(std::weak_ptr<AppState> state);
};

// Where the card lives: the page's window and its life, and the page's rebuild after a committed
// configuration.
struct BackupCardHost {
    // The window of the page's view, 0 when the view has none.
    std::function<HostWindowID()> window;
    std::function<bool(HostWindowID)> isWindowVisible;
    // Calls the handler (once) when that window is about to close; gives the operation that stops
    // observing.
    std::function<std::function<void()>(HostWindowID, std::function<void()>)> observeWindowWillClose;
    std::function<void()> rebuildPage;
    // The card's state changed: the views show state() again.
    std::function<void()> changed;
};

// What the card's views show.
struct BackupCardState {
    bool transferButtonsEnabled = true;
    std::string statusText;
    BackupStatusTone statusTone = BackupStatusTone::neutral;
    bool statusHidden = true;
    bool isCloudSyncLoading = false;
    bool spinnerVisible = false;
    bool cancelVisible = false;
    bool retryVisible = false;
    bool settingsVisible = false;
    std::string settingsTitle;
    std::string metaText;
    bool metaHidden = true;
    bool operator==(const BackupCardState&) const = default;
};

// The backup card of the General page: export to and import from a file, push to and restore from
// the sync folder, the status line, the progress and recovery row and the last-sync line. Every
// transfer is a chain of token-guarded steps; leaving the page, closing its window or pressing the
// card's cancel abandons it, and late completions change nothing. Main thread only.
class BackupCardController : public std::enable_shared_from_this<BackupCardController> {
public:
    static std::shared_ptr<BackupCardController> create(BackupCardConfiguration configuration, ConfigurationTransferIO io,
                                                        BackupCardHost host);
    ~BackupCardController();

    const BackupCardState& state() const { return state_; }
    ConfigurationTransferSession& transferSession() { return session_; }
    ConfigurationTransferIO& configurationTransferIO() { return io_; }
    const std::optional<CloudSyncActionKind>& lastFailedCloudAction() const { return lastFailedCloudAction_; }
    const std::optional<CloudSystemSettingsTarget>& pendingSettingsTarget() const { return pendingSettingsTarget_; }

    // The card's buttons.
    void exportConfigClicked();
    void importConfigClicked();
    void syncConfigClicked();
    void restoreConfigClicked();
    void cancelCloudSyncClicked();
    void retryCloudSyncClicked();
    void openCloudSettingsClicked();
    // A sync folder was chosen from the card's fix: the error it answered is cleared and the
    // action that failed runs again.
    void syncFolderChosen();

    // The page's hooks.
    void viewWillAppear() { refreshCloudMetadataLabel(); }
    void viewWillDisappear() { cancelTransfer(); }

    void updateTransferButtons();
    void setCloudLoading(bool loading, const std::optional<std::string>& message = std::nullopt);
    void backupStatus(const std::string& message, BackupStatusTone tone);
    void refreshCloudMetadataLabel();
    std::optional<std::pair<UUID, HostWindowID>> beginTransfer();
    std::optional<UUID> advanceTransfer(const UUID& token, HostWindowID window);
    void finishTransfer(const UUID& token, const std::optional<std::string>& message, bool error);
    void cancelTransfer();
    void configureCloudRecoveryActions(CloudSyncActionKind kind, const CloudSyncFailure& error);

    // Backups in the sync folder past this size are said with the read's result.
    static constexpr std::uint64_t backupsSizeWorthTelling = 50'000'000;
    // "Just now" under a minute (or for a time ahead or not a number), else the localized relative
    // time in short units for the interface language.
    static std::string relativeSyncTime(double syncedAt, double now);
    // The script warning goes with an import whose configuration holds a script command the
    // current one does not have.
    static bool bringsNewScripts(const AppConfig& candidate, const AppConfig& current);

private:
    BackupCardController(BackupCardConfiguration configuration, ConfigurationTransferIO io, BackupCardHost host);
    void notify() const {
        if (host_.changed) host_.changed();
    }
    // Ends the transfer (session finished, observer removed, loading off, buttons back) and, with
    // a message, shows it in the tone.
    void endTransfer(const UUID& token, const std::optional<std::string>& message, BackupStatusTone tone);
    void removeWindowObserver();
    struct Commit {
        AppConfig candidate;
        AppConfig expected;
        std::optional<std::size_t> addedRules;
        std::optional<CloudLastSyncRecord> record;
        bool fromCloud = false;
        int resolvedConflicts = 0;
        // Where the read kept the copies that lost, by machine (empty: it settled none).
        std::string conflictNote;
    };
    // The summary and warnings of a candidate; none when a merge adds nothing (the transfer then
    // already ended).
    std::optional<std::string> summary(const UUID& token, const Commit& commit, int resolvedConflicts);
    void askToCommit(const UUID& token, HostWindowID window, Commit commit, const std::string& text);
    void commitConfirmed(const UUID& token, HostWindowID window, const Commit& commit, bool confirmed);
    void prePushCheck(const UUID& token, HostWindowID window, AppConfig portable, int localRules);
    void confirmPush(const UUID& token, HostWindowID window, AppConfig portable, int localRules, const CloudRemoteSnapshotSummary& remote,
                     const std::string& conflictNote = {});
    void executeAsyncCloudPush(const UUID& token, HostWindowID window, AppConfig portable);
    void reportPush(const UUID& token, HostWindowID window, const CloudSyncResult<CloudSyncReceipt>& result);
    void restoreResult(const UUID& token, HostWindowID window, const CloudSyncResult<std::optional<CloudSyncPullResult>>& result);
    void failCloud(const UUID& token, HostWindowID window, CloudSyncActionKind kind, const CloudSyncFailure& error);

    BackupCardConfiguration configuration_;
    ConfigurationTransferIO io_;
    BackupCardHost host_;
    ConfigurationTransferSession session_;
    BackupCardState state_;
    std::optional<CloudSyncActionKind> lastFailedCloudAction_;
    std::optional<CloudSystemSettingsTarget> pendingSettingsTarget_;
    std::function<void()> removeWindowObserver_;
};

} // namespace morvane::app
