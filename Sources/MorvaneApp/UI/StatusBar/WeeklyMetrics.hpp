#pragma once

#include <cstdint>
#include <string>

namespace morvane {
struct AppConfig;
class GestureUsageStore;
} // namespace morvane

namespace morvane::app {

// The week's figures the card shows: gestures used in the last seven days and the time they saved
// (1.8 seconds a use), or the hint before any use.
struct WeeklyMetrics {
    bool hasActivity = false;
    std::string weeklyCountText;
    std::string savedTimeText;
    std::string legacySummaryText;
    // The caption under the count, singular for one use.
    std::string weeklyCaptionText;
    bool operator==(const WeeklyMetrics&) const = default;
};

// The figures for a seven-day total of successful uses, texts in the interface language.
WeeklyMetrics makeWeeklyMetrics(std::int64_t weeklySuccessTotal);

// The successful uses over the last seven local days of every rule of every profile (enabled or
// not), from the usage store.
std::int64_t weeklySuccessTotal(const AppConfig& config, GestureUsageStore& usage, double now);

} // namespace morvane::app
