/*
 * Condenses per-rule gesture counts into the figures of the report card. buildReportData gathers
 * the distinct rule ids of all profiles, asks the provider for their 7-day and 30-day summaries,
 * and derives totals, mastery, rank and the top list from those two maps. The overload taking a
 * store only supplies the provider and the clock, so the main one can run on fixed data and a
 * fixed time.
 */
#include "MorvaneApp/AppState/SettingsServices/EfficiencyReportData.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Recognition/GestureStageManager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

namespace morvane::app::EfficiencyReport {

// The total outranks the stage: 50 uses give the "smooth" rank at any stage, while 49 uses at
// stage index 2 give the stage 3 title.
std::string rankKey(std::int64_t totalFenros, int stageIndex) {
    if (totalFenros >= 1000) return "report.rank.grandmaster";
    if (totalFenros >= 300) return "report.rank.flow";
    if (totalFenros >= 50) return "report.rank.smooth";
    if (stageIndex >= 2) return "stages.stage3.title";
    if (stageIndex == 1) return "stages.stage2.title";
    return "stages.stage1.title";
}

EfficiencyReportData buildReportData(const AppConfig& config, const SummariesProvider& summaries, const std::function<double()>& now) {
    // The pointers refer into config's own rules, so they hold only while config is alive and
    // unchanged, which this call relies on.
    std::unordered_map<UUID, const GestureRule*> index;
    std::vector<UUID> ids;
    for (const auto& profile : config.profiles) {
        for (const auto& rule : profile.rules) {
            // With a repeated rule id the first rule wins, and the id is requested only once.
            if (index.emplace(rule.id, &rule).second) ids.push_back(rule.id);
        }
    }
    std::vector<GestureRule> globalRules;
    for (const auto& profile : config.profiles) {
        if (profile.bundleIdentifier == "*") {
            globalRules = profile.rules;
            break;
        }
    }
    // An empty provider counts as no use at all and yields a report of zeros.
    const auto weekly = summaries ? summaries(ids, 7, now()) : GestureUsageSummaries{};
    const auto monthly = summaries ? summaries(ids, 30, now()) : GestureUsageSummaries{};

    EfficiencyReportData data;
    for (const auto& [id, summary] : weekly) data.weeklyFenros += summary.successCount;
    for (const auto& [id, summary] : monthly) data.totalFenros += summary.successCount;
    // Each success counts as 1.8 seconds: 3 uses make 5.4, stored as 5.
    data.savedSeconds = static_cast<std::int64_t>(std::round(static_cast<double>(data.totalFenros) * 1.8));
    // A set keeps a repeated id from being counted as mastered twice.
    std::unordered_set<UUID> globalIDs;
    for (const auto& rule : globalRules) globalIDs.insert(rule.id);
    for (const auto& id : globalIDs) {
        if (const auto it = monthly.find(id); it != monthly.end() && it->second.successCount >= 3) ++data.masteredCount;
    }
    data.totalGlobalRules = std::max<std::int64_t>(1, static_cast<std::int64_t>(globalRules.size()));
    int stage = 0;
    // The higher stage is tested first, so it decides even when stage 1 alone would not pass.
    if (GestureStageManager::isStageMastered(GestureLearningStage::stage2Common, monthly, globalRules)) stage = 2;
    else if (GestureStageManager::isStageMastered(GestureLearningStage::stage1Essentials, monthly, globalRules)) stage = 1;
    data.rankTitle = L10n::tr(rankKey(data.totalFenros, stage));

    std::vector<GestureUsageSummary> used;
    for (const auto& [id, summary] : monthly) {
        if (summary.successCount > 0) used.push_back(summary);
    }
    std::sort(used.begin(), used.end(), [](const GestureUsageSummary& a, const GestureUsageSummary& b) {
        if (a.successCount != b.successCount) return a.successCount > b.successCount;
        // Equal counts are ordered by the more recent use.
        return a.lastUsedAt > b.lastUsedAt;
    });
    if (used.size() > 3) used.resize(3);
    for (const auto& summary : used) {
        const auto it = index.find(summary.ruleID);
        if (it == index.end()) continue; // deleted since; no fourth takes its place
        data.topGestures.push_back({GesturePattern::displayArrows(it->second->pattern), it->second->localizedName(), summary.successCount});
    }
    data.periodLabel = L10n::tr("report.period.30d");
    return data;
}

EfficiencyReportData buildReportData(const AppConfig& config, GestureUsageStore& usageStore) {
    // The store is captured by reference, which is enough because the provider is used only during
    // this call. The clock gives seconds since the Unix epoch as a double.
    return buildReportData(
        config, [&usageStore](const std::vector<UUID>& ids, int days, double now) { return usageStore.summaries(ids, days, now); },
        [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); });
}

std::string formatSavedDuration(std::int64_t seconds) {
    if (seconds < 60) return L10n::tr("home.stats.saved.seconds_fmt", std::max<std::int64_t>(0, seconds));
    if (seconds < 3600) {
        // The unit is chosen before rounding: 90 seconds become 2 minutes, and 3599 become 60
        // minutes rather than an hour.
        return L10n::tr("home.stats.saved.minutes_fmt", static_cast<std::int64_t>(std::round(static_cast<double>(seconds) / 60.0)));
    }
    return L10n::tr("report.saved.hours_fmt", fmt::format("{:.1f}", static_cast<double>(seconds) / 3600.0));
}

} // namespace morvane::app::EfficiencyReport
