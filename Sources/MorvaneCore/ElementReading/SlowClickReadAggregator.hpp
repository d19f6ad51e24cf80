#pragma once

#include <limits>
#include <mutex>
#include <optional>

namespace morvane {

// Counts slow element inspections in a time window and hands back one summary when the window is
// over, so that a stream of slow clicks costs one log line a window. Also rate-limits how often a
// slow inspection may dump the flight recorder. Times are seconds on a monotonic clock the caller
// supplies. Thread-safe; never calls out.
class SlowInspectClickAggregator {
public:
    struct Summary {
        int count = 0;
        int passiveCount = 0;
        double avgMs = 0;
        double maxMs = 0;
        bool operator==(const Summary&) const = default;
    };

    // A threshold below 0 becomes 0; a window or cooldown below 1 s becomes 1 s (not-a-number too).
    SlowInspectClickAggregator(double thresholdMs, double windowSeconds, double flightFlushCooldown);

    // Registers one inspection; the summary of the window this call closed, if any.
    std::optional<Summary> record(double elapsedMs, bool isPassive, double now);
    // Closes the open window now.
    std::optional<Summary> flushPending();
    // Whether a flight-recorder dump is allowed now; an allowed one starts a new cooldown.
    bool shouldFlushFlightRecorder(double now);
    void reset();

    const double thresholdMs;
    const double windowSeconds;
    const double flightFlushCooldown;

private:
    std::optional<Summary> closeLocked();

    std::mutex lock_;
    std::optional<double> windowStart_;
    int count_ = 0;
    int passiveCount_ = 0;
    double totalMs_ = 0;
    double maxMs_ = 0;
    double lastFlightFlushAt_ = -std::numeric_limits<double>::infinity();
};

} // namespace morvane
