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

WindowSwitcherSessionGate::NativeSearchKeyRoute WindowSwitcherSessionGate::evaluateNativeSearchRouting(
    std::uint16_t keyCode, std::uint64_t flags, const WindowSwitcherConfig& config) const {
    (void)keyCode;
    (void)flags;
    (void)config;
    std::lock_guard guard(lock_);
    return nativeSearchFirstResponder_ ? NativeSearchKeyRoute::passthroughToAppKit : NativeSearchKeyRoute::notInNativeSearch;
}

std::optional<WindowSwitcherSessionCommand> WindowSwitcherSessionGate::handleActiveSessionKeyDown(std::uint16_t keyCode,
                                                                                                  std::uint64_t flags, bool isAutorepeat,
                                                                                                  const WindowSwitcherConfig& config) {
    (void)config;
    std::lock_guard guard(lock_);
    if (state_ == State::inactive || !sessionID_) return std::nullopt;
    const bool shift = (flags & 0x20000) != 0;
    using C = WindowSwitcherEventCommand;
    std::optional<C> command;
    switch (keyCode) {
    case 48: // Tab
    case 50: command = shift ? C::stepBackward : C::stepForward; break;
    case 124: command = C::stepForward; break;
    case 123: command = C::stepBackward; break;
    case 125:
    case 126: command = C::stepVertical; break;
    case 36: if (!isAutorepeat) command = C::commitSelection; break;
    case 53: if (!isAutorepeat) command = C::cancelSession; break;
    default: break;
    }
    if (!command) return std::nullopt;
    return WindowSwitcherSessionCommand{*sessionID_, *command};
}

std::optional<WindowSwitcherSessionCommand> WindowSwitcherSessionGate::commitCommandOnFlagsChanged(std::uint64_t flags) {
    std::lock_guard guard(lock_);
    if (state_ != State::holdModifier || !sessionID_ || !holdModifier_) return std::nullopt;
    if ((flags & WindowSwitcherStateMachine::primaryModifierFlag(*holdModifier_)) != 0) return std::nullopt;
    // The hold is over: the session stays open until the switcher ends it, but commits only once.
    state_ = State::interactiveSticky;
    return WindowSwitcherSessionCommand{*sessionID_, WindowSwitcherEventCommand::commitSelection};
}

void WindowSwitcherSessionGate::rememberEnded(UUID sessionID) {
    if (!endedSessionIDSet_.insert(sessionID).second) return;
    endedSessionIDOrder_.push_back(sessionID);
    while (endedSessionIDOrder_.size() > endedSessionMemory) {
        endedSessionIDSet_.erase(endedSessionIDOrder_.front());
        endedSessionIDOrder_.pop_front();
    }
}

namespace WindowSwitcherStateMachine {

std::uint64_t primaryModifierFlag(WindowSwitcherPrimaryModifier modifier) {
    switch (modifier) {
    case WindowSwitcherPrimaryModifier::option: return 0x80000;
    case WindowSwitcherPrimaryModifier::command: return 0x100000;
    case WindowSwitcherPrimaryModifier::control: return 0x40000;
    }
    return 0x80000;
}

std::optional<TriggerMatch> matchTriggerKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                const WindowSwitcherConfig& config) {
    if (!config.enabled || isAutorepeat) return std::nullopt;
    const std::uint64_t primary = primaryModifierFlag(config.primaryModifier);
    const std::uint64_t others = (0x40000 | 0x80000 | 0x100000) & ~primary;
    if ((flags & primary) == 0 || (flags & others) != 0) return std::nullopt;
    const bool reverse = (flags & 0x20000) != 0;
    if (keyCode == 48 && config.enableTabShortcut) return TriggerMatch{WindowSwitcherScope::allWindows, reverse};
    if (keyCode == 50 && config.enableSameAppBackquoteShortcut) return TriggerMatch{WindowSwitcherScope::activeAppWindows, reverse};
    return std::nullopt;
}

} // namespace WindowSwitcherStateMachine

} // namespace morvane
