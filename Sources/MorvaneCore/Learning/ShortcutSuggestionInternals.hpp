#pragma once

// The steps of the suggestion pipeline between its public operations, shared by its source files
// and open to its tests. Not for other callers.

#include "MorvaneCore/Learning/ShortcutSuggestionEngine.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::ShortcutSuggestionEngine::detail {

// A bucket that qualified, with everything its candidate needs.
struct PreparedEntry {
    std::string candidateID;
    std::string feedbackKey;
    std::string appBundleId;
    std::string canonicalHostBundleId;
    std::string appName;
    std::string commandTitle;
    std::vector<std::string> menuPath;
    ShortcutAction shortcut;
    CanonicalShortcutKey canonicalKey;
    ShortcutCandidateEvidence evidence;
    bool isAmbiguous = false;
    std::optional<CloseTargetScope> actionScope;
    double lastSeen = 0;
    bool isManual = false;
    std::int64_t corroboratingKeyboardCount = 0;
    std::optional<ExistingRuleMatch> matchedRule;
};

// The text of a modifier list in the older feedback keys: the case names joined by ",".
std::string modifiersText(const std::vector<KeyModifier>& modifiers);

// The older key forms a source adds for each of its two host texts (empty ones add nothing).
void insertLegacyFeedbackKeys(std::set<std::string>& keys, std::string_view prefix, std::string_view appHost,
                              std::string_view canonicalHost, const CanonicalShortcutKey& key,
                              const std::vector<KeyModifier>& modifiers, std::optional<CloseTargetScope> scope);

// A running dismissal stored under an older key form.
struct LegacyCanonicalMatcher {
    std::string prefix;
    std::string hostLower;
    std::uint16_t keyCode = 0;
    std::string maskOrMods;
    std::optional<std::string> scopeRaw;
    ShortcutSuggestionFeedbackRecord record;
};
std::vector<LegacyCanonicalMatcher> legacyMatchers(const FeedbackMap& feedback, double now);

// Whether a dismissal still cooling holds the candidate back: by one of its keys (the canonical
// one first), else by an older key form naming its host, chord and scope. A hand recording later
// than the dismissal (`evidenceDate`) brings the candidate back.
bool isSuppressedByFeedback(const std::vector<std::string>& keys, std::string_view canonicalHostBundleId,
                            const CanonicalShortcutKey& key, const ShortcutAction& shortcut, std::optional<CloseTargetScope> scope,
                            std::optional<double> evidenceDate, const FeedbackMap& feedback, double now,
                            const std::vector<LegacyCanonicalMatcher>& matchers);

// The two pools of qualified entries, before ranking.
struct PreparedPools {
    std::vector<PreparedEntry> unbound;
    std::vector<PreparedEntry> bound;
};
PreparedPools prepareEntries(const std::vector<ShortcutMiningRecord>& clickRecords,
                             const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                             const std::vector<ShortcutLearningAggregate>& manualAggregates, const FeedbackMap& feedback,
                             const AppConfig& config, const ShortcutSuggestionPolicy& policy, double now);

bool isMoreSpecificMenuPath(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Ranking and stroke assignment.
double candidateScore(const PreparedEntry& entry, double now);
std::optional<std::string> commandConceptKey(std::string_view title, std::optional<CloseTargetScope> scope);
// At most `limit` first places, no host taking more than its share of them while others wait;
// nothing is dropped.
std::vector<ShortcutGestureCandidate> diversifiedByHost(std::vector<ShortcutGestureCandidate> candidates, std::size_t limit);
SuggestionBuildResult rankAndAssign(PreparedPools pools, const AppConfig& config, double now);

} // namespace morvane::ShortcutSuggestionEngine::detail
