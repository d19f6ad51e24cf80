#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane {
class GestureUsageStore;
}

namespace morvane::app {

struct EfficiencyReportTopGesture {
    std::string patternArrows;
    std::string name;
    std::int64_t count = 0;
    bool operator==(const EfficiencyReportTopGesture&) const = default;
};

// The figures of the efficiency report over the last 30 days of gesture use.
struct EfficiencyReportData {
    std::int64_t totalFenros = 0;
    std::int64_t weeklyFenros = 0;
    std::int64_t savedSeconds = 0;
    std::int64_t masteredCount = 0;
    // At least 1.
    std::int64_t totalGlobalRules = 1;
    std::string rankTitle;
    std::vector<EfficiencyReportTopGesture> topGestures;
    std::string periodLabel;
    bool operator==(const EfficiencyReportData&) const = default;
};

namespace EfficiencyReport {

constexpr int cardWidth = 1200;
constexpr int cardHeight = 675;

// The usage store's summaries for rule ids over a number of recent days, at a time.
using SummariesProvider =
    std::function<std::unordered_map<UUID, GestureUsageSummary>(const std::vector<UUID>& ruleIDs, int recentDays, double now)>;

EfficiencyReportData buildReportData(const AppConfig& config, const SummariesProvider& summaries, const std::function<double()>& now);
EfficiencyReportData buildReportData(const AppConfig& config, GestureUsageStore& usageStore);
// "%ds" under a minute (negative as 0), "%d min" to the nearest minute under an hour, else "%@ hrs"
// with one decimal.
std::string formatSavedDuration(std::int64_t seconds);
// The rank key for a total and the learning stage index (0, 1, 2).
std::string rankKey(std::int64_t totalFenros, int stageIndex);

} // namespace EfficiencyReport
} // namespace morvane::app
