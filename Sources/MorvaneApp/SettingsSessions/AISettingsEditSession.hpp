#pragma once

#include "MorvaneApp/SettingsSessions/AIConnectionFields.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Storage/AIConfigurationCommit.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace morvane {
struct AppConfig;
}

namespace morvane::app {

class AppState;

// The edits of the AI settings page: the connection typed as text, kept apart from the stored AI
// settings it started from, and four switches. Switch changes and field saves become jobs with
// increasing order numbers and run one write at a time, lowest number first: a switch as a
// compare-and-save of the whole configuration re-applied to the latest stored one at each
// attempt, the fields through the AI settings save with the key as a credential update (the key
// reaches the store only that way, into the credential vault). Results are checked against what
// was meant, unsaved edits are carried over three ways, and consent to data transfer is bound to
// the connection the user reviewed.
//
// Kept by the application state for its life; pages only claim it as presenter. Main thread only.
class AISettingsEditSession : public std::enable_shared_from_this<AISettingsEditSession> {
public:
    using Reply = std::function<void(bool)>;

    struct FlagJob {
        UUID id;
        bool value = false;
        std::int64_t order = 0;
        // Waiting; false once started (also while in flight and after a failure).
        bool queued = true;
        // Consent switched on only: the AI settings the user reviewed.
        std::optional<AIConfig> context;
        std::optional<RuntimePrivacy::Intent> privacyIntent;
    };
    struct FieldsJob {
        UUID id;
        AIConnectionFields fields;
        bool explicitClear = false;
        UUID revision;
        std::int64_t order = 0;
        std::vector<Reply> replies;
    };
    struct FieldsFlight {
        std::shared_ptr<FieldsJob> job;
    };
    struct FlagFlight {
        AISettingsFlag flag = AISettingsFlag::circleSearch;
        FlagJob job;
    };
    struct ReloadFlight {};
    using Flight = std::variant<FieldsFlight, FlagFlight, ReloadFlight>;

    static std::shared_ptr<AISettingsEditSession> create(std::weak_ptr<AppState> owner);
    ~AISettingsEditSession();
    AISettingsEditSession(const AISettingsEditSession&) = delete;
    AISettingsEditSession& operator=(const AISettingsEditSession&) = delete;

    // Makes the caller the presenter (the previous one's onReplaced runs first) and gives its token.
    UUID claimPresenter();
    std::function<void()> onChange;
    std::function<void()> onReplaced;

    AIConfig storedConfiguration() const;
    bool isBusy() const;
    bool hasUnsavedFieldEdits() const;
    bool canRetry() const;
    bool isPausedByRuntimePrivacy() const;
    bool displayedFlagValue(AISettingsFlag flag) const;

    void editFields(const AIConnectionFields& fields);
    // The reply is answered exactly once: true only when everything asked for so far is stored.
    void saveFields(Reply reply);
    void clearAPIKey();
    void setFlag(AISettingsFlag flag, bool value);
    void retry();
    void reload();
    void refreshFromStore();

    const AIConfig& baseline() const { return baseline_; }
    const AIConnectionFields& fields() const { return fields_; }
    const UUID& revision() const { return revision_; }
    const std::optional<AIConfigurationSaveResult>& fieldError() const { return fieldError_; }
    bool explicitClear() const { return explicitClear_; }
    const std::shared_ptr<FieldsJob>& queuedFields() const { return queuedFields_; }
    const std::map<AISettingsFlag, FlagJob>& flags() const { return flags_; }
    const std::set<AISettingsFlag>& flagErrors() const { return flagErrors_; }
    bool consentNeedsReview() const { return consentNeedsReview_; }
    bool failedReload() const { return failedReload_; }
    const std::optional<Flight>& flight() const { return flight_; }
    const UUID& presenterID() const { return presenterID_; }

private:
    explicit AISettingsEditSession(std::weak_ptr<AppState> owner);

    // What the transform of a switch write reports to its completion.
    struct FlagMarks {
        AIConfig expected;
        bool reviewFailed = false;
    };

    void drain();
    void startFieldsJob(std::shared_ptr<FieldsJob> job);
    void finishFieldsJob(const std::shared_ptr<FieldsJob>& job, const AIConfigurationCommit& result);
    void startFlagJob(AISettingsFlag flag);
    std::optional<ConfigurationEditError> applyFlagJob(AISettingsFlag flag, const UUID& jobID, AppConfig& config, FlagMarks& marks) const;
    void finishFlagJob(AISettingsFlag flag, const FlagJob& job, bool failed, const AIConfig& expected, const std::optional<AIConfig>& written,
                       bool reviewFailed);
    void finishReload(const AIConnectionFields& captured, const UUID& revision, const std::optional<AIConfig>& settings);
    void adoptStoredConnectionIfIdle();
    void rebaseQueuedFields(const AIConnectionFields& base, const AIConnectionFields& stored);
    void rebaseConsentReview(const AIConfig& oldStored, const AIConfig& newStored);
    bool isStale(const FieldsJob& job) const { return job.revision != revision_; }
    bool hasQueuedFlag() const;
    void changed() const {
        if (onChange) onChange();
    }

    std::weak_ptr<AppState> owner_;
    AIConfig baseline_;
    AIConnectionFields fields_;
    UUID revision_ = UUID::random();
    std::optional<AIConfigurationSaveResult> fieldError_;
    bool explicitClear_ = false;
    std::shared_ptr<FieldsJob> queuedFields_;
    std::map<AISettingsFlag, FlagJob> flags_;
    std::set<AISettingsFlag> flagErrors_;
    bool consentNeedsReview_ = false;
    bool failedReload_ = false;
    std::optional<Flight> flight_;
    std::int64_t sequence_ = 0;
    bool draining_ = false;
    bool finishing_ = false;
    UUID presenterID_ = UUID::random();
};

} // namespace morvane::app
