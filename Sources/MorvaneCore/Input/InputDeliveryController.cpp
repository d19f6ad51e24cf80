#include "MorvaneCore/Input/InputDeliveryController.hpp"

namespace morvane {

InputDeliveryController& InputDeliveryController::shared() {
    static auto* instance = new InputDeliveryController();
    return *instance;
}

bool InputDeliveryController::isActive() const {
    std::lock_guard guard(lock_);
    return active_;
}

void InputDeliveryController::setActive(bool active) {
    std::lock_guard guard(lock_);
    if (active_ == active) return;
    active_ = active;
    epoch_ = UUID::random();
}

std::optional<UUID> InputDeliveryController::activeEpoch() const {
    std::lock_guard guard(lock_);
    if (!active_) return std::nullopt;
    return epoch_;
}

bool InputDeliveryController::isCurrentEpoch(const UUID& epoch) const {
    std::lock_guard guard(lock_);
    return active_ && epoch_ == epoch;
}

void InputDeliveryController::setEnvironment(InputDeliveryEnvironment io) {
    std::lock_guard guard(lock_);
    io_ = std::move(io);
}

InputDeliveryEnvironment InputDeliveryController::environment() const {
    std::lock_guard guard(lock_);
    return io_;
}

std::optional<InputDeliveryTarget> InputDeliveryController::capture(std::optional<platform::Point> point) {
    const auto epoch = activeEpoch();
    if (!epoch) return std::nullopt;
    const auto io = environment();
    if (!io.capture) return std::nullopt;
    auto target = io.capture(point);
    if (!target || !isCurrentEpoch(*epoch)) return std::nullopt;
    target->listener = epoch;
    return target;
}

ActionRequestPtr InputDeliveryController::submit(const InputDeliveryPayload& payload, const InputDeliveryTarget& target,
                                                 std::function<bool()> bindingCurrent) {
    const auto epoch = target.listener ? target.listener : activeEpoch();
    auto current = target.current;
    auto validity = [this, epoch, current, binding = std::move(bindingCurrent)] {
        return epoch && isCurrentEpoch(*epoch) && (!current || current()) && (!binding || binding());
    };
    auto request = ActionExecutionRequest::make(std::nullopt, target.window, validity);
    const auto io = environment();
    if (!epoch || !isCurrentEpoch(*epoch) || !io.submit || !io.main || !request->bind()) {
        request->cancel();
        return request;
    }
    const std::optional<platform::ProcessID> expected =
        target.owner ? std::optional(target.owner->pid) : std::optional(target.front.pid);
    io.main([io, payload, expected, request] { io.submit(payload, expected, request, [](const ActionExecutionResult&) {}); });
    return request;
}

} // namespace morvane
