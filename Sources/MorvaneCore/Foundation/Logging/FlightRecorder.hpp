#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

    // Room in the ring's own storage for one line; a longer line takes a heap block of its own.
    static constexpr std::size_t slotRoom = 256;

    // Copies the line in, overwriting the oldest once the ring is full. A line that fits its slot
    // costs no heap block: the ring's storage is one block, taken once.
    void append(std::string_view line);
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
    // The line of a slot: in its stretch of `text_` (`lengths_` of it), or in `overflow_` when
    // it does not fit there (`lengths_` is then `inOverflow`).
    static constexpr std::size_t inOverflow = std::numeric_limits<std::size_t>::max();
    std::string_view line(std::size_t slot) const;
    // Left uninitialised: the pages are touched only as lines fill them.
    std::unique_ptr<char[]> text_{new char[capacity * slotRoom]};
    std::array<std::size_t, capacity> lengths_{};
    std::array<std::string, capacity> overflow_{};
    std::size_t writeIndex_ = 0;
    std::size_t count_ = 0;
    double lastDumpTime_ = -std::numeric_limits<double>::infinity();
};

} // namespace morvane
