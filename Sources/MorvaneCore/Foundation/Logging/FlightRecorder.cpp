#include "MorvaneCore/Foundation/Logging/FlightRecorder.hpp"

#include <algorithm>
#include <utility>

namespace morvane {

std::string FlightRecorder::append(std::string line) {
    std::string overwritten;
    {
        std::lock_guard lock(mutex_);
        overwritten = std::exchange(slots_[writeIndex_], std::move(line));
        writeIndex_ = (writeIndex_ + 1) % capacity;
        if (count_ < capacity) ++count_;
    }
    // Handed back outside the lock, to be freed or reused there.
    return overwritten;
}

std::vector<std::string> FlightRecorder::snapshot(int limit) const {
    if (limit < 1) return {};
    std::lock_guard lock(mutex_);
    std::size_t n = std::min({static_cast<std::size_t>(limit), count_, capacity});
    std::vector<std::string> lines;
    lines.reserve(n);
    std::size_t index = (writeIndex_ + capacity - n) % capacity;
    for (std::size_t i = 0; i < n; ++i, index = (index + 1) % capacity) {
        if (!slots_[index].empty()) lines.push_back(slots_[index]);
    }
    return lines;
}

void FlightRecorder::clear() {
    std::array<std::string, capacity> old{};
    {
        std::lock_guard lock(mutex_);
        std::swap(slots_, old);
        writeIndex_ = 0;
        count_ = 0;
        lastDumpTime_ = -std::numeric_limits<double>::infinity();
    }
}

bool FlightRecorder::claimDump(double nowUptime, bool bypassCooldown) {
    std::lock_guard lock(mutex_);
    bool coolingDown = nowUptime >= lastDumpTime_ && nowUptime - lastDumpTime_ < dumpCooldownSeconds;
    if (!bypassCooldown && appliesDumpCooldown_ && coolingDown) return false;
    lastDumpTime_ = nowUptime;
    return true;
}

} // namespace morvane
