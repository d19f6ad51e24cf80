#include "Platform/Host/TimerHandle.hpp"

namespace morvane::platform {

void TimerHandle::cancel() const {
    if (state_) state_->cancelled.store(true, std::memory_order_release);
}

bool TimerHandle::isActive() const {
    if (!state_ || state_->cancelled.load(std::memory_order_acquire)) return false;
    return state_->interval > 0 || !state_->fired.load(std::memory_order_acquire);
}

} // namespace morvane::platform
