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
    PassiveInspectOperation(std::uint64_t token, platform::Point point, bool deliverWhenReady, double pressedAt, bool overPopUpMenu)
        : token(token), point(point), pressedAt(pressedAt), overPopUpMenu(overPopUpMenu), readLease(std::make_shared<InputCaptureLease>()),
          deliverWhenReady(deliverWhenReady) {}

    const std::uint64_t token;
    const platform::Point point;
    // When the button went down (the clock of the press events), and whether the window list
    // then put a pop-up menu under it.
    const double pressedAt;
    const bool overPopUpMenu;
    const std::shared_ptr<InputCaptureLease> readLease;

    mutable std::mutex lock;
    bool cancelled = false;
    std::optional<PassiveClickAction> result;
    bool ready = false;
    bool deliverWhenReady = false;
    bool fallbackDelivered = false;
    bool finished = false;
    std::optional<double> releasedAt;

    // Sets the flag and releases the lease, so that a read not begun never starts.
    void cancel() {
        {
            std::lock_guard guard(lock);
            cancelled = true;
        }
        readLease->release();
    }
    void noteRelease(double time) {
        std::lock_guard guard(lock);
        if (!releasedAt) releasedAt = time;
    }
    std::optional<double> releaseTime() const {
        std::lock_guard guard(lock);
        return releasedAt;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock);
        return cancelled;
    }
};

} // namespace morvane
