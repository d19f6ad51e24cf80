#pragma once

#include <optional>

namespace morvane {

// The delay before the next attempt to bring input back: 0.25, 0.5, 1, 2, 4 and 8 seconds for
// attempts in a row, then 8 until 30 quiet seconds pass. Changed under the tap manager's lock.
struct InputRecoveryBackoff {
    static constexpr int maximumFailures = 6;
    static constexpr double quietReset = 30.0;

    int failures = 0;
    std::optional<double> lastFailure;

    // Records an attempt at `now` and gives its delay in seconds.
    double nextDelay(double now);

    bool operator==(const InputRecoveryBackoff&) const = default;
};

} // namespace morvane
