#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"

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
};

} // namespace morvane
