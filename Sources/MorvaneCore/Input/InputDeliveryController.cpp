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
    active_ = active;
}

} // namespace morvane
