#pragma once

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTypes.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Turns what the user pressed, clicked and recorded into proposals of strokes for shortcuts. Pure
// functions of their arguments: they read no store and change nothing; any thread.
namespace morvane::ShortcutSuggestionEngine {

// ---- Close scopes and the rule already sending a shortcut --------------------------------------

// What a close shortcut or menu command closes in the application ("*" or empty: none in
// particular); an explicit scope always wins.
std::optional<CloseTargetScope> inferredCloseScope(const CanonicalShortcutKey& key, std::string_view bundleId,
                                                   std::optional<CloseTargetScope> explicitScope,
                                                   const std::vector<std::string>& menuPath,
                                                   std::optional<std::string_view> commandTitle);

struct ExistingRuleMatch {
    GestureRule rule;
    bool isGlobal = false; // the rule belongs to the global profile
    bool operator==(const ExistingRuleMatch&) const = default;
};

// The rule in force in the application ("*": the global profile) that sends the shortcut, or
// does the same close job; none in an application excluded from mouse gestures.
std::optional<ExistingRuleMatch> existingRuleMatch(const CanonicalShortcutKey& key, std::string_view bundleId, const AppConfig& config,
                                                   std::optional<CloseTargetScope> actionScope,
                                                   std::optional<std::string_view> commandTitle);
std::optional<GestureRule> existingRule(const CanonicalShortcutKey& key, std::string_view bundleId, const AppConfig& config,
                                        std::optional<CloseTargetScope> actionScope, std::optional<std::string_view> commandTitle);

// ---- Feedback keys -----------------------------------------------------------------------------

// "v2|host|keyCode|mask|scope": the key every dismissal and binding of a suggestion is stored
// under (the host canonicalised and lower-cased, "*" for none; the scope empty without one).
std::string canonicalFeedbackKey(std::string_view canonicalHostBundleId, const CanonicalShortcutKey& key,
                                 std::optional<CloseTargetScope> actionScope);

using FeedbackMap = std::unordered_map<std::string, ShortcutSuggestionFeedbackRecord>;

// ---- Candidate pools ---------------------------------------------------------------------------

// Merges hand-recorded shortcuts, mined clicks and pressed shortcuts per host application,
// shortcut and close scope; keeps those that qualify under the policy and that no running
// dismissal holds back; ranks them and gives the unbound ones free strokes (at most 6, spread over
// applications). `now` is wall-clock seconds.
SuggestionBuildResult buildCandidatePools(const std::vector<ShortcutMiningRecord>& clickRecords,
                                          const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                                          const std::vector<ShortcutLearningAggregate>& manualAggregates, const FeedbackMap& feedback,
                                          const AppConfig& config, const ShortcutSuggestionPolicy& policy, double now);
// The unbound pool followed by the bound one.
std::vector<ShortcutGestureCandidate> buildLocalCandidates(const std::vector<ShortcutMiningRecord>& clickRecords,
                                                           const std::vector<ShortcutLearningAggregate>& keyboardAggregates,
                                                           const std::vector<ShortcutLearningAggregate>& manualAggregates,
                                                           const FeedbackMap& feedback, const AppConfig& config,
                                                           const ShortcutSuggestionPolicy& policy, double now);

} // namespace morvane::ShortcutSuggestionEngine
