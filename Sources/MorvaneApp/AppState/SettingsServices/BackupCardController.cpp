/*
 * Drives the backup card: export and import through a file, push and restore through the synced
 * copy. An action begins a transfer tied to a token and a window, and later steps go through
 * advanceTransfer(), which ignores a stale token and cancels when the window is no longer the
 * visible one. Import and restore meet in summary(), askToCommit() and commitConfirmed(), which
 * replaces the configuration only after a yes. Push first reads the synced copy where it can and
 * asks before overwriting it. Results reach the card through endTransfer(), which closes the
 * session before it sets the final text.
 */
#include "MorvaneApp/AppState/SettingsServices/BackupCardController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Exchange/ConfigurationTransfer.hpp"
#include "MorvaneCore/Exchange/GestureCloudSyncManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <set>

namespace morvane::app {
namespace {

int ruleCount(const AppConfig& config) {
    std::size_t rules = 0;
    for (const auto& profile : config.profiles) rules += profile.rules.size();
    return static_cast<int>(rules);
}

// The kind and the command text of each script action.
std::set<std::string> scriptCommands(const AppConfig& config) {
    std::set<std::string> commands;
    for (const auto& detail : ConfigurationTransfer::scriptActionDetails(config)) {
        // The key is the text before the first space plus what follows ":\n". A detail "shell
        // Foo:\nls" gives "shell\nls", so a label in between does not make a known command look
        // new. Without ":\n" the whole detail serves as the command.
        const auto kindEnd = detail.find(' ');
        const auto commandStart = detail.find(":\n");
        const std::string kind = detail.substr(0, kindEnd);
        commands.insert(kind + "\n" + (commandStart == std::string::npos ? detail : detail.substr(commandStart + 2)));
    }
    return commands;
}

// Keeps the dot and folds ASCII letters only, whatever the locale: "Backup.JSON" gives ".json",
// and a name without an extension gives an empty string.
std::string lowercasedExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (auto& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// What a read that settled conflicting copies kept, and where: every machine whose copy lost is
// named, so the person knows their other configurations are in the backups folder. Backups past
// the size worth knowing about are said too: they sit in the synced folder, on every machine.
std::string keptConflictsNote(const CloudSyncPullResult& pulled) {
    std::string names;
    std::optional<std::filesystem::path> folder;
    std::set<std::string> named;
    for (const auto& loser : pulled.losingVersions) {
        // A losing copy without a backup is left out, since the note tells where copies were kept.
        // The folder shown is that of the first backup found.
        if (!loser.backupURL) continue;
        if (!folder) folder = loser.backupURL->parent_path();
        std::string name = loser.deviceName ? UnicodeText::trimmed(*loser.deviceName) : std::string();
        if (name.empty()) name = L10n::tr("general.backup.unnamed_device");
        // Two lost copies from one machine name it once. Machines with a blank name share the one
        // fallback label, so they also appear once.
        if (!named.insert(name).second) continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    std::string note;
    if (folder) note = L10n::tr("general.backup.conflict_kept_fmt", folder->string(), names);
    // These copies have no backup to point to, so they are counted in a sentence of their own,
    // which can appear even when no folder was named.
    const auto notKept = std::count_if(pulled.ignoredCopies.begin(), pulled.ignoredCopies.end(),
                                       [](const CloudIgnoredCopy& copy) { return copy.reason == CloudIgnoredCopy::Reason::notKept; });
    if (notKept > 0) note += (note.empty() ? "" : " ") + L10n::tr("general.backup.conflict_not_kept_fmt", static_cast<std::int64_t>(notKept));
    if (pulled.backups && pulled.backups->bytes >= BackupCardController::backupsSizeWorthTelling) {
        // Decimal megabytes, rounded down by the integer division: 12,900,000 bytes is told as 12.
        const auto megabytes = static_cast<std::int64_t>(pulled.backups->bytes / 1'000'000);
        note += (note.empty() ? "" : " ") + L10n::tr("general.backup.backups_large_fmt", pulled.backups->folder.string(), megabytes);
    }
    return note;
}

// Follows the language chosen for the interface, so that a relative time matches the text around
// it. The system choice leaves the switch and takes ICU's default locale.
icu::Locale localeForInterface() {
    switch (LocalizationManager::shared().currentLanguage()) {
    case AppLanguage::zhHans: return icu::Locale("zh_Hans");
    case AppLanguage::zhHant: return icu::Locale("zh_Hant");
    case AppLanguage::en: return icu::Locale("en");
    case AppLanguage::ja: return icu::Locale("ja");
    case AppLanguage::system: break;
    }
    return icu::Locale::getDefault();
}

} // namespace

// Both functions hold the app state weakly, so a card that is still open does not keep it alive.
// Once it is gone, read gives nothing and replace reports targetRemoved, which the transfer steps
// turn into an error text.
BackupCardConfiguration BackupCardConfiguration::over(std::weak_ptr<AppState> state) {
    BackupCardConfiguration configuration;
    configuration.read = [state]() -> std::optional<AppConfig> {
        const auto s = state.lock();
        if (!s) return std::nullopt;
        return s->readCurrentConfiguration();
    };
    configuration.replace = [state](const AppConfig& candidate, const AppConfig& expected) -> std::optional<ConfigurationEditError> {
        const auto s = state.lock();
        if (!s) return ConfigurationEditError::targetRemoved;
        return s->commitWholeConfiguration(candidate, expected);
    };
    return configuration;
}

// The callbacks rely on weak_from_this(), which yields a usable pointer only when a shared_ptr
// owns the object. Building the controller here guarantees that; otherwise their lock() would fail
// and answers would be dropped.
std::shared_ptr<BackupCardController> BackupCardController::create(BackupCardConfiguration configuration, ConfigurationTransferIO io,
                                                                   BackupCardHost host) {
    return std::shared_ptr<BackupCardController>(new BackupCardController(std::move(configuration), std::move(io), std::move(host)));
}

BackupCardController::BackupCardController(BackupCardConfiguration configuration, ConfigurationTransferIO io, BackupCardHost host)
    : configuration_(std::move(configuration)), io_(std::move(io)), host_(std::move(host)) {
    state_.settingsTitle = L10n::tr("general.backup.btn_open_icloud_settings");
}

// Callbacks still waiting hold weak pointers, so they find no controller after this and return.
BackupCardController::~BackupCardController() { removeWindowObserver(); }

// Compares the commands themselves, not their number, and in one direction. Replacing "ls" by
// "date" is new although the count stays at one; dropping a script, or using a known command of
// the same kind a second time, is not.
bool BackupCardController::bringsNewScripts(const AppConfig& candidate, const AppConfig& current) {
    const auto known = scriptCommands(current);
    for (const auto& command : scriptCommands(candidate)) {
        if (!known.contains(command)) return true;
    }
    return false;
}

std::string BackupCardController::relativeSyncTime(double syncedAt, double now) {
    const double interval = now - syncedAt;
    // Also covers a sync time that lies in the future, as when another machine's clock runs ahead:
    // the negative interval reads as just now.
    if (!std::isfinite(interval) || interval < 60) return L10n::tr("general.backup.time_just_now");
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(localeForInterface(), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) return L10n::tr("general.backup.time_just_now");
    double amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_MINUTE;
    // The largest unit that fits is used and the rest is cut off: 5400 seconds is 1.5 hours and
    // shows as 1 hour, 13 days show as 1 week. Since the lower bound of each unit is at least one
    // whole unit, the amount is never 0.
    if (interval < 3600) {
        amount = std::floor(interval / 60);
    } else if (interval < 86400) {
        amount = std::floor(interval / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (interval < 7 * 86400) {
        amount = std::floor(interval / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else if (interval < 30 * 86400) {
        amount = std::floor(interval / (7 * 86400));
        unit = UDAT_REL_UNIT_WEEK;
    } else if (interval < 365 * 86400) {
        // A month counts as 30 days and a year as 365, so 364 days still show as 12 months.
        amount = std::floor(interval / (30 * 86400));
        unit = UDAT_REL_UNIT_MONTH;
    } else {
        amount = std::floor(interval / (365 * 86400));
        unit = UDAT_REL_UNIT_YEAR;
    }
    icu::UnicodeString text;
    // The minus sign puts the amount in the past. formatNumeric keeps the number, as in "1 day
    // ago", where format could say "yesterday".
    formatter.formatNumeric(-amount, unit, text, status);
    if (U_FAILURE(status)) return L10n::tr("general.backup.time_just_now");
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ---- Card state ---------------------------------------------------------------------------------

void BackupCardController::updateTransferButtons() {
    // Reads the session as it is now, so it has to be called after the session was begun, finished
    // or cancelled, not before.
    state_.transferButtonsEnabled = !session_.isActive();
    notify();
}

// Starting to load hides the recovery buttons, but ending it leaves them as they are. failCloud()
// depends on this: it sets them first and then ends the transfer, which calls this with false.
void BackupCardController::setCloudLoading(bool loading, const std::optional<std::string>& message) {
    state_.isCloudSyncLoading = loading;
    if (loading) {
        state_.spinnerVisible = true;
        state_.cancelVisible = true;
        state_.retryVisible = false;
        state_.settingsVisible = false;
        if (message) {
            backupStatus(*message, BackupStatusTone::neutral);
            // backupStatus() has already notified by way of refreshCloudMetadataLabel(), so the
            // call at the end would be a second one.
            return;
        }
    } else {
        state_.spinnerVisible = false;
        state_.cancelVisible = false;
    }
    notify();
}

void BackupCardController::backupStatus(const std::string& message, BackupStatusTone tone) {
    state_.statusText = message;
    // Blank text hides the line unless a sync is loading. The loading flag must therefore be up to
    // date before this runs, which is why endTransfer() stops the loading first.
    state_.statusHidden = !state_.isCloudSyncLoading && UnicodeText::isBlank(message);
    state_.statusTone = tone;
    refreshCloudMetadataLabel();
}

// Runs with each status change because the label depends on the status text: without a sync record
// it shows the hint, unless the status line already says the same, as after a restore that found
// nothing.
void BackupCardController::refreshCloudMetadataLabel() {
    const auto record = io_.loadLastSyncRecord ? io_.loadLastSyncRecord() : std::nullopt;
    if (!record) {
        const auto hint = L10n::tr("general.backup.cloud_empty_hint");
        if (state_.statusText == hint) {
            state_.metaText.clear();
            state_.metaHidden = true;
        } else {
            state_.metaText = hint;
            state_.metaHidden = false;
        }
    } else {
        // Without a clock the record's own time stands in, which makes the interval 0 and the
        // label just now.
        const double now = io_.now ? io_.now() : record->syncedAt;
        state_.metaText = L10n::tr("general.backup.last_sync_fmt", record->deviceName, relativeSyncTime(record->syncedAt, now));
        state_.metaHidden = false;
    }
    notify();
}

// ---- Transfer steps -----------------------------------------------------------------------------

std::optional<std::pair<UUID, HostWindowID>> BackupCardController::beginTransfer() {
    // A second click during a transfer changes nothing, not even the status text.
    if (session_.isActive()) return std::nullopt;
    const HostWindowID window = host_.window ? host_.window() : 0;
    // A window of 0 means there is none. A host that cannot tell whether its window is visible is
    // treated like one whose window is hidden, since the choosers and questions need a window to
    // belong to.
    if (window == 0 || !host_.isWindowVisible || !host_.isWindowVisible(window)) {
        backupStatus(L10n::tr("config.transfer.needs_window"), BackupStatusTone::error);
        return std::nullopt;
    }
    const auto token = session_.begin();
    if (!token) return std::nullopt;
    removeWindowObserver();
    // Closing the window cancels the transfer. The observer lasts until the transfer ends or is
    // cancelled, and the weak pointer keeps it from holding the controller.
    if (host_.observeWindowWillClose) {
        std::weak_ptr<BackupCardController> weak = weak_from_this();
        removeWindowObserver_ = host_.observeWindowWillClose(window, [weak] {
            if (auto self = weak.lock()) self->cancelTransfer();
        });
    }
    // Offers left by an earlier failure go as soon as a new transfer starts, so a Retry shown
    // later belongs to this one.
    lastFailedCloudAction_.reset();
    pendingSettingsTarget_.reset();
    state_.retryVisible = false;
    state_.settingsVisible = false;
    backupStatus("", BackupStatusTone::neutral);
    updateTransferButtons();
    return std::pair{*token, window};
}

// The gate for answers that come back later. A stale token gives nothing and leaves the running
// transfer alone. A current token whose window was hidden, closed or exchanged cancels the
// transfer. Otherwise the session moves on, and the caller must work with the returned token from
// there.
std::optional<UUID> BackupCardController::advanceTransfer(const UUID& token, HostWindowID window) {
    if (!session_.isCurrent(token)) return std::nullopt;
    const HostWindowID current = host_.window ? host_.window() : 0;
    if (current != 0 && current == window && host_.isWindowVisible && host_.isWindowVisible(window)) return session_.advance(token);
    cancelTransfer();
    return std::nullopt;
}

void BackupCardController::removeWindowObserver() {
    // The member is emptied before the function runs, so a call nested inside it finds nothing
    // left to remove.
    if (auto remove = std::exchange(removeWindowObserver_, nullptr)) remove();
}

void BackupCardController::endTransfer(const UUID& token, const std::optional<std::string>& message, BackupStatusTone tone) {
    // Everything below depends on this: if the token is no longer current, the spinner, buttons
    // and text may belong to another transfer and must stay as they are.
    if (!session_.finish(token)) return;
    removeWindowObserver();
    setCloudLoading(false);
    updateTransferButtons();
    // Without a message the status text stays as it was, which is how a closed chooser or a No
    // ends quietly.
    if (message) backupStatus(*message, tone);
}

// Shorthand for the two plain endings. Neutral, info and warning endings call endTransfer()
// directly.
void BackupCardController::finishTransfer(const UUID& token, const std::optional<std::string>& message, bool error) {
    endTransfer(token, message, error ? BackupStatusTone::error : BackupStatusTone::success);
}

// Needs no token: it stops whatever is running and sets no text, since a closing window has nobody
// to tell. The buttons come last because they follow the session's state.
void BackupCardController::cancelTransfer() {
    removeWindowObserver();
    setCloudLoading(false);
    session_.cancel();
    updateTransferButtons();
}

// Retry is offered for every failure passed here, and remembers which action to repeat. The
// settings button appears only for errors that a settings target can help with; an error that
// carries no CloudSyncError gets Retry alone.
void BackupCardController::configureCloudRecoveryActions(CloudSyncActionKind kind, const CloudSyncFailure& error) {
    lastFailedCloudAction_ = kind;
    state_.retryVisible = true;
    pendingSettingsTarget_.reset();
    state_.settingsVisible = false;
    if (const auto* sync = error.syncError()) {
        switch (*sync) {
        case CloudSyncError::notSignedIn:
        case CloudSyncError::iCloudDriveDisabled:
            pendingSettingsTarget_ = CloudSystemSettingsTarget::iCloudSettings;
            state_.settingsTitle = L10n::tr("general.backup.btn_open_icloud_settings");
            state_.settingsVisible = true;
            break;
        case CloudSyncError::permissionDenied:
        case CloudSyncError::readOnlyFolder:
        // A planted link or someone else's file in the folder: showing the folder lets the person see it.
        case CloudSyncError::untrustedFile:
        case CloudSyncError::linkedFolder:
        case CloudSyncError::foreignFolder:
            pendingSettingsTarget_ = CloudSystemSettingsTarget::filesAndFoldersPrivacy;
            state_.settingsTitle = L10n::tr("general.backup.btn_open_files_privacy");
            state_.settingsVisible = true;
            break;
        // No settings target belongs to these, so Retry is the only offer. They are listed rather
        // than left to a default, which lets the compiler warn when a new error is added.
        case CloudSyncError::downloadingFromCloud:
        case CloudSyncError::payloadTooLarge:
        case CloudSyncError::diskFull:
        case CloudSyncError::folderBusy:
        case CloudSyncError::unavailable: break;
        }
    }
    notify();
}

void BackupCardController::cancelCloudSyncClicked() {
    cancelTransfer();
    // Comes after the cancel, which leaves the text alone; otherwise the card would still say that
    // it is syncing or restoring.
    backupStatus(L10n::tr("general.backup.sync_cancelled"), BackupStatusTone::neutral);
}

void BackupCardController::retryCloudSyncClicked() {
    if (!lastFailedCloudAction_) return;
    // The stored action is read before either call, because beginTransfer() clears it. The retry
    // is a full new run, so a push reads the synced copy and asks again.
    if (*lastFailedCloudAction_ == CloudSyncActionKind::pull) restoreConfigClicked();
    else syncConfigClicked();
}

void BackupCardController::openCloudSettingsClicked() {
    if (!pendingSettingsTarget_) return;
    // Where the host can choose a sync folder, that takes the place of the iCloud settings; the
    // privacy target goes to the system settings. Choosing no folder leaves the error and its
    // buttons in place. No transfer is begun here, so one may have started by the time the answer
    // arrives.
    if (*pendingSettingsTarget_ == CloudSystemSettingsTarget::iCloudSettings && io_.chooseSyncFolder) {
        const HostWindowID window = host_.window ? host_.window() : 0;
        std::weak_ptr<BackupCardController> weak = weak_from_this();
        io_.chooseSyncFolder(window, [weak](std::optional<std::filesystem::path> folder) {
            const auto self = weak.lock();
            if (!self || !folder) return;
            self->syncFolderChosen();
        });
        return;
    }
    if (io_.openSystemSettings) io_.openSystemSettings(*pendingSettingsTarget_);
}

void BackupCardController::syncFolderChosen() {
    // What the error asked for is done: the error and its fix go, and the action that failed for
    // want of a folder runs again at once, so the folder is synced (or restored from) and the card
    // shows how that went, rather than leaving a lone Retry behind.
    if (session_.isActive()) return;
    pendingSettingsTarget_.reset();
    state_.settingsVisible = false;
    // Only an error text is cleared; a warning stays until something replaces it. Either branch
    // notifies, so the hidden settings button reaches the card.
    if (state_.statusTone == BackupStatusTone::error) backupStatus("", BackupStatusTone::neutral);
    else notify();
    if (lastFailedCloudAction_) retryCloudSyncClicked();
}

// ---- Export and import --------------------------------------------------------------------------

void BackupCardController::exportConfigClicked() {
    const auto begun = beginTransfer();
    if (!begun) return;
    const auto [token, window] = *begun;
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    // The callback carries the token and window of this run, so an answer that arrives after a
    // cancel is recognised and dropped.
    auto cancel = io_.chooseExport(window, [weak, token, window](std::optional<std::filesystem::path> url) {
        const auto self = weak.lock();
        if (!self) return;
        const auto next = self->advanceTransfer(token, window);
        if (!next) return;
        if (!url) {
            self->finishTransfer(*next, std::nullopt, false);
            return;
        }
        // Read after the chooser answers, so the file holds the configuration as it is then, not
        // as it was at the click. Only a ".json" extension, in whatever case, makes the second
        // argument of encode() false.
        const auto config = self->configuration_.read ? self->configuration_.read() : std::nullopt;
        if (!config) {
            self->finishTransfer(*next, L10n::tr("config.edit.target_removed"), true);
            return;
        }
        // The portable copy: no access key, no credential reference, no proxy credentials.
        const auto bytes = ConfigurationTransfer::encode(*config, lowercasedExtension(*url) != ".json");
        if (!bytes) {
            self->finishTransfer(*next, std::string(bytes.error().what()), true);
            return;
        }
        if (const auto written = self->io_.write(*bytes, *url); !written) {
            self->finishTransfer(*next, written.error().message, true);
            return;
        }
        self->finishTransfer(*next, L10n::tr("general.backup.export_success"), false);
    });
    session_.setCancellation(std::move(cancel), token);
}

// Builds the text of the question for import and restore. An empty result means that the transfer
// has already been ended here, so the caller must return without asking.
std::optional<std::string> BackupCardController::summary(const UUID& token, const Commit& commit, int resolvedConflicts) {
    std::string text;
    // No count means the candidate replaces the whole configuration, and the text gives its
    // profiles and rules. A count means a merge: 0 ends at once with nothing to confirm, and 3
    // asks about adding three.
    if (!commit.addedRules) {
        const auto profiles = static_cast<std::int64_t>(commit.candidate.profiles.size());
        text = L10n::tr(L10n::countKey("config.transfer.replace_summary", profiles), profiles, static_cast<std::int64_t>(ruleCount(commit.candidate)));
    } else if (*commit.addedRules == 0) {
        finishTransfer(token, L10n::tr(L10n::countKey("general.backup.imported_rules", 0), std::int64_t{0}), false);
        return std::nullopt;
    } else {
        const auto added = static_cast<std::int64_t>(*commit.addedRules);
        text = L10n::tr(L10n::countKey("config.transfer.merge_summary", added), added);
    }
    if (resolvedConflicts > 0) {
        text += "\n\n" + L10n::tr("general.backup.conflict_backed_up_fmt", static_cast<std::int64_t>(resolvedConflicts));
    }
    // The note continues the paragraph on resolved conflicts when there is one, and otherwise
    // starts its own.
    if (!commit.conflictNote.empty()) text += (resolvedConflicts > 0 ? " " : "\n\n") + commit.conflictNote;
    // Any script the current configuration does not already hold: a file that swaps one command
    // for another carries no more scripts than before, and still runs something new.
    if (bringsNewScripts(commit.candidate, commit.expected)) {
        // The number is that of the candidate as a whole, not of the new scripts alone: with four
        // known scripts and one new one, it is taken over all five.
        const auto scripts = static_cast<std::int64_t>(ConfigurationTransfer::scriptActionCount(commit.candidate));
        text += "\n\n" + L10n::tr(L10n::countKey("config.transfer.script_risk", scripts), scripts);
    }
    return text;
}

void BackupCardController::askToCommit(const UUID& token, HostWindowID window, Commit commit, const std::string& text) {
    TransferConfirmation confirmation;
    if (commit.fromCloud) {
        confirmation.title = L10n::tr("general.backup.restore_confirm_title");
        confirmation.confirmTitle = L10n::tr("general.backup.restore_confirm_confirm");
    } else {
        confirmation.title = L10n::tr("general.backup.import_confirm_title");
        confirmation.confirmTitle = L10n::tr("general.backup.import_confirm_confirm");
    }
    confirmation.message = text;
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    // The commit travels inside the callback, so a yes applies exactly the candidate that was
    // described, along with the configuration it was built from.
    auto cancel = io_.confirm(window, confirmation, [weak, token, window, commit = std::move(commit)](bool confirmed) {
        if (const auto self = weak.lock()) self->commitConfirmed(token, window, commit, confirmed);
    });
    session_.setCancellation(std::move(cancel), token);
}

void BackupCardController::commitConfirmed(const UUID& token, HostWindowID window, const Commit& commit, bool confirmed) {
    const auto next = advanceTransfer(token, window);
    if (!next) return;
    // A No ends the transfer quietly, whatever became of the configuration meanwhile.
    if (!confirmed) {
        finishTransfer(*next, std::nullopt, false);
        return;
    }
    // Only asks whether the configuration still exists; the value is not used. What the candidate
    // was built from is passed on as commit.expected.
    if (!configuration_.read || !configuration_.read()) {
        finishTransfer(*next, L10n::tr("config.edit.target_removed"), true);
        return;
    }
    // A missing replace function counts as a failed save, so success is not reported when nothing
    // was stored.
    const auto refused = configuration_.replace ? configuration_.replace(commit.candidate, commit.expected)
                                                : std::optional<ConfigurationEditError>(ConfigurationEditError::persistenceFailed);
    if (refused) {
        finishTransfer(*next, refused->localizedMessage(), true);
        return;
    }
    // Saved only once the replacement was accepted, so a refused restore does not change the last
    // sync shown. A file import carries no record.
    if (commit.record && io_.saveLastSyncRecord) io_.saveLastSyncRecord(*commit.record);
    if (host_.rebuildPage) host_.rebuildPage();
    std::string message;
    if (!commit.addedRules) {
        message = L10n::tr(commit.fromCloud ? "general.backup.restore_success" : "general.backup.import_success");
    } else {
        const auto added = static_cast<std::int64_t>(*commit.addedRules);
        message = L10n::tr(L10n::countKey("general.backup.imported_rules", added), added);
    }
    if (commit.resolvedConflicts > 0) {
        message += " " + L10n::tr("general.backup.conflict_backed_up_fmt", static_cast<std::int64_t>(commit.resolvedConflicts));
    }
    if (!commit.conflictNote.empty()) message += " " + commit.conflictNote;
    finishTransfer(*next, message, false);
}

void BackupCardController::importConfigClicked() {
    const auto begun = beginTransfer();
    if (!begun) return;
    const auto [token, window] = *begun;
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    auto cancel = io_.chooseImport(window, [weak, token, window](std::optional<std::filesystem::path> url) {
        const auto self = weak.lock();
        if (!self) return;
        const auto next = self->advanceTransfer(token, window);
        if (!next) return;
        if (!url) {
            self->finishTransfer(*next, std::nullopt, false);
            return;
        }
        // Taken before the file is read and used twice: to build the candidate and as the expected
        // configuration. Both must come from the same reading, or the commit would name a base the
        // candidate was not built on.
        const auto current = self->configuration_.read ? self->configuration_.read() : std::nullopt;
        if (!current) {
            self->finishTransfer(*next, L10n::tr("config.edit.target_removed"), true);
            return;
        }
        const auto bytes = self->io_.read(*url);
        if (!bytes) {
            self->finishTransfer(*next, bytes.error().message, true);
            return;
        }
        const auto input = ConfigurationTransfer::decode(*bytes);
        if (!input) {
            self->finishTransfer(*next, input.error().description(), true);
            return;
        }
        const auto candidate = ConfigurationTransfer::candidate(*input, *current);
        if (!candidate) {
            self->finishTransfer(*next, candidate.error().description(), true);
            return;
        }
        // A file has no sync record, no cloud origin and no conflicts, so the later steps use the
        // import wording and save no record.
        Commit commit{candidate->config, *current, candidate->addedRules, std::nullopt, false, 0, {}};
        const auto text = self->summary(*next, commit, 0);
        if (!text) return;
        self->askToCommit(*next, window, std::move(commit), *text);
    });
    session_.setCancellation(std::move(cancel), token);
}

// ---- Push and restore ---------------------------------------------------------------------------

void BackupCardController::failCloud(const UUID& token, HostWindowID window, CloudSyncActionKind kind, const CloudSyncFailure& error) {
    const auto next = advanceTransfer(token, window);
    if (!next) return;
    // Before endTransfer(), which keeps these buttons. It comes after the advance, so a failure
    // that arrives once the window is gone or the token is stale offers nothing.
    configureCloudRecoveryActions(kind, error);
    endTransfer(*next, error.description(), BackupStatusTone::error);
}

void BackupCardController::syncConfigClicked() {
    const auto begun = beginTransfer();
    if (!begun) return;
    const auto [token, window] = *begun;
    const auto current = configuration_.read ? configuration_.read() : std::nullopt;
    if (!current) {
        finishTransfer(token, L10n::tr("config.edit.target_removed"), true);
        return;
    }
    // The portable copy is what gets uploaded, and the rules are counted from it, so the number in
    // the question matches what is sent.
    AppConfig portable = ConfigurationTransfer::portable(*current);
    const int localRules = ruleCount(portable);
    // With an asynchronous push the synced copy is looked at first. The direct push below runs at
    // once and asks nothing; if there is none either, it fails as unavailable.
    if (io_.pushAsync) {
        setCloudLoading(true, L10n::tr("general.backup.syncing"));
        prePushCheck(token, window, std::move(portable), localRules);
        return;
    }
    if (const auto pushed = io_.push ? io_.push(portable) : CloudSyncResult<void>(std::unexpected(CloudSyncFailure(CloudSyncError::unavailable)));
        !pushed) {
        configureCloudRecoveryActions(CloudSyncActionKind::push, pushed.error());
        finishTransfer(token, pushed.error().description(), true);
        return;
    }
    finishTransfer(token, L10n::tr("general.backup.sync_success"), false);
}

void BackupCardController::prePushCheck(const UUID& token, HostWindowID window, AppConfig portable, int localRules) {
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    // Nothing can be read, so there is nothing to ask about and the push goes ahead.
    if (!io_.pullAsync) {
        executeAsyncCloudPush(token, window, std::move(portable));
        return;
    }
    auto cancel = io_.pullAsync([weak, token, window, portable, localRules](CloudSyncResult<std::optional<CloudSyncPullResult>> result) {
        const auto self = weak.lock();
        if (!self) return;
        std::optional<CloudRemoteSnapshotSummary> remote;
        std::string conflictNote;
        if (!result) {
            // Left alone on purpose: cancelTransfer() resets the card, and a failure shown here
            // would overwrite the cancelled text.
            if (result.error().isCancelled()) return;
            if (std::holds_alternative<ConfigTransferError>(result.error().value)) {
                // A file is there but is not a usable configuration: ask before replacing it.
                remote = CloudRemoteSnapshotSummary{std::nullopt, std::nullopt, 0, 0, false, false};
            } else {
                self->failCloud(token, window, CloudSyncActionKind::push, result.error());
                return;
            }
        } else if (*result) {
            // A usable copy is there, so its machine and counts go into the question. When the
            // read succeeds but finds no copy, remote stays empty and the push needs no question.
            const auto& pulled = **result;
            conflictNote = keptConflictsNote(pulled);
            remote = CloudRemoteSnapshotSummary{
                pulled.metadata ? std::optional<std::string>(pulled.metadata->deviceName) : std::nullopt,
                pulled.metadata ? std::optional<double>(pulled.metadata->syncedAt) : std::nullopt,
                static_cast<int>(pulled.config.profiles.size()), ruleCount(pulled.config), false, true};
        }
        // The transfer may have been cancelled while the read was running; without this check the
        // direct push below would start anyway.
        if (!self->session_.isCurrent(token)) return;
        if (!remote) {
            self->executeAsyncCloudPush(token, window, portable);
            return;
        }
        self->confirmPush(token, window, portable, localRules, *remote, conflictNote);
    });
    // If the transfer ended before pullAsync returned, the session no longer takes this cancel, so
    // it is run here instead of being lost.
    if (session_.isCurrent(token)) session_.setCancellation(std::move(cancel), token);
    else if (cancel) cancel();
}

void BackupCardController::confirmPush(const UUID& token, HostWindowID window, AppConfig portable, int localRules,
                                       const CloudRemoteSnapshotSummary& remote, const std::string& conflictNote) {
    const auto next = advanceTransfer(token, window);
    if (!next) return;
    // The read is over and the person has to decide, so the spinner and the Cancel button go while
    // the question is open.
    setCloudLoading(false);
    std::string text;
    if (remote.isReadableConfig) {
        std::string name = remote.deviceName ? UnicodeText::trimmed(*remote.deviceName) : std::string();
        if (name.empty()) name = L10n::tr("general.backup.unnamed_device");
        // Both counts pick the wording, because the sentence holds two numbers: 1 synced rule
        // against 5 local ones can need another form than 5 against 1.
        const auto remoteRules = static_cast<std::int64_t>(remote.ruleCount), ownRules = static_cast<std::int64_t>(localRules);
        text = L10n::tr(L10n::countKey("general.backup.push_confirm_fmt", remoteRules, ownRules), name, remoteRules, ownRules);
    } else {
        text = L10n::tr(L10n::countKey("general.backup.push_confirm_unknown_fmt", static_cast<std::int64_t>(localRules)),
                        static_cast<std::int64_t>(localRules));
    }
    // The read before the push settled copies other machines left: say where they were kept.
    if (!conflictNote.empty()) text += "\n\n" + conflictNote;
    // The overwrite of the synced copy has an alert of its own, not the import's.
    TransferConfirmation confirmation{L10n::tr("general.backup.push_confirm_title"), text,
                                      L10n::tr("general.backup.push_confirm_confirm")};
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    // The answer is checked against the token of this step, not the one the read began with, since
    // the transfer has advanced.
    const UUID step = *next;
    auto cancel = io_.confirm(window, confirmation, [weak, step, window, portable = std::move(portable)](bool confirmed) {
        const auto self = weak.lock();
        if (!self) return;
        const auto after = self->advanceTransfer(step, window);
        if (!after) return;
        if (!confirmed) {
            // Nothing is uploaded: the status line no longer says the copy is being saved.
            self->endTransfer(*after, L10n::tr("general.backup.sync_cancelled"), BackupStatusTone::neutral);
            return;
        }
        self->executeAsyncCloudPush(*after, window, portable);
    });
    session_.setCancellation(std::move(cancel), step);
}

void BackupCardController::executeAsyncCloudPush(const UUID& token, HostWindowID window, AppConfig portable) {
    // Set again because confirmPush() turned the loading off. On the path without a question it
    // repeats the same state.
    setCloudLoading(true, L10n::tr("general.backup.syncing"));
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    auto cancel = io_.pushAsync(portable, [weak, token, window](CloudSyncResult<CloudSyncReceipt> result) {
        if (const auto self = weak.lock()) self->reportPush(token, window, result);
    });
    if (session_.isCurrent(token)) session_.setCancellation(std::move(cancel), token);
    else if (cancel) cancel();
}

void BackupCardController::reportPush(const UUID& token, HostWindowID window, const CloudSyncResult<CloudSyncReceipt>& result) {
    if (!result) {
        if (result.error().isCancelled()) return;
        failCloud(token, window, CloudSyncActionKind::push, result.error());
        return;
    }
    const auto next = advanceTransfer(token, window);
    if (!next) return;
    const auto& receipt = *result;
    std::string message;
    BackupStatusTone tone = BackupStatusTone::success;
    // The two upload states save a record, so the last sync label changes with them. An unverified
    // local copy saves none: it ends as a warning and offers the settings and another push, set
    // here directly because it is not a failure. endTransfer() leaves those buttons visible.
    switch (receipt.uploadState) {
    case CloudUploadState::uploaded:
        if (io_.saveLastSyncRecord) io_.saveLastSyncRecord({receipt.deviceName, receipt.syncedAt, CloudUploadState::uploaded});
        message = L10n::tr("general.backup.sync_uploaded", receipt.deviceName);
        break;
    case CloudUploadState::uploading:
        if (io_.saveLastSyncRecord) io_.saveLastSyncRecord({receipt.deviceName, receipt.syncedAt, CloudUploadState::uploading});
        message = L10n::tr("general.backup.sync_uploading");
        tone = BackupStatusTone::info;
        break;
    case CloudUploadState::localOnlyUnverified:
        message = L10n::tr("general.backup.sync_local_unverified");
        tone = BackupStatusTone::warning;
        lastFailedCloudAction_ = CloudSyncActionKind::push;
        pendingSettingsTarget_ = CloudSystemSettingsTarget::iCloudSettings;
        state_.settingsTitle = L10n::tr("general.backup.btn_open_icloud_settings");
        state_.settingsVisible = true;
        state_.retryVisible = true;
        break;
    }
    endTransfer(*next, message, tone);
}

void BackupCardController::restoreConfigClicked() {
    const auto begun = beginTransfer();
    if (!begun) return;
    const auto [token, window] = *begun;
    std::weak_ptr<BackupCardController> weak = weak_from_this();
    if (io_.pullAsync) {
        setCloudLoading(true, L10n::tr("general.backup.restoring"));
        auto cancel = io_.pullAsync([weak, token, window](CloudSyncResult<std::optional<CloudSyncPullResult>> result) {
            if (const auto self = weak.lock()) self->restoreResult(token, window, result);
        });
        // The pull may have ended the transfer before it returned; its cancel is then run at once
        // rather than stored.
        if (session_.isCurrent(token)) session_.setCancellation(std::move(cancel), token);
        else if (cancel) cancel();
        return;
    }
    // Without the asynchronous pull: at once, with no metadata and no conflict count.
    const auto pulled = io_.pull ? io_.pull() : CloudSyncResult<std::optional<AppConfig>>(std::unexpected(CloudSyncFailure(CloudSyncError::unavailable)));
    // Checked before the result of the pull, so a configuration that is gone is reported first,
    // without offering a Retry.
    const auto current = configuration_.read ? configuration_.read() : std::nullopt;
    if (!current) {
        finishTransfer(token, L10n::tr("config.edit.target_removed"), true);
        return;
    }
    if (!pulled) {
        configureCloudRecoveryActions(CloudSyncActionKind::pull, pulled.error());
        finishTransfer(token, pulled.error().description(), true);
        return;
    }
    // The pull worked but found no copy. This is not an error, so no recovery button is offered.
    if (!*pulled) {
        finishTransfer(token, L10n::tr("general.backup.no_cloud_config"), false);
        return;
    }
    const auto candidate = ConfigurationTransfer::candidate(ConfigurationTransfer::Input::replacement(**pulled), *current);
    if (!candidate) {
        configureCloudRecoveryActions(CloudSyncActionKind::pull, CloudSyncFailure(candidate.error()));
        finishTransfer(token, candidate.error().description(), true);
        return;
    }
    Commit commit{candidate->config, *current, candidate->addedRules, std::nullopt, true, 0, {}};
    const auto text = summary(token, commit, 0);
    if (!text) return;
    askToCommit(token, window, std::move(commit), *text);
}

void BackupCardController::restoreResult(const UUID& token, HostWindowID window,
                                         const CloudSyncResult<std::optional<CloudSyncPullResult>>& result) {
    if (!result) {
        if (result.error().isCancelled()) return;
        failCloud(token, window, CloudSyncActionKind::pull, result.error());
        return;
    }
    const auto next = advanceTransfer(token, window);
    if (!next) return;
    // Read after the pull has finished, so edits made while it ran are part of the expected
    // configuration.
    const auto current = configuration_.read ? configuration_.read() : std::nullopt;
    if (!current) {
        endTransfer(*next, L10n::tr("config.edit.target_removed"), BackupStatusTone::error);
        return;
    }
    if (!*result) {
        endTransfer(*next, L10n::tr("general.backup.cloud_empty_hint"), BackupStatusTone::neutral);
        return;
    }
    const auto& pulled = **result;
    std::optional<CloudLastSyncRecord> record;
    // Describes the machine and time of the copy being restored, not of this restore, and counts
    // as uploaded since it came from the synced folder. Without metadata the record stays empty
    // and commitConfirmed() leaves the stored one alone.
    if (pulled.metadata) record = CloudLastSyncRecord{pulled.metadata->deviceName, pulled.metadata->syncedAt, CloudUploadState::uploaded};
    setCloudLoading(false);
    const auto candidate = ConfigurationTransfer::candidate(ConfigurationTransfer::Input::replacement(pulled.config), *current);
    if (!candidate) {
        configureCloudRecoveryActions(CloudSyncActionKind::pull, CloudSyncFailure(candidate.error()));
        endTransfer(*next, candidate.error().description(), BackupStatusTone::error);
        return;
    }
    // The conflict count and note go into the commit as well as the question, so that the success
    // text can repeat them after the yes.
    Commit commit{candidate->config, *current, candidate->addedRules, record, true, pulled.resolvedConflictCount, keptConflictsNote(pulled)};
    const auto text = summary(*next, commit, pulled.resolvedConflictCount);
    if (!text) return;
    askToCommit(*next, window, std::move(commit), *text);
}

} // namespace morvane::app
