#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherEvents.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherStateMachine.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace morvane {

// The record of the switcher session as the event tap sees it: the only state the tap thread and
// the main thread share. Every operation holds the lock for its whole body and calls nothing but
// the pure key map under it, so no operation may call another; only the observer of an opening
// runs after the lock is let go.
class WindowSwitcherSessionGate {
public:
    using SessionState = WindowSwitcherStateMachine::SessionState;
    // Where a key goes while the panel's own search field has the focus.
    enum class NativeSearchKeyRoute { notInNativeSearch, passthroughToAppKit, interceptByGate };

    static constexpr std::size_t maxEndedSessionHistory = 64;

    // Called after an operation that opened a session where none was open, on that operation's
    // thread and outside the lock: the keys the tap may take depend on it. Set once, before the
    // gate is shared between threads.
    void setOnSessionOpened(std::function<void()> observer) { onSessionOpened_ = std::move(observer); }

    bool isActive() const;
    SessionState currentState() const;
    std::optional<UUID> currentSessionID() const;
    bool isSearchInputFocused() const;
    bool isCurrent(const UUID& sessionID) const;
    bool hasEnded(const UUID& sessionID) const;

    bool tryActivateHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID);
    UUID activateHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID);
    bool tryActivateInteractiveSticky(const UUID& sessionID);
    UUID activateInteractiveSticky(const UUID& sessionID);
    bool syncLiveHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID);
    bool reopenInteractiveStickyForRecovery(const UUID& sessionID);

    void deactivate();
    // Marks the id ended in every case; true when it was the current session.
    bool deactivate(const UUID& sessionID);
    // The tap's reset of its own state: ends whatever runs.
    void resetAll() { deactivate(); }

    void setHasActiveFilter(bool value, const UUID& sessionID);
    void setSearchFocused(bool focused, const UUID& sessionID);
    void setNativeSearchFieldState(bool firstResponder, bool hasMarkedText, const UUID& sessionID);
    // Typing, deleting and clearing: the commands that change the search's text.
    static bool isSearchEdit(WindowSwitcherEventCommand::Kind kind);
    // The main thread has applied one of the search edits that handleActiveSessionKeyDown gave
    // the tap for this session.
    void searchEditApplied(const UUID& sessionID);

    NativeSearchKeyRoute evaluateNativeSearchRouting(std::uint16_t keyCode, std::uint64_t flags, const WindowSwitcherConfig& config);
    std::optional<WindowSwitcherSessionCommand> handleActiveSessionKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                                           const WindowSwitcherConfig& config);
    std::optional<WindowSwitcherEventCommand> handleActiveKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                                  const WindowSwitcherConfig& config);
    // The release of the held key commits a hold session, once.
    std::optional<WindowSwitcherSessionCommand> commitCommandOnFlagsChanged(std::uint64_t flags);
    bool shouldCommitOnFlagsChanged(std::uint64_t flags) { return commitCommandOnFlagsChanged(flags).has_value(); }

private:
    // Runs `change` under the lock, then the observer when it opened a session.
    template <typename Change>
    auto openingSession(Change&& change);
    bool activeLocked() const { return state_.kind != SessionState::Kind::inactive; }
    // Every change of the state goes through here, which keeps `active_` in step with it.
    void setStateLocked(SessionState state);
    bool tryActivateLocked(SessionState state, const UUID& sessionID);
    void deactivateLocked();
    void resetSearchFlagsLocked();
    void latchHoldModifierLocked();
    void releaseLatchIfLiftedLocked(std::uint64_t flags);
    void recordEndedSessionLocked(const UUID& sessionID);
    void forgetEndedSessionLocked(const UUID& sessionID);

    std::function<void()> onSessionOpened_;
    mutable std::mutex lock_;
    SessionState state_;
    // Whether state_ holds a session, for isActive without the lock: the tap asks it at every
    // event, and it changes only as a session opens or ends.
    std::atomic<bool> active_{false};
    std::optional<UUID> sessionID_;
    bool hasActiveFilter_ = false;
    bool isSearchFocused_ = false;
    std::uint64_t latchedSearchModifierFlag_ = 0;
    bool nativeSearchFirstResponder_ = false;
    bool nativeSearchMarkedTextActive_ = false;
    // Search edits on their way to the main thread. Until they arrive, typing keeps going that
    // way too: a key handed to the field itself would reach it first and be typed out of order.
    std::uint32_t searchEditsInFlight_ = 0;
    std::deque<UUID> endedSessionIDOrder_;
    std::unordered_set<UUID> endedSessionIDSet_;
};

} // namespace morvane
