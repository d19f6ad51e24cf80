#pragma once

#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneApp/AppState/Learning/ShortcutCardModel.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Learning/AIShortcutProposals.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"
#include "MorvaneCore/Storage/ConfigurationStoreCommit.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace morvane::app {

class AppState;

// The two lists of the suggestions card.
enum class CandidateBucket { toAdd = 0, bound = 1 };
std::optional<CandidateBucket> candidateBucketFromRaw(int raw);

// The follow-up the card's status banner offers with its button.
struct BannerAction {
    enum class Kind { none, cancelAI, undoSave, revertToLocal, openAIConfig, retryAI, undoDismiss };
    Kind kind = Kind::none;
    // undoDismiss only: the feedback keys recorded and the title the notice names.
    std::vector<std::string> feedbackKeys;
    std::string title;

    static BannerAction none() { return {}; }
    static BannerAction of(Kind kind) { return {kind, {}, {}}; }
    static BannerAction undoDismiss(std::vector<std::string> keys, std::string title) {
        return {Kind::undoDismiss, std::move(keys), std::move(title)};
    }
    // The button's title key; empty for `none` (the button is hidden).
    std::string titleKey() const;
    bool operator==(const BannerAction&) const = default;
};

// The banner's look: neutral while a request runs; for a success-kind action green unless an error.
enum class BannerTone { neutral, success, error };
BannerTone bannerTone(const BannerAction& action, bool isError, bool isRequestingAI);

// The card of repeated actions worth a stroke, without its widgets: the local lists from the
// learning stores and the suggestion engine, the list shown and its dismissals, the AI's choice of
// strokes for the unbound candidates (only those the person was shown, after they agreed to what is
// sent), and the one-step undo of a gesture saved from the card. Main thread only.
class ShortcutSuggestionsCardModel : public std::enable_shared_from_this<ShortcutSuggestionsCardModel> {
public:
    static constexpr std::size_t maxRows = 6;
    static constexpr int maxCandidatesForAI = 8;
    static constexpr int dismissalCooldownDays = 30;

    // Where the card reads and writes; every operation replaceable for tests.
    struct Environment {
        // None once the application state is gone: the card then changes nothing.
        std::function<std::optional<AppConfig>()> read;
        // Writes `updated` while the store still holds `expected`.
        std::function<ConfigurationUpdateResult(const AppConfig& expected, const AppConfig& updated)> compareAndSave;
        // Used when there is no compare-and-save.
        std::function<bool(const AppConfig&)> save;
        std::function<void()> applyStoredConfiguration;
        std::function<std::vector<ShortcutLearningAggregate>(int recentDays, ShortcutEvidenceSource source, double now)> aggregates;
        std::function<std::vector<ShortcutMiningRecord>()> clickRecords;
        std::function<ShortcutSuggestionEngine::FeedbackMap()> feedback;
        std::function<void(const std::string& key, int cooldownDays, double now)> recordDismissed;
        std::function<void(const std::string& key)> clearFeedback;
        // Wall-clock seconds.
        std::function<double()> now;
        AIConfigurationEnvironment ai;
        AIStreamClient streamClient;
        // The service's own refusal of a configuration, before anything is sent (none: no refusal).
        std::function<std::optional<std::string>(const AIConfig&)> servicePreflightError;
        // Runs work in a later turn of the main loop (none: MainLoop::shared().post).
        std::function<void(std::function<void()>)> post;

        // Through the application state, the shared learning stores and the AI client.
        static Environment live(std::weak_ptr<AppState> state);
        // Names each hook for a look over the running program's composition (HookAudit); the AI
        // access and the stream client are named by `ai` and `streamClient`.
        void auditHooks(HookAudit& audit) const;
    };

    // What a row's primary button leads to.
    struct OpenPractice {
        GestureRule rule;
        std::vector<GestureRule> activeRules;
        std::string scopeTitle;
    };
    struct OpenConfirmation {
        ShortcutGestureCandidate candidate;
        // The canonical feedback key the save is also recorded under (none without a host).
        std::optional<std::string> canonicalKey;
    };
    using AcceptDecision = std::variant<OpenPractice, OpenConfirmation>;

    static std::shared_ptr<ShortcutSuggestionsCardModel> make(Environment environment);
    ~ShortcutSuggestionsCardModel();
    ShortcutSuggestionsCardModel(const ShortcutSuggestionsCardModel&) = delete;
    ShortcutSuggestionsCardModel& operator=(const ShortcutSuggestionsCardModel&) = delete;

    // ---- What the card hears ---------------------------------------------------------------------
    // The lists, the status or the request state changed: rebuild the rows and lay out.
    std::function<void()> onChange;
    // The banner's "Configure AI Above".
    std::function<void()> onNavigateToAIConfig;
    // Asked before anything is sent; true to go on.
    std::function<bool(const AIShortcutPayloadPreview&)> confirmAIPayloadPreview;
    // Another source of candidates (the stores' feedback does not reach it).
    std::function<std::vector<ShortcutGestureCandidate>()> loadCandidatesProvider;

    // ---- The card's inputs -----------------------------------------------------------------------
    void reloadLocalCandidates();
    void selectSegment(int segment);
    void viewBound();
    void refresh();
    void setLocalOnly(bool on);
    void statusActionClicked();
    void dismissCandidate(const ShortcutGestureCandidate& candidate);
    void restoreDismissedCandidate(const std::vector<std::string>& feedbackKeys, const std::string& title);
    void requestAISuggestions();
    void cancelActiveAIRequest() { cancelAIRequest(false); }
    void cancelAIRequest(bool silent);
    void cancelAIRequestForSettingsChange();
    void storesChanged();
    void configurationChanged();
    AcceptDecision acceptDecision(const ShortcutGestureCandidate& candidate);
    void handleSavedGesture(const SavedShortcutGestureReceipt& receipt, const std::string& feedbackKey,
                            const std::optional<std::string>& canonicalKey);
    void undoLastSavedGesture();
    // A shortcut picked in the learned-shortcuts window, made into a candidate for the confirmation card.
    std::optional<ShortcutGestureCandidate> manualCandidate(const std::string& appBundleId, const std::string& appName,
                                                            const std::string& title, const ShortcutAction& shortcut);

    // ---- The answers of a request (exposed for the tests) ----------------------------------------
    void handleAIResponse(const std::string& text, const UUID& requestID, const std::vector<ShortcutGestureCandidate>& sent);
    void handleAIFailure(const std::string& text, const UUID& requestID);

    // ---- Reads -----------------------------------------------------------------------------------
    const std::vector<ShortcutGestureCandidate>& currentCandidates() const { return currentCandidates_; }
    const std::vector<ShortcutGestureCandidate>& unboundPool() const { return unboundPool_; }
    const std::vector<ShortcutGestureCandidate>& boundPool() const { return boundPool_; }
    const std::optional<std::vector<ShortcutGestureCandidate>>& aiOrganizedUnboundPool() const { return aiOrganizedUnboundPool_; }
    CandidateBucket selectedBucket() const { return selectedBucket_; }
    bool userExplicitlySelectedBucket() const { return userExplicitlySelectedBucket_; }
    bool isRequestingAI() const { return aiRequestID_.has_value(); }
    bool localOnlyMode() const { return localOnlyMode_; }
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    bool statusIsError() const { return statusIsError_; }
    const BannerAction& statusAction() const { return statusAction_; }
    bool showsStatus() const { return statusMessage_ && !statusMessage_->empty(); }
    BannerTone statusTone() const { return bannerTone(statusAction_, statusIsError_, isRequestingAI()); }
    const std::optional<SavedShortcutGestureReceipt>& lastSavedReceipt() const { return lastSavedReceipt_; }
    const std::set<std::string>& sessionDismissedKeys() const { return sessionDismissedKeys_; }
    bool aiSortEnabled() const;
    // The empty state tells that everything found already has a gesture.
    bool emptyStateIsAllBound() const;
    // Whether the stored configuration has keyboard shortcut learning on.
    bool isKeyboardLearningOn() const;
    const std::shared_ptr<AIConfigurationSession>& configurationSession() const { return session_; }

private:
    explicit ShortcutSuggestionsCardModel(Environment environment);
    void applyPools();
    void setStatus(std::optional<std::string> message, BannerAction action, bool isError);
    void changed() {
        if (onChange) onChange();
    }
    void recordDismissal(const std::string& key, std::vector<std::string>& into);

    Environment environment_;
    std::shared_ptr<AIConfigurationSession> session_;
    std::vector<ShortcutGestureCandidate> currentCandidates_;
    std::vector<ShortcutGestureCandidate> unboundPool_;
    std::vector<ShortcutGestureCandidate> boundPool_;
    std::optional<std::vector<ShortcutGestureCandidate>> aiOrganizedUnboundPool_;
    std::set<std::string> sessionDismissedKeys_;
    bool userExplicitlySelectedBucket_ = false;
    CandidateBucket selectedBucket_ = CandidateBucket::toAdd;
    bool localOnlyMode_ = false;
    std::optional<std::string> statusMessage_;
    bool statusIsError_ = false;
    BannerAction statusAction_;
    std::optional<UUID> aiRequestID_;
    std::shared_ptr<AIStreamTask> activeTask_;
    std::optional<SavedShortcutGestureReceipt> lastSavedReceipt_;
    std::optional<std::string> lastSavedFeedbackKey_;
    std::optional<std::string> lastSavedCanonicalKey_;
};

namespace ShortcutSuggestions {

// The standard thresholds of the card's local lists.
ShortcutSuggestionPolicy cardPolicy();
// The configuration with the rule of a save taken out again (and the rule it replaced put back, and
// a profile the save created removed when it is left empty; never the global one). None when the
// profile is gone.
std::optional<AppConfig> removeSavedGesture(const AppConfig& config, const SavedShortcutGestureReceipt& receipt);
// The unbound list after an AI answer: the candidates sent in their order, then the others of the
// local list in theirs.
std::vector<ShortcutGestureCandidate> organizedPool(const std::vector<ShortcutGestureCandidate>& returned,
                                                    const std::vector<ShortcutGestureCandidate>& unbound);
// The banner text for a failure reason.
std::string aiFailureStatusText(std::string_view reason);
// The canonical feedback key of a candidate (its host, else that of its application); none without a host.
std::optional<std::string> canonicalFeedbackKey(const ShortcutGestureCandidate& candidate);

} // namespace ShortcutSuggestions

} // namespace morvane::app
