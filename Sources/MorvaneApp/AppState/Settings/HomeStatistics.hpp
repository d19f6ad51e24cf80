#pragma once

#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::app {

// The home page's three statistic cards, computed afresh from the profiles and the usage store.
struct HomeStatistics {
    using Summaries = std::unordered_map<UUID, GestureUsageSummary>;
    // The summaries of the rules over the last N days.
    using SummariesProvider = std::function<Summaries(const std::vector<UUID>& ruleIDs, int recentDays)>;

    std::string weeklyValue;
    std::string weeklySub;
    std::string savedValue;
    std::string savedSub;
    std::string masteryValue;
    std::string masterySub;
    // "Welcome back" only once something has been drawn.
    std::string headerTitle;
    // Successes over the last 365 days (the milestone card reads it).
    std::int64_t lifetimeCount = 0;

    static HomeStatistics compute(const std::vector<AppProfile>& profiles, const SummariesProvider& summaries);
};

// The milestone card shows from 100 gestures on while listening is healthy, until dismissed.
bool shouldShowMilestoneCard(std::int64_t totalGestures, bool isHealthy, bool isDismissed);
inline constexpr std::int64_t milestoneThreshold = 100;

} // namespace morvane::app
