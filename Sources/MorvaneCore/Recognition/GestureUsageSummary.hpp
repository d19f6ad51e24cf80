#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <algorithm>
#include <cstdint>

namespace morvane {

// Usage totals of one rule.
struct GestureUsageSummary {
    UUID ruleID;
    std::int64_t successCount = 0;
    std::int64_t assistedCount = 0;
    double totalDuration = 0;
    double lastUsedAt = 0; // wall-clock seconds since 1970
    bool operator==(const GestureUsageSummary&) const = default;

    std::int64_t unassistedCount() const { return std::max<std::int64_t>(0, successCount - assistedCount); }
    double averageDuration() const { return successCount > 0 ? totalDuration / static_cast<double>(successCount) : 0; }
    // Drawn at least five times without help, and helped in at most a quarter of the uses.
    bool isFamiliar() const {
        return successCount >= 5 && successCount - assistedCount >= 5 &&
               static_cast<double>(assistedCount) / static_cast<double>(successCount) <= 0.25;
    }
};

// All rules' uses of one local day (the home page's chart).
struct GestureUsageDay {
    double dayStart = 0; // local midnight, seconds since 1970
    std::int64_t successCount = 0;
    std::int64_t assistedCount = 0;
    bool operator==(const GestureUsageDay&) const = default;
};

} // namespace morvane
