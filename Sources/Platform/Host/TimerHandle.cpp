/*
 * Cancels, fires and reports on a timer through atomic flags in the state its handles share;
 * cancel sets its flag before calling the hook, so the hook already finds the timer cancelled.
 */
#include "Platform/Host/TimerHandle.hpp"

#include <utility>

namespace morvane::platform {

void TimerHandle::cancel() const {
    if (!state_) return;
    state_->cancelled.store(true, std::memory_order_release);
    if (state_->onCancel) state_->onCancel();
}

void TimerHandle::State::run(State& state) {
    if (state.cancelled.load(std::memory_order_acquire)) return;
    if (state.interval > 0) {
        state.work();
        return;
    }
    // Set before the work runs, so a one-shot timer reads as inactive from inside its own work.
    state.fired.store(true, std::memory_order_release);
    const auto work = std::exchange(state.work, nullptr);
    if (work) work();
}

bool TimerHandle::isActive() const {
    if (!state_ || state_->cancelled.load(std::memory_order_acquire)) return false;
    return state_->interval > 0 || !state_->fired.load(std::memory_order_acquire);
}

} // namespace morvane::platform
