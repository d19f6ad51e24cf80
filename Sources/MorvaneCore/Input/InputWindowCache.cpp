#include "MorvaneCore/Input/InputWindowCache.hpp"

#include "Platform/Host/Clock.hpp"

namespace morvane {

InputWindowCache& InputWindowCache::shared() {
    static auto* instance = new InputWindowCache();
    return *instance;
}

std::optional<CachedInputWindows> InputWindowCache::cachedSnapshot(double maxAge, bool allowIdleHold) const {
    const double now = platform::clock().uptime();
    std::lock_guard guard(lock_);
    if (!snapshot_) return std::nullopt;
    const double age = now - snapshot_->capturedAt;
    if (age >= 0 && age <= maxAge) return snapshot_;
    if (allowIdleHold && !changedSinceCapture_) return snapshot_;
    return std::nullopt;
}

void InputWindowCache::store(CachedInputWindows windows) {
    std::lock_guard guard(lock_);
    snapshot_ = std::move(windows);
    changedSinceCapture_ = false;
}

void InputWindowCache::invalidate() {
    std::lock_guard guard(lock_);
    changedSinceCapture_ = true;
}

} // namespace morvane
