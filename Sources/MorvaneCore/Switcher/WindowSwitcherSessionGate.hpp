#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherEvents.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherScope.hpp"

#include <cstdint>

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

    // Whether the switcher panel's own search field takes the key.
    enum class NativeSearchKeyRoute { notInNativeSearch, passthroughToAppKit, interceptByGate };
    NativeSearchKeyRoute evaluateNativeSearchRouting(std::uint16_t keyCode, std::uint64_t flags, const WindowSwitcherConfig& config) const;
    // The command of a key during a session; none for keys the session does not use.
    std::optional<WindowSwitcherSessionCommand> handleActiveSessionKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                                           const WindowSwitcherConfig& config);
    // Releasing the held primary modifier during a hold session commits the selection.
    std::optional<WindowSwitcherSessionCommand> commitCommandOnFlagsChanged(std::uint64_t flags);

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

// The switcher's hotkey: the primary modifier alone (Shift allowed: reverse) with Tab (all windows)
// or the key left of 1 (the active application's windows).
namespace WindowSwitcherStateMachine {
struct TriggerMatch {
    WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
    bool reverse = false;
    bool operator==(const TriggerMatch&) const = default;
};
std::optional<TriggerMatch> matchTriggerKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                const WindowSwitcherConfig& config);
std::uint64_t primaryModifierFlag(WindowSwitcherPrimaryModifier modifier);
} // namespace WindowSwitcherStateMachine

} // namespace morvane
