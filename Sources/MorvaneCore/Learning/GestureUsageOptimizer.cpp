#include "MorvaneCore/Learning/GestureUsageOptimizer.hpp"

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
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

} // namespace

std::int64_t calendarDaysBetween(double earlier, double later) { return localDayNumber(later) - localDayNumber(earlier); }

std::vector<GestureOptimizationRecommendation> analyze(const std::vector<GestureRule>& rules,
                                                       const std::unordered_map<UUID, GestureUsageSummary>& summaries,
                                                       std::int64_t minimumTotalUses, double now) {
    std::int64_t total = 0;
    for (const auto& [id, summary] : summaries) total += summary.successCount;
    std::vector<GestureOptimizationRecommendation> out;
    if (total < minimumTotalUses) return out;
    for (const auto& rule : rules) {
        if (!rule.isEnabled) continue;
        const auto found = summaries.find(rule.id);
        if (found == summaries.end() || found->second.successCount <= 0) {
            out.push_back({rule, GestureOptimizationReason::neverUsedInPeriod, 0, 0, std::nullopt});
            continue;
        }
        const auto days = calendarDaysBetween(found->second.lastUsedAt, now);
        if (days >= inactiveDays) {
            out.push_back({rule, GestureOptimizationReason::longTimeInactive, days, found->second.successCount, found->second.lastUsedAt});
        }
    }
    return out;
}

} // namespace morvane::GestureUsageOptimizer
