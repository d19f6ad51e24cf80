#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace morvane {

// The in-memory ring of the most recent log lines of every level, and the rate limit of its dumps.
// Thread-safe; each operation holds the ring's lock only for the ring itself.
class FlightRecorder {
public:
    static constexpr std::size_t capacity = 300;
    static constexpr double dumpCooldownSeconds = 5.0;

    // `appliesDumpCooldown` is false in test processes, where every dump is written.
    explicit FlightRecorder(bool appliesDumpCooldown = true) : appliesDumpCooldown_(appliesDumpCooldown) {}

    // Stores the line, overwriting the oldest once the ring is full; gives back the entry it
    // overwrote (empty while the ring fills), whose buffer a writer may reuse for its next line.
    std::string append(std::string line);
    // The newest `limit` lines, oldest first; none for a limit below 1.
    std::vector<std::string> snapshot(int limit) const;
    // Empties the ring and forgets the last dump.
    void clear();

    // Claims the right to dump at `nowUptime`: refused within the cooldown of the last claimed dump
    // (unless bypassed), never refused when the clock went backwards. Test and update are one step.
    bool claimDump(double nowUptime, bool bypassCooldown);

private:
    const bool appliesDumpCooldown_;
    mutable std::mutex mutex_;
    std::array<std::string, capacity> slots_{};
    std::size_t writeIndex_ = 0;
    std::size_t count_ = 0;
    double lastDumpTime_ = -std::numeric_limits<double>::infinity();
};

} // namespace morvane
