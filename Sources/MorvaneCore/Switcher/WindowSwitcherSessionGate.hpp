#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherConfig.hpp"

#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace morvane {

// Whether a window-switcher session is open, and which; the event tap routes keys, scrolls and
// clicks by it. Thread-safe (its own lock).
class WindowSwitcherSessionGate {
public:
    enum class State { inactive, holdModifier, interactiveSticky };

    bool isActive() const;
    std::optional<UUID> currentSessionID() const;
    void activateHoldModifier(WindowSwitcherPrimaryModifier modifier, UUID sessionID);
    // Ends the session with that identifier; true when it was the open one.
    bool deactivate(UUID sessionID);
    // Ends whatever session is open and clears every flag (the tap's gesture-state reset).
    void resetAll();
    bool wasEnded(UUID sessionID) const;

private:
    void rememberEnded(UUID sessionID);

    mutable std::mutex lock_;
    State state_ = State::inactive;
    std::optional<WindowSwitcherPrimaryModifier> holdModifier_;
    std::optional<UUID> sessionID_;
    bool hasActiveFilter_ = false;
    bool isSearchFocused_ = false;
    std::uint64_t latchedSearchModifierFlag_ = 0;
    bool nativeSearchFirstResponder_ = false;
    bool nativeSearchMarkedTextActive_ = false;
    std::deque<UUID> endedSessionIDOrder_;
    std::unordered_set<UUID> endedSessionIDSet_;
};

} // namespace morvane
