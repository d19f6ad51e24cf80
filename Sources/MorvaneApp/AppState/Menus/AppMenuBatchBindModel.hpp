#pragma once

#include "MorvaneApp/AppState/Menus/AppMenuLoading.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Actions/AppMenuItemEntry.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::app {

// One menu command of the batch binding sheet with its rank.
struct RankedMenuCandidate {
    AppMenuItemEntry entry;
    std::int64_t score = 0;
    bool isFrequentlyUsed = false;
    bool isSafeForAutoPreselect = false;
    std::optional<std::string> existingBoundTrigger;
    bool isAlreadyBound() const { return existingBoundTrigger.has_value(); }
    bool operator==(const RankedMenuCandidate&) const = default;
};

using PersonalBoostMap = std::unordered_map<std::string, std::int64_t>;

// The batch binding sheet without its views: it loads one application's full menu catalog (a
// newer load always wins), ranks the commands by usefulness and by this person's own shortcut and
// click history, recommends up to five safe ones, gives every ticked command a stroke that
// nothing in the application's profile uses, and hands the rules to the host in one commit.
// Main thread only; every callback it hands out holds it weakly.
class AppMenuBatchBindModel : public std::enable_shared_from_this<AppMenuBatchBindModel> {
public:
    static constexpr std::size_t maxAutoPreselectCount = 5;
    static constexpr std::size_t maxStrokeChoices = 14;
    static const std::array<std::string, 8>& extendedFallbackPatterns();

    struct ViewState {
        AppMenuLoadKind kind = AppMenuLoadKind::idle;
        std::optional<AppMenuFullCatalog> catalog;
        bool isOfflineSnapshot = false;
        bool operator==(const ViewState&) const = default;
    };

    using CommitCompletion = std::function<void(ConfigurationCommitResult)>;
    struct Options {
        std::string targetBundleId;
        std::string targetAppName;
        std::function<AppConfig()> currentConfigProvider;
        // Adds the rules to the target's profile in one guarded write.
        std::function<void(const std::vector<GestureRule>&, CommitCompletion)> onCommitRules;
        std::function<void()> onDismiss;
        AppMenuDesktopOperations operations; // empty members take their live defaults
        std::function<PersonalBoostMap(const std::string& canonicalHost)> personalBoostProvider;
    };

    static std::shared_ptr<AppMenuBatchBindModel> create(Options options);

    // ---- Ranking (pure) --------------------------------------------------------------------------
    static std::string shortcutBoostKey(const CanonicalShortcutKey& key);
    static std::string titleBoostKey(const std::string& cleanedTitle);
    // From the last 30 days of learned shortcuts and the host's share of the 200 most clicked mined
    // records that are not noise: 18 per observation (25 to 300) and 20 per click (30 to 280); each key keeps the
    // largest single value.
    static PersonalBoostMap loadPersonalUsageBoostMap(const std::string& canonicalHost);
    static PersonalBoostMap buildPersonalUsageBoostMap(const std::string& canonicalHost, const std::vector<ShortcutLearningAggregate>& aggregates,
                                                       const std::vector<ShortcutMiningRecord>& clicks);
    static std::int64_t personalUsageBoost(const AppMenuItemEntry& entry, const PersonalBoostMap& boostMap);
    // The compact trigger of the first rule (enabled or not) that already runs the command.
    static std::optional<std::string> existingBoundTrigger(const AppMenuItemEntry& entry, const std::vector<GestureRule>& rules);
    // Unbound before bound, then higher score, then catalog order.
    static std::vector<RankedMenuCandidate> rankCandidates(const AppMenuFullCatalog& catalog, const std::vector<GestureRule>& profileRules,
                                                           const PersonalBoostMap& boostMap);
    // The recommended entries: safe, unbound, no shortcut or cleaned title twice, at most five.
    static std::vector<std::string> recommendedEntryIDs(const std::vector<RankedMenuCandidate>& ranked);

    // ---- State ---------------------------------------------------------------------------------
    const std::string& targetBundleId() const { return options_.targetBundleId; }
    const std::string& targetAppName() const { return options_.targetAppName; }
    const ViewState& viewState() const { return viewState_; }
    const std::vector<RankedMenuCandidate>& allRankedCandidates() const { return allRankedCandidates_; }
    const std::vector<RankedMenuCandidate>& filteredCandidates() const { return filteredCandidates_; }
    AppMenuFullCatalog::FilterScope currentScope() const { return currentScope_; }
    const std::string& searchQuery() const { return searchQuery_; }
    const std::vector<std::string>& selectedOrderedIDs() const { return selectedOrderedIDs_; }
    bool isSelected(const std::string& entryID) const { return selectedIDSet_.contains(entryID); }
    const std::map<std::string, std::string>& assignedPatterns() const { return assignedPatterns_; }
    const std::map<std::string, std::string>& customAssignedPatterns() const { return customAssignedPatterns_; }
    std::uint64_t loadGeneration() const { return loadGeneration_; }
    const std::string& errorText() const { return errorText_; }
    bool isDismissed() const { return isDismissed_; }
    bool showsList() const { return viewState_.kind == AppMenuLoadKind::loaded && !filteredCandidates_.empty(); }
    bool showsOfflineBanner() const { return viewState_.kind == AppMenuLoadKind::loaded && viewState_.isOfflineSnapshot; }
    AppMenuStatePresentation statePresentation() const;

    // The footer: ticked entries that have a stroke, the summary text and the buttons' states.
    std::size_t readyCount() const;
    std::string summaryText() const;
    std::string commitTitle() const;
    bool canSelectRecommended() const { return !allRankedCandidates_.empty(); }
    bool canCommit() const { return readyCount() > 0; }

    // Called after every change of what the sheet shows.
    std::function<void()> onChange;

    // ---- Actions -------------------------------------------------------------------------------
    // The first presentation loads (without force) while nothing was loaded.
    void presented();
    void reloadMenuCatalog(bool forceRefresh);
    void statePrimaryClicked();
    void setSearchQuery(const std::string& query);
    void selectFilterScope(AppMenuFullCatalog::FilterScope scope);

    void applyAutomaticPreselection();
    void clearSelection();
    void setEntrySelected(bool selected, const std::string& entryID);
    void setCustomPattern(const std::string& pattern, const std::string& entryID);
    std::vector<std::string> availableStrokeChoices(const std::string& entryID) const;
    std::vector<GestureRule> buildSelectedRules() const;
    void commit();
    // Closes once: `onDismiss` runs at most once however the sheet goes.
    void dismiss();
    // A new presentation after a dismissal.
    void reopen() { isDismissed_ = false; }

    // The loaded catalog, as a load reports it (for tests and the gallery).
    void applyLoadedCatalog(const AppMenuFullCatalog& catalog, bool isOfflineSnapshot);

private:
    explicit AppMenuBatchBindModel(Options options);
    void applyViewState(ViewState state);
    void applyFilter();
    void reallocateStrokes();
    std::set<std::string> occupiedPatterns(const AppConfig& config) const;
    const RankedMenuCandidate* candidate(const std::string& entryID) const;
    void changed();

    Options options_;
    ViewState viewState_;
    std::uint64_t loadGeneration_ = 0;
    bool hasAppliedInitialPreselection_ = false;
    bool isDismissed_ = false;
    bool commitInFlight_ = false;
    std::vector<RankedMenuCandidate> allRankedCandidates_;
    std::vector<RankedMenuCandidate> filteredCandidates_;
    AppMenuFullCatalog::FilterScope currentScope_ = AppMenuFullCatalog::FilterScope::all;
    std::string searchQuery_;
    std::vector<std::string> selectedOrderedIDs_;
    std::set<std::string> selectedIDSet_;
    std::map<std::string, std::string> assignedPatterns_;
    std::map<std::string, std::string> customAssignedPatterns_;
    std::map<std::string, AppMenuItemEntry> entriesByID_;
    std::string errorText_;
};

} // namespace morvane::app
