#pragma once

#include "MorvaneApp/AppState/Rules/RuleCardContent.hpp"
#include "MorvaneApp/AppState/Rules/RuleListFilter.hpp"
#include "MorvaneApp/AppState/Rules/StarterScenePack.hpp"
#include "MorvaneApp/AppState/Rules/TemplateImport.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Foundation/Conflicts/ConflictingApplication.hpp"
#include "MorvaneCore/Learning/BehaviorBrief.hpp"
#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace morvane::app {

class AppState;
class SettingsEditSession;

// What the rules page reaches outside itself. Every entry is optional: an entry into a part that
// is missing tells the user it is unavailable instead of doing nothing.
struct RulesPageServices {
    // Usage of the given rules over the last 30 days (none: no figures).
    std::function<RuleUsageMap(const std::vector<UUID>& ruleIDs, double now)> usageSummaries;
    // Wall-clock seconds (none: the system clock).
    std::function<double()> now;
    // Running tools that compete for the trigger button or the wheel (none: no check).
    std::function<std::vector<ConflictingApplication>()> detectConflicts;
    // Opens the rule editor for a rule of the profile, or for a new rule (none).
    std::function<void(std::optional<GestureRule> rule, const AppProfile& profile)> openRuleEditor;
    std::function<void()> startClickTeach;
    std::function<void(const AppProfile& profile)> openAIWizard;
    std::function<void(const AppProfile& profile)> openMenuBatchWizard;
    // Opens or replays the practice window; its empty state's requests come back to the page.
    std::function<void(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules, std::string scopeTitle,
                       std::function<void()> addGesture, std::function<void()> globalGestures)>
        openPractice;
    std::function<void(const std::string& query, const AppProfile& profile)> openShortcutAssistant;
    // The behaviour journal's newest `limit` events of the last `days` days (none: no insight).
    std::function<std::vector<BehaviorEvent>(int days, double now, int limit)> recentBehaviorEvents;
    // Whether the AI settings are enabled, consented and usable (none: read from the stored
    // configuration and the AI client's preflight check).
    std::function<bool()> isAIReady;
};

// The rules page without its views: the shown profile, the filters, the rows, the batch
// selection, and every change the page makes, each submitted through the page's settings edit
// session (a refusal or a failed write stays on the save strip with Retry and Discard; nothing the
// user did is dropped silently). Main thread only.
class RulesPageModel : public std::enable_shared_from_this<RulesPageModel> {
public:
    static constexpr std::string_view sessionKey = "gestures.rules";

    static std::shared_ptr<RulesPageModel> create(std::shared_ptr<AppState> appState, RulesPageServices services);
    ~RulesPageModel();
    RulesPageModel(const RulesPageModel&) = delete;
    RulesPageModel& operator=(const RulesPageModel&) = delete;

    // Called after every change of what the page shows (rows, profiles, filters, mode).
    std::function<void()> onChange;

    // ---- State ---------------------------------------------------------------------------------
    const std::vector<AppProfile>& profiles() const;
    int selectedProfileIndex() const { return selectedProfileIndex_; }
    std::optional<UUID> selectedProfileID() const { return selectedProfileID_; }
    const AppProfile* selectedProfile() const;
    // The selected profile when it is an application's.
    const AppProfile* selectedAppProfile() const;
    const AppProfile* selectedProfileOrFirst() const;
    const AppProfile* globalProfile() const;
    bool isProfileRemovable() const { return selectedAppProfile() != nullptr; }
    const RuleListFilters& filters() const { return filters_; }
    const std::vector<RuleRow>& filteredRules() const { return filteredRules_; }
    bool profileHasListableRules() const { return profileHasListableRules_; }
    const RuleUsageMap& usageSummaries() const { return usage_; }
    const std::vector<GestureOptimizationRecommendation>& pendingRecommendations() const { return recommendations_; }
    bool isBatchMode() const { return batchMode_; }
    const std::unordered_set<UUID>& selectedRuleIDs() const { return selectedRuleIDs_; }
    const std::vector<ConflictingApplication>& detectedConflicts() const { return conflicts_; }
    const std::optional<BatchImportRecord>& lastTemplateImport() const { return lastImport_; }
    std::optional<UUID> pendingRevealRuleID() const { return pendingReveal_; }
    // Why the page's last change was not stored (none after a success).
    const std::optional<std::string>& lastFailureMessage() const { return lastFailure_; }
    TriggerButtonType triggerButton() const;
    AppState* appState() const { return appState_.lock().get(); }
    std::shared_ptr<SettingsEditSession> session() const { return session_; }

    // Per row: the usage line and the difference from the global profile.
    std::string usageText(const GestureRule& rule) const;
    AppRuleGlobalDiffKind globalDiff(const GestureRule& rule) const;

    // ---- Reload and profiles ---------------------------------------------------------------------
    void reload();
    // Refills the profile list from the application state and settles the selection (kept by id
    // when asked, else by index; the first profile when the wanted one is gone).
    void refreshProfiles(bool preservingSelection);
    // The stored profiles copied into the application state, then the profiles and rows again.
    void refreshFromStoredConfiguration();
    void refreshConflicts();
    void selectProfile(int index);
    void selectGlobalProfile();
    void revealRule(const UUID& ruleID, std::optional<UUID> profileID);
    // The card consumed the pending reveal.
    void consumeReveal() { pendingReveal_.reset(); }

    // ---- Filters ---------------------------------------------------------------------------------
    void setCategoryFilter(int category);
    void setLearningFilter(int learning);
    void setSearchQuery(std::string query);
    void toggleScenePackFilter(const std::string& packID);
    void clearScenePackFilter();

    // ---- Rules -------------------------------------------------------------------------------------
    void setRuleEnabled(const UUID& ruleID, bool enabled);
    // Asks, then deletes.
    void confirmDeleteRule(const UUID& ruleID);
    void copyRuleToGlobal(const GestureRule& rule);
    void editRule(std::optional<GestureRule> rule);
    void openPractice(std::optional<GestureRule> rule);
    // The add-gesture chooser (AI-guided, manual, from a click).
    void addGesture();
    // Shows the ways to create a rule (message, informative text, buttons first to last) and
    // answers the pressed one as an alert would (1000 for the first; the last, Cancel, when closed
    // otherwise); none: the plain alert.
    std::function<void(const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
                       std::function<void(int)> answer)>
        presentCreateChooser;

    // ---- Batch mode ----------------------------------------------------------------------------
    void setBatchMode(bool on);
    void toggleBatchMode();
    void setRuleSelected(const UUID& ruleID, bool selected);
    void selectAll();
    void deselectAll();
    void performBatchDelete();
    void batchCopyToGlobal();
    // Deletes rules of a profile as the page showed them.
    void commitRuleDeletion(const UUID& profileID, const std::vector<GestureRule>& rules);
    // Asked before a batch merge (count, overwritten global rules); none: the confirmation alert.
    std::function<void(std::size_t count, std::size_t overwrites, std::function<void(bool)> answer)> confirmBatchCopyToGlobal;

    // ---- Starter packs ---------------------------------------------------------------------------
    void enableStarterPack(const std::string& packID);
    void practiceStarterPack(const std::string& packID);

    // ---- Profiles --------------------------------------------------------------------------------
    // Adds (or selects) the application's profile; a new empty one opens the menu wizard.
    void addProfile(const std::string& bundleIdentifier, const std::string& appName);
    void removeSelectedProfile();

    // ---- Templates, maintenance ------------------------------------------------------------------
    bool hasTemplatesForSelectedProfile() const;
    bool canUndoLastTemplateImport() const;
    std::vector<TemplateImportRow> templateRows() const;
    // Imports the ticked templates into the selected profile, which the page showed with
    // `seenRules`; `done` gets whether it was stored.
    // Adds the batch sheet's rules to the profile in one guarded write (a rule with the same stroke
    // is replaced; the profile is never created) and keeps the write for "Undo Last Batch Add".
    // Answers the refusal: targetRemoved when the profile is gone, else the write's own message.
    void addMenuBatchRules(const UUID& profileID, const std::vector<GestureRule>& rules, std::function<void(ConfigurationCommitResult)> done);
    void importTemplates(const std::vector<GestureRule>& templates, const std::vector<GestureRule>& seenRules,
                         std::function<void(bool)> done = {});
    void undoLastBatchImport(std::function<void(bool)> done = {});
    // Switches off the rules the optimizer recommends, or only those of `ids` among them.
    void disableRecommendedRules();
    void disableRecommendedRules(const std::unordered_set<UUID>& ids);
    void resetDefaults();
    void showOptimizer();
    // Shows the advice, one row per recommended rule with its reason (given as the page's usage
    // line), each ticked, and answers the rules left ticked to switch off; none: the plain alert,
    // which switches off every recommended rule.
    std::function<void(const std::vector<GestureOptimizationRecommendation>& advice, const std::vector<std::string>& reasons,
                       std::function<void(const std::unordered_set<UUID>& ticked)> disable)>
        presentOptimizer;
    void openMenuBatchWizard();

    // ---- Menus and empty state ----------------------------------------------------------------
    struct MenuItem {
        enum class Action { batch, menuWizard, importTemplate, exportPack, undoImport, separator, resetDefaults };
        Action action;
        std::string titleKey;
        std::string symbol;
        bool enabled = true;
        // Why a greyed item cannot be chosen here; empty when enabled.
        std::string disabledReasonKey;
    };
    std::vector<MenuItem> moreActionsMenu() const;
    struct EmptyState {
        bool visible = false;
        std::string titleKey;
        std::string subtitleKey;
        bool showAdd = false;
        bool showMenuWizard = false;
        bool showGlobal = false;
    };
    EmptyState emptyState() const;
    // Recommendations, or else the behaviour insight while the AI is ready to answer its question.
    bool showsOptimizerBanner() const { return !recommendations_.empty() || (behaviorInsight_ && isAIReady()); }
    // What the journal of the last 30 days suggests (only without recommendations, with the
    // journal on and the AI ready at the last reload).
    const std::optional<BehaviorInsight>& behaviorInsight() const { return behaviorInsight_; }
    // The AI shortcut assistant for the shown profile, asked `query` first.
    void openShortcutAssistant(const std::string& query);

    // The AI settings are on, consented and usable (the chooser then offers the AI road first).
    bool isAIReady() const;
    // Tells the user a part of the page is not available in this build.
    void showUnavailable() const;

private:
    RulesPageModel(std::shared_ptr<AppState> appState, RulesPageServices services);
    void observe();
    void changed() const {
        if (onChange) onChange();
    }
    using Transform = std::function<std::optional<ConfigurationEditError>(AppConfig&)>;
    // The change in words for the save line, composed when the line is shown (in the interface's
    // language of that moment).
    using Describe = std::function<std::string()>;
    // Submits one change of the rules under a key of its own; `done` runs with the outcome after
    // the page has been refreshed from the store.
    void submit(Describe description, Transform transform, std::function<void(bool)> done = {});
    void alert(int style, const std::string& message, const std::string& informative, std::vector<std::string> buttons,
               std::function<void(int)> completion) const;
    void info(const std::string& message, const std::string& informative) const;
    double now() const;

    std::weak_ptr<AppState> appState_;
    std::shared_ptr<SettingsEditSession> session_;
    RulesPageServices services_;
    platform::NotificationCenter* center_ = nullptr;
    platform::NotificationCenter::Token configObserver_;
    platform::NotificationCenter::Token usageObserver_; // on the default centre
    std::shared_ptr<std::atomic<bool>> usageReloadPosted_ = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t changeCounter_ = 0;

    int selectedProfileIndex_ = 0;
    std::optional<UUID> selectedProfileID_;
    RuleListFilters filters_;
    std::vector<RuleRow> filteredRules_;
    bool profileHasListableRules_ = false;
    RuleUsageMap usage_;
    std::vector<GestureOptimizationRecommendation> recommendations_;
    std::optional<BehaviorInsight> behaviorInsight_;
    bool batchMode_ = false;
    std::unordered_set<UUID> selectedRuleIDs_;
    std::vector<ConflictingApplication> conflicts_;
    std::optional<BatchImportRecord> lastImport_;
    std::optional<UUID> pendingReveal_;
    std::optional<std::string> lastFailure_;
};

} // namespace morvane::app
