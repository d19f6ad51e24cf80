#include "MorvaneCore/Switcher/WindowSwitcherSessionGate.hpp"

namespace morvane {

namespace {
// Enough to recognise late events of recent sessions.
constexpr std::size_t endedSessionMemory = 32;
} // namespace

bool WindowSwitcherSessionGate::isActive() const {
    std::lock_guard guard(lock_);
    return state_ != State::inactive;
}

std::optional<UUID> WindowSwitcherSessionGate::currentSessionID() const {
    std::lock_guard guard(lock_);
    return sessionID_;
}

void WindowSwitcherSessionGate::activateHoldModifier(WindowSwitcherPrimaryModifier modifier, UUID sessionID) {
    std::lock_guard guard(lock_);
    state_ = State::holdModifier;
    holdModifier_ = modifier;
    sessionID_ = sessionID;
}

bool WindowSwitcherSessionGate::deactivate(UUID sessionID) {
    std::lock_guard guard(lock_);
    rememberEnded(sessionID);
    if (sessionID_ != sessionID) return false;
    state_ = State::inactive;
    holdModifier_.reset();
    sessionID_.reset();
    return true;
}

void WindowSwitcherSessionGate::resetAll() {
    std::lock_guard guard(lock_);
    if (sessionID_) rememberEnded(*sessionID_);
    state_ = State::inactive;
    holdModifier_.reset();
    sessionID_.reset();
    hasActiveFilter_ = false;
    isSearchFocused_ = false;
    latchedSearchModifierFlag_ = 0;
    nativeSearchFirstResponder_ = false;
    nativeSearchMarkedTextActive_ = false;
}

bool WindowSwitcherSessionGate::wasEnded(UUID sessionID) const {
    std::lock_guard guard(lock_);
    return endedSessionIDSet_.contains(sessionID);
}

void WindowSwitcherSessionGate::rememberEnded(UUID sessionID) {
    if (!endedSessionIDSet_.insert(sessionID).second) return;
    endedSessionIDOrder_.push_back(sessionID);
    while (endedSessionIDOrder_.size() > endedSessionMemory) {
        endedSessionIDSet_.erase(endedSessionIDOrder_.front());
        endedSessionIDOrder_.pop_front();
    }
}

} // namespace morvane
