#pragma once

#include "MorvaneApp/AppState/Rules/RuleListFilter.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

// How an application rule stands to the global profile.
struct AppRuleGlobalDiffKind {
    enum class Kind { none, overridesGlobal, appExclusive };
    Kind kind = Kind::none;
    // The global rule's display name (overridesGlobal only).
    std::string globalRuleName;

    static AppRuleGlobalDiffKind none() { return {}; }
    static AppRuleGlobalDiffKind appExclusive() { return {Kind::appExclusive, {}}; }
    static AppRuleGlobalDiffKind overridesGlobal(std::string name) { return {Kind::overridesGlobal, std::move(name)}; }
    bool operator==(const AppRuleGlobalDiffKind&) const = default;
};

// The accent a category badge is drawn in.
enum class RuleCategoryTint { purple, green, blue, cyan, orange, secondary };

struct RuleCategoryInfo {
    std::string titleKey;
    RuleCategoryTint tint = RuleCategoryTint::secondary;
    bool operator==(const RuleCategoryInfo&) const = default;
};

// What a rule card says about its rule, as plain values.
namespace RuleCardContent {

// A rule of the global profile states nothing; an application rule overrides the first global
// rule with the same trigger (strokes compared normalized, never an empty one; other triggers by
// value, enabled or not), else it is the application's own.
AppRuleGlobalDiffKind globalDiffKind(const GestureRule& rule, const AppProfile& profile, const AppProfile* globalProfile);

// The usage line: a pending recommendation's advice first, then the 30-day figures.
std::string usageText(const GestureRule& rule, const std::vector<GestureOptimizationRecommendation>& recommendations,
                      const RuleUsageMap& usage);

RuleCategoryInfo categoryInfo(const ActionModel& action);
// The action's display name after its first ": " (or full-width colon) when something follows.
std::string actionSummaryText(const ActionModel& action);
// The pill's tooltip: how to draw a valid stroke with the trigger button, else the trigger's name.
std::string strokeCoachText(const GestureRule& rule, TriggerButtonType triggerButton);

} // namespace RuleCardContent

} // namespace morvane::app
