/*
 * Turns a seven-day count of successful gestures into the localized strings of the status card.
 * weeklySuccessTotal gathers the rule ids from the configuration and sums their usage;
 * makeWeeklyMetrics then formats such a total and reads neither the configuration nor the store.
 */
#include "MorvaneApp/UI/StatusBar/WeeklyMetrics.hpp"

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

WeeklyMetrics makeWeeklyMetrics(std::int64_t total) {
    // Zero and negative totals both give the empty hint, with hasActivity false and every number
    // shown as 0.
    if (total <= 0) {
        return {false, L10n::tr("status_bar.bento.weekly_val_fmt", 0), L10n::tr("status_bar.bento.saved_sec_fmt", 0),
                L10n::tr("status_bar.header.stats_empty"), L10n::tr(L10n::countKey("status_bar.bento.weekly_label", 0))};
    }
    WeeklyMetrics metrics;
    metrics.hasActivity = true;
    metrics.weeklyCountText = L10n::tr("status_bar.bento.weekly_val_fmt", total);
    metrics.weeklyCaptionText = L10n::tr(L10n::countKey("status_bar.bento.weekly_label", total));
    const double seconds = static_cast<double>(total) * 1.8;
    // std::round rounds halves away from zero.
    const auto saved = static_cast<std::int64_t>(std::round(seconds));
    // The rounded seconds choose the unit: 33 uses make 59.4, shown as 59 seconds, while 34 make
    // 61.2 and switch to minutes.
    if (saved < 60) {
        const auto s = std::max<std::int64_t>(1, saved);
        metrics.savedTimeText = L10n::tr("status_bar.bento.saved_sec_fmt", s);
        metrics.legacySummaryText = L10n::tr(L10n::countKey("status_bar.header.stats_seconds_fmt", total), total, s);
    } else {
        // Minutes round from the unrounded seconds, so 50 uses (90 seconds, 1.5 minutes) show as
        // 2.
        const auto m = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(seconds / 60.0)));
        metrics.savedTimeText = L10n::tr("status_bar.bento.saved_min_fmt", m);
        metrics.legacySummaryText = L10n::tr(L10n::countKey("status_bar.header.stats_minutes_fmt", total), total, m);
    }
    return metrics;
}

std::int64_t weeklySuccessTotal(const AppConfig& config, GestureUsageStore& usage, double now) {
    std::vector<UUID> ids;
    for (const AppProfile& profile : config.profiles) {
        for (const GestureRule& rule : profile.rules) ids.push_back(rule.id);
    }
    // With no rules the total is 0 and the store is not queried.
    if (ids.empty()) return 0;
    std::int64_t total = 0;
    for (const auto& [id, summary] : usage.summaries(ids, 7, now)) total += summary.successCount;
    return total;
}

} // namespace morvane::app
