/*
 * Picks enabled rules that saw little use and, as a separate step, switches off those whose ids
 * are passed in. analyze leaves its input alone and returns copies of the rules, so a change takes
 * effect only through disableRules on the caller's own list. Inactivity is measured in local
 * calendar days, not in blocks of 86400 seconds.
 */
#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/LocalDay.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace morvane::GestureUsageOptimizer {
namespace {

// The local date of a moment as a running day number.
std::int64_t localDayNumber(double seconds) {
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    // Days from the civil date (proleptic Gregorian), independent of the time of day.
    const std::int64_t y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
    const std::int64_t m = local.tm_mon + 1;
    // Division truncates toward zero, so negative years are shifted first to round down: -1 gives
    // era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // The year starts in March, which puts the leap day last: 1 March gives 0, 1 April 31.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

} // namespace

std::int64_t calendarDaysBetween(double earlier, double later) {
    // Whole days: the date difference, less one when the time of day has not come round yet.
    auto days = localDayNumber(later) - localDayNumber(earlier);
    // Monday 23:00 to Tuesday 01:00 is one date apart but 0 whole days.
    if (days > 0 && LocalDay::movingDays(earlier, static_cast<int>(days)) > later) --days;
    if (days < 0 && LocalDay::movingDays(earlier, static_cast<int>(days)) < later) ++days;
    return days;
}

std::vector<GestureOptimizationRecommendation> analyze(const std::vector<GestureRule>& rules,
                                                       const std::unordered_map<UUID, GestureUsageSummary>& summaries,
                                                       std::int64_t minimumTotalUses, double now) {
    std::int64_t total = 0;
    // Counts every summary, including those of disabled rules.
    for (const auto& [id, summary] : summaries) total += summary.successCount;
    std::vector<GestureOptimizationRecommendation> out;
    if (total < minimumTotalUses) return out;
    for (const auto& rule : rules) {
        if (!rule.isEnabled) continue;
        const auto found = summaries.find(rule.id);
        if (found == summaries.end() || found->second.successCount <= 0) {
            const auto lastUsed = found == summaries.end() ? std::nullopt : std::optional(found->second.lastUsedAt);
            out.push_back({rule, GestureOptimizationReason::neverUsedInPeriod, 0, 0, lastUsed});
            continue;
        }
        const auto days = calendarDaysBetween(found->second.lastUsedAt, now);
        // A last use later than `now` gives zero or negative days, so it never qualifies.
        if (days >= inactiveDays) {
            out.push_back({rule, GestureOptimizationReason::longTimeInactive, days, found->second.successCount, found->second.lastUsedAt});
        }
    }
    // Unused before rarely used; then the shorter stroke, which misfires more easily.
    std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
        // Never-used entries carry 0 and inactive ones at least 1, so the count alone separates
        // the two reasons.
        if (a.successCount != b.successCount) return a.successCount < b.successCount;
        return UnicodeText::length(a.rule.pattern) < UnicodeText::length(b.rule.pattern);
    });
    return out;
}

int disableRules(const std::unordered_set<UUID>& ids, std::vector<GestureRule>& rules) {
    int disabled = 0;
    for (auto& rule : rules) {
        // Rules already off are not counted, so repeating a call returns 0.
        if (!rule.isEnabled || !ids.contains(rule.id)) continue;
        rule.isEnabled = false;
        ++disabled;
    }
    return disabled;
}

} // namespace morvane::GestureUsageOptimizer
