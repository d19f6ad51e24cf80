#pragma once

#include "Platform/WindowServer.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace morvane {

// The window list input delivery last read from the window server.
struct CachedInputWindows {
    std::vector<platform::WindowRow> windows;
    // Seconds of the installed clock's uptime.
    double capturedAt = 0;
    bool operator==(const CachedInputWindows&) const = default;
};

// The input-window list, cached for readers on any thread.
class InputWindowCache {
public:
    static InputWindowCache& shared();

    // The cached list when it is at most `maxAge` seconds old. `allowIdleHold` also serves an
    // older list while nothing has changed since it was taken.
    std::optional<CachedInputWindows> cachedSnapshot(double maxAge, bool allowIdleHold) const;

    void store(CachedInputWindows windows);
    // Marks the list as changed since it was taken (idle hold no longer applies).
    void invalidate();

private:
    mutable std::mutex lock_;
    std::optional<CachedInputWindows> snapshot_;
    bool changedSinceCapture_ = false;
};

} // namespace morvane
