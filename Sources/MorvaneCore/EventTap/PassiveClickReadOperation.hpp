#pragma once

#include "MorvaneCore/Input/InputDeliveryTarget.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "Platform/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace morvane {

// One inspected left click: the background read of the element under it and its hand-over to the
// delegate at the release, when the read ends, or by the 0.8 s fallback. The tap thread, the
// background read and the main thread all touch it: every field below `lock` is read and written
// under it.
struct PassiveInspectOperation {
    PassiveInspectOperation(std::uint64_t token, platform::Point point, bool deliverWhenReady)
        : token(token), point(point), readLease(std::make_shared<InputCaptureLease>()), deliverWhenReady(deliverWhenReady) {}

    const std::uint64_t token;
    const platform::Point point;
    const std::shared_ptr<InputCaptureLease> readLease;

    mutable std::mutex lock;
    bool startedRead = false;
    bool cancelled = false;
    std::optional<PassiveClickAction> result;
    bool ready = false;
    bool deliverWhenReady = false;
    bool fallbackDelivered = false;
    bool finished = false;

    // Sets the flag and releases the lease, so that a read not begun never starts.
    void cancel() {
        {
            std::lock_guard guard(lock);
            cancelled = true;
        }
        readLease->release();
    }
    bool isCancelled() const {
        std::lock_guard guard(lock);
        return cancelled;
    }
};

} // namespace morvane
