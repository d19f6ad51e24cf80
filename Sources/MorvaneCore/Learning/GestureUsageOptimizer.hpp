#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace morvane {

enum class GestureOptimizationReason { longTimeInactive, neverUsedInPeriod };

// A rule worth switching off: never used in the period, or not used for a long time.
struct GestureOptimizationRecommendation {
    GestureRule rule;
    GestureOptimizationReason reason = GestureOptimizationReason::neverUsedInPeriod;
    // Calendar days since the last use (longTimeInactive only).
    std::int64_t daysAgo = 0;
    std::int64_t successCount = 0;
    std::optional<double> lastUsedAt;
    bool operator==(const GestureOptimizationRecommendation&) const = default;
};

namespace GestureUsageOptimizer {

inline constexpr std::int64_t inactiveDays = 30;

// Nothing while the rules were used fewer than `minimumTotalUses` times in all; otherwise every
// enabled rule without a use in the period or whose last use lies 30 or more whole calendar days
// (local time) before `now` (wall-clock seconds): fewest uses first, then the shorter pattern,
// then rule order.
std::vector<GestureOptimizationRecommendation> analyze(const std::vector<GestureRule>& rules,
                                                       const std::unordered_map<UUID, GestureUsageSummary>& summaries,
                                                       std::int64_t minimumTotalUses, double now);

// Whole calendar days, local time, from `earlier` to `later`.
std::int64_t calendarDaysBetween(double earlier, double later);

// Switches off the enabled rules of the list named in `ids`; how many it switched off.
int disableRules(const std::unordered_set<UUID>& ids, std::vector<GestureRule>& rules);

} // namespace GestureUsageOptimizer

} // namespace morvane
