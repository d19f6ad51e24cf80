#pragma once

#include "MorvaneCore/Foundation/Conflicts/LiveEventTapDescriptor.hpp"

#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// The last listing of the session's taps, shared by every reader for a few seconds so that the
// window server is asked at most once per period. The lock is held only to read or replace.
class LiveTapCache {
public:
    static LiveTapCache& shared();

    // The cached taps when the listing is younger than `maxAge` at `now` (seconds of uptime).
    std::optional<std::vector<LiveEventTapDescriptor>> taps(double maxAge, double now) const;
    void store(double listedAt, LiveEventTapSnapshot snapshot);
    // Back to empty: the next reader lists again.
    void invalidate();

private:
    mutable std::mutex lock_;
    double cachedAt_ = -std::numeric_limits<double>::infinity();
    LiveEventTapSnapshot snapshot_;
};

} // namespace morvane
