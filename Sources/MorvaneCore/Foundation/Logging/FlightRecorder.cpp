/*
 * Keeps the latest log lines in a circle of slots and limits how often they are dumped. append
 * writes at writeIndex_ and moves it on; snapshot counts back from there and copies the lines out,
 * so its callers hold no view into the ring. One mutex guards the lines and the dump time, and
 * line() relies on its caller holding it.
 */
#include "MorvaneCore/Foundation/Logging/FlightRecorder.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvane {

std::string_view FlightRecorder::line(std::size_t slot) const {
    if (lengths_[slot] == inOverflow) return overflow_[slot];
    return {text_.get() + slot * slotRoom, lengths_[slot]};
}

void FlightRecorder::append(std::string_view line) {
    // A long line overwritten here leaves its block to be freed outside the lock.
    std::string overwritten;
    {
        std::lock_guard lock(mutex_);
        const std::size_t slot = writeIndex_;
        if (line.size() <= slotRoom) {
            std::memcpy(text_.get() + slot * slotRoom, line.data(), line.size());
            lengths_[slot] = line.size();
            overwritten.swap(overflow_[slot]);
        } else {
            overflow_[slot].assign(line);
            lengths_[slot] = inOverflow;
        }
        writeIndex_ = (writeIndex_ + 1) % capacity;
        if (count_ < capacity) ++count_;
    }
}

std::vector<std::string> FlightRecorder::snapshot(int limit) const {
    if (limit < 1) return {};
    std::lock_guard lock(mutex_);
    std::size_t n = std::min({static_cast<std::size_t>(limit), count_, capacity});
    std::vector<std::string> lines;
    lines.reserve(n);
    // Adding capacity first keeps the unsigned subtraction from wrapping: with writeIndex_ 2 and n
    // 5, (2 + 300 - 5) % 300 starts at slot 297.
    std::size_t index = (writeIndex_ + capacity - n) % capacity;
    for (std::size_t i = 0; i < n; ++i, index = (index + 1) % capacity) {
        // Empty lines are skipped, so the result can hold fewer than n.
        if (const auto text = line(index); !text.empty()) lines.emplace_back(text);
    }
    return lines;
}

void FlightRecorder::clear() {
    std::array<std::string, capacity> old{};
    {
        std::lock_guard lock(mutex_);
        std::swap(overflow_, old);
        lengths_.fill(0);
        writeIndex_ = 0;
        count_ = 0;
        lastDumpTime_ = -std::numeric_limits<double>::infinity();
    }
}

bool FlightRecorder::claimDump(double nowUptime, bool bypassCooldown) {
    std::lock_guard lock(mutex_);
    // The initial minus infinity makes the first difference infinite, so a first claim passes.
    // After a claim at 100, 104.9 is refused and 105 passes.
    bool coolingDown = nowUptime >= lastDumpTime_ && nowUptime - lastDumpTime_ < dumpCooldownSeconds;
    if (!bypassCooldown && appliesDumpCooldown_ && coolingDown) return false;
    // A bypassing claim restarts the cooldown too.
    lastDumpTime_ = nowUptime;
    return true;
}

} // namespace morvane
