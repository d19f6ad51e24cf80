#include "MorvaneCore/Foundation/Conflicts/LiveTapCache.hpp"

#include <cmath>

namespace morvane {

LiveTapCache& LiveTapCache::shared() {
    static auto* instance = new LiveTapCache();
    return *instance;
}

std::optional<std::vector<LiveEventTapDescriptor>> LiveTapCache::taps(double maxAge, double now) const {
    std::lock_guard guard(lock_);
    if (std::isfinite(cachedAt_) && now >= cachedAt_ && now - cachedAt_ < maxAge) return snapshot_.taps;
    return std::nullopt;
}

void LiveTapCache::store(double listedAt, LiveEventTapSnapshot snapshot) {
    std::lock_guard guard(lock_);
    cachedAt_ = listedAt;
    snapshot_ = std::move(snapshot);
}

void LiveTapCache::invalidate() {
    std::lock_guard guard(lock_);
    cachedAt_ = -std::numeric_limits<double>::infinity();
    snapshot_ = {};
}

} // namespace morvane
