#pragma once

#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvane::app {

class AppState;

// The one road by which a settings page changes the configuration: one session per page key, kept
// by the application state. Submitted changes show at once as drafts; everything queued while a
// write is in flight goes out as one batch (keys in ascending order) with a compare-and-save, a
// conflicting commit being rebuilt and retried by the application state; then each key is
// confirmed or given a failure text, and every submission is answered exactly once. A switch-off
// of a consent-gated feature pauses it at once, whatever the write's outcome.
//
// Main thread only; holds no lock. Results for a session that is gone are dropped; a session
// destroyed with submissions waiting answers each of them false.
class SettingsEditSession : public std::enable_shared_from_this<SettingsEditSession> {
public:
    using Change = SettingsChange;
    using Reply = std::function<void(bool)>;

    struct Receipt {
        std::map<std::string, UUID> tokens;
        Reply reply;
    };
    struct Entry {
        Change change;
        bool force = false;
        // The token of the change of the same key that was in flight when this one was queued.
        std::optional<UUID> predecessor;
    };
    using Entries = std::map<std::string, Entry, std::less<>>;
    struct Write {
        Entries entries;
    };

    static std::shared_ptr<SettingsEditSession> create(std::weak_ptr<AppState> owner, bool watchJournal, bool watchVoiceAI);
    ~SettingsEditSession();
    SettingsEditSession(const SettingsEditSession&) = delete;
    SettingsEditSession& operator=(const SettingsEditSession&) = delete;

    // False only when the submission was already answered false before this returns.
    bool submit(std::map<std::string, Change> changes, bool force, Reply reply);
    // A later pair replaces an earlier one of the same key.
    bool submitPairs(const std::vector<std::pair<std::string, Change>>& pairs, Reply reply);
    // A change that writes nothing and runs `effect` once its (empty) write completes.
    bool submitEffect(const std::string& key, SettingValue value, Change::Effect effect);

    bool hasPendingWrite(std::string_view key) const;
    std::optional<UUID> confirmedToken(std::string_view key) const;
    void settleDraft(const std::string& key);
    bool retryFailed();
    void discardFailed();

    // The draft value of a key, when it has that type. For the optional action an empty inner
    // value means the draft removes the button's action.
    template <typename T>
    std::optional<T> draftValue(std::string_view key) const {
        const auto found = drafts_.find(key);
        if (found == drafts_.end()) return std::nullopt;
        if (const T* value = std::get_if<T>(&found->second.value)) return *value;
        return std::nullopt;
    }

    // The save-status line's texts: one description per draft (keys ascending), one change in
    // words, and the warning of a feature paused although its switch-off was not saved.
    std::vector<std::string> pendingChangeDescriptions() const;
    static std::string describeChange(std::string_view key, const SettingValue& value);
    std::optional<std::string> privacyPauseMessage() const;
    // The settings keys with the localization key of their title.
    static const std::map<std::string, std::string, std::less<>>& settingTitleKeys();

    const std::map<std::string, Change, std::less<>>& drafts() const { return drafts_; }
    const std::map<RuntimePrivacy::Field, Change>& stoppedChanges() const { return stoppedChanges_; }
    const Entries& queued() const { return queued_; }
    const std::optional<Write>& inFlight() const { return inFlight_; }
    const std::unordered_map<UUID, Receipt>& receipts() const { return receipts_; }
    const std::map<std::string, UUID, std::less<>>& jobs() const { return jobs_; }
    const std::map<std::string, std::string, std::less<>>& failures() const { return failures_; }
    const std::set<RuntimePrivacy::Field>& privacyFields() const { return privacyFields_; }
    const UUID& discardID() const { return discardID_; }
    std::function<void()> onChange;

private:
    SettingsEditSession(std::weak_ptr<AppState> owner, bool watchJournal, bool watchVoiceAI);

    void drain();
    void commit(const Write& write);
    std::optional<ConfigurationEditError> buildCandidate(AppConfig& config, const Entries& entries) const;
    // `lostRace`: the store refused because another process's commit came first (read in on the way).
    void finishCommit(const Entries& entries, const std::optional<ConfigurationEditError>& rejection,
                      const std::optional<AppConfig>& written, bool lostRace = false);
    void completeWrite(const Entries& entries, const std::optional<std::string>& message,
                       const std::optional<AppConfig>& written, bool lostRace = false);
    void finishAsyncEffect(const std::string& key, const UUID& job, const std::optional<std::string>& failure);
    bool isReceiptStale(const Receipt& receipt) const;
    // After a write lost every race against another process's commits (each read in on the way),
    // or the store refused it for a cause that passes (another program holds its lock, the disk
    // is full), the drafts held up by it are written again by themselves a little later, unforced,
    // until one goes through: a draft whose own field the other process changed stops at its conflict, for
    // the person to settle, and is not retried.
    void scheduleRetryAfterContention(bool storeRefused);
    void retryAfterContention();
    static bool isReceiptCovered(const Receipt& receipt, const Entries& entries);
    // The stored configuration, the owner's consent gate following it when the environment has none.
    std::optional<AppConfig> readStored() const;
    void changed() const {
        if (onChange) onChange();
    }

    std::weak_ptr<AppState> owner_;
    std::map<std::string, Change, std::less<>> drafts_;
    std::map<RuntimePrivacy::Field, Change> stoppedChanges_;
    Entries queued_;
    std::optional<Write> inFlight_;
    std::unordered_map<UUID, Receipt> receipts_;
    std::map<std::string, UUID, std::less<>> jobs_;
    std::map<std::string, std::string, std::less<>> failures_;
    bool draining_ = false;
    bool finishing_ = false;
    std::map<std::string, UUID, std::less<>> confirmed_;
    std::set<RuntimePrivacy::Field> privacyFields_;
    UUID discardID_ = UUID::random();
    // How many of those retries ran since the last write that went through; whether one waits.
    int contentionRetries_ = 0;
    bool retryScheduled_ = false;
    // The drafts whose last write lost a race or was refused by the store for a passing cause,
    // for that retry: the draft's token and the failure its write got.
    struct HeldWrite {
        UUID token;
        std::string failure;
    };
    std::map<std::string, HeldWrite, std::less<>> heldByRace_;
};

} // namespace morvane::app
