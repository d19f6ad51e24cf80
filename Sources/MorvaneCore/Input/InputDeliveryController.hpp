#pragma once

#include "MorvaneCore/Input/InputDeliveryTarget.hpp"

#include <functional>
#include <mutex>
#include <optional>

namespace morvane {

// Input delivery: whether it runs, and the capture and submission the event tap calls. Every
// captured target is stamped with the delivery epoch (one run of delivery); a submission becomes a
// one-shot request that is refused after a stop or restart, when the target is no longer current
// or when the caller's binding changed, and that runs on the main thread.
//
// Any thread. The lock guards `active` and `epoch` only and is never held while an environment
// operation or a caller's check runs.
class InputDeliveryController {
public:
    static InputDeliveryController& shared();

    InputDeliveryController() = default;
    explicit InputDeliveryController(InputDeliveryEnvironment io) : io_(std::move(io)) {}

    bool isActive() const;
    // Stopped → running draws a fresh epoch, and so does stopping.
    void setActive(bool active);
    // The epoch while running; none while stopped.
    std::optional<UUID> activeEpoch() const;
    bool isCurrentEpoch(const UUID& epoch) const;

    // Replaces the operations (the process wires the live ones; tests their own).
    void setEnvironment(InputDeliveryEnvironment io);

    // The target under the point (or without a point) stamped with the epoch, or nothing.
    std::optional<InputDeliveryTarget> capture(std::optional<platform::Point> point);
    // Always returns the request; a refused submission returns it already cancelled.
    // `bindingCurrent` answers whether the rule that chose the payload still holds.
    ActionRequestPtr submit(const InputDeliveryPayload& payload, const InputDeliveryTarget& target,
                            std::function<bool()> bindingCurrent = [] { return true; });

private:
    InputDeliveryEnvironment environment() const;

    mutable std::mutex lock_;
    bool active_ = false;
    UUID epoch_ = UUID::random();
    InputDeliveryEnvironment io_;
};

} // namespace morvane
