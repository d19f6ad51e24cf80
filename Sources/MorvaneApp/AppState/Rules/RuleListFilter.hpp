#pragma once

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvane::app {

// One row of the rules page: a rule and its position in its profile (hidden rules counted).
struct RuleRow {
    std::size_t originalIndex = 0;
    GestureRule rule;
    bool operator==(const RuleRow&) const = default;
};

using RuleUsageMap = std::unordered_map<UUID, GestureUsageSummary>;

// The category segments of the filter bar, in their order.
enum class RuleCategoryFilter : int { all = 0, window = 1, shortcut = 2, system = 3, script = 4 };
// The learning filter's items, in their order.
enum class RuleLearningFilter : int { all = 0, common = 1, learning = 2, unused = 3 };

struct RuleListFilters {
    int category = 0;
    int learning = 0;
    std::optional<std::string> scenePackID;
    // The search field's text as typed.
    std::string searchQuery;
    bool operator==(const RuleListFilters&) const = default;
};

namespace RuleListFilter {

// The rules a profile lists: all but those bound to an AI action this build does not offer.
std::vector<RuleRow> listableRules(const AppProfile& profile);
bool passesCategory(const ActionModel& action, int category);
// Used often enough without coaching: at least 5 uses, 5 of them unassisted, at most a quarter coached.
bool isFamiliar(const GestureUsageSummary* usage);
// Category, then learning (which may re-order), then scene pack (which re-orders), then search.
std::vector<RuleRow> apply(std::vector<RuleRow> rows, const RuleListFilters& filters, const RuleUsageMap& usage,
                           const std::unordered_set<UUID>& recommendedRuleIDs);
// The search test alone: the needle lower-cased and trimmed; an empty needle matches nothing.
bool matchesSearch(const GestureRule& rule, const std::string& query);

} // namespace RuleListFilter

} // namespace morvane::app
