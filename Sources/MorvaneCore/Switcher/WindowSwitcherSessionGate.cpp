/*
 * Keeps the one running switcher session and decides, under a single mutex, what each key press
 * means for it. Activation sets the state and the session id. handleActiveSessionKeyDown then
 * passes keys through WindowSwitcherStateMachine::mapActiveKeyDown and applies the resulting
 * command to the gate's own flags before returning it. A commit, a cancel, a release of the hold
 * key or a deactivation ends the session and records its id, so that a late activation with that
 * id is refused. While the native search field has the focus, evaluateNativeSearchRouting says
 * whether a key goes to the field or to the gate.
 */
#include "MorvaneCore/Switcher/WindowSwitcherSessionGate.hpp"

#include <algorithm>

namespace morvane {

namespace {
using Kind = WindowSwitcherStateMachine::SessionState::Kind;
using M = WindowSwitcherStateMachine;
// Shift is left out, so a key pressed with Shift is routed like the same key without it.
constexpr std::uint64_t modifierKeys = M::controlFlag | M::optionFlag | M::commandFlag;
} // namespace

// The acquire load pairs with the release store in setStateLocked. The answer can be out of date
// at once, which is why the other operations check the state again under the lock.
bool WindowSwitcherSessionGate::isActive() const { return active_.load(std::memory_order_acquire); }

void WindowSwitcherSessionGate::setStateLocked(SessionState state) {
    state_ = state;
    // Must follow the assignment to state_, because activeLocked reads it; the other way round
    // would publish the previous kind.
    active_.store(activeLocked(), std::memory_order_release);
}

WindowSwitcherSessionGate::SessionState WindowSwitcherSessionGate::currentState() const {
    std::lock_guard guard(lock_);
    return state_;
}

std::optional<UUID> WindowSwitcherSessionGate::currentSessionID() const {
    std::lock_guard guard(lock_);
    return sessionID_;
}

bool WindowSwitcherSessionGate::isSearchInputFocused() const {
    std::lock_guard guard(lock_);
    // isSearchFocused_ can be true alone: text typed through handleActiveSessionKeyDown sets it
    // before the native field has reported itself first responder.
    return activeLocked() && (isSearchFocused_ || nativeSearchFirstResponder_);
}

bool WindowSwitcherSessionGate::isCurrent(const UUID& sessionID) const {
    std::lock_guard guard(lock_);
    return activeLocked() && sessionID_ == sessionID;
}

bool WindowSwitcherSessionGate::hasEnded(const UUID& sessionID) const {
    std::lock_guard guard(lock_);
    // Knows only the last maxEndedSessionHistory ids; an older one counts as not ended again.
    return endedSessionIDSet_.contains(sessionID);
}

// Compares the state before and after `change`, so a hold turned sticky, or one session replacing
// another, does not count as an opening.
template <typename Change>
auto WindowSwitcherSessionGate::openingSession(Change&& change) {
    bool opened = false;
    auto result = [&] {
        std::lock_guard guard(lock_);
        const bool wasActive = activeLocked();
        auto changed = change();
        opened = !wasActive && activeLocked();
        return changed;
    }();
    // The lock is already released here, since lock_ is not recursive and an observer calling back
    // into the gate would otherwise lock it twice. Another thread may have changed the session in
    // between.
    if (opened && onSessionOpened_) onSessionOpened_();
    return result;
}

bool WindowSwitcherSessionGate::tryActivateLocked(SessionState state, const UUID& sessionID) {
    // An activation that arrives after its session has committed or been cancelled must not bring
    // it back.
    if (endedSessionIDSet_.contains(sessionID)) return false;
    // The running session changing its kind (a hold made sticky by typing) keeps its search as
    // it is: the field keeps the focus, the hold key its latch, the edits on their way their
    // count. Forgetting the focus sent the keys that followed another way than those before them,
    // which the field had not read yet: "term" came out as "trem".
    if (sessionID_ == sessionID) {
        setStateLocked(state);
        return true;
    }
    // The outgoing id has to be recorded before sessionID_ is overwritten, or a late activation
    // could revive the replaced session.
    if (sessionID_) recordEndedSessionLocked(*sessionID_);
    setStateLocked(state);
    sessionID_ = sessionID;
    resetSearchFlagsLocked();
    // Reports for the replaced session no longer match sessionID_ and are ignored by
    // searchEditApplied, so a count left over from it would never reach zero.
    searchEditsInFlight_ = 0;
    return true;
}

bool WindowSwitcherSessionGate::tryActivateHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID) {
    return openingSession([&] { return tryActivateLocked(SessionState::holdModifier(modifier), sessionID); });
}

// Returns the given id even when the activation was refused; only the try form tells the outcome.
UUID WindowSwitcherSessionGate::activateHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID) {
    tryActivateHoldModifier(modifier, sessionID);
    return sessionID;
}

bool WindowSwitcherSessionGate::tryActivateInteractiveSticky(const UUID& sessionID) {
    return openingSession([&] { return tryActivateLocked(SessionState::interactiveSticky(), sessionID); });
}

UUID WindowSwitcherSessionGate::activateInteractiveSticky(const UUID& sessionID) {
    tryActivateInteractiveSticky(sessionID);
    return sessionID;
}

// Updates the hold key of the running session and never opens one, so it needs no observer call.
// True means that the session is live, not that it is a hold: a sticky session stays sticky and
// still gives true.
bool WindowSwitcherSessionGate::syncLiveHoldModifier(WindowSwitcherPrimaryModifier modifier, const UUID& sessionID) {
    std::lock_guard guard(lock_);
    if (!activeLocked() || sessionID_ != sessionID || endedSessionIDSet_.contains(sessionID)) return false;
    if (state_.kind != Kind::interactiveSticky) setStateLocked(SessionState::holdModifier(modifier));
    return true;
}

// The one way to bring back an ended id. It gives way to a different session that is running.
bool WindowSwitcherSessionGate::reopenInteractiveStickyForRecovery(const UUID& sessionID) {
    return openingSession([&] {
        if (activeLocked() && sessionID_ != sessionID) return false;
        // Left in the history, the id would make hasEnded true for a running session and
        // syncLiveHoldModifier refuse it.
        forgetEndedSessionLocked(sessionID);
        // When the same session is still current, its edits are still to be reported, so their
        // count stays.
        if (sessionID_ != sessionID) searchEditsInFlight_ = 0;
        setStateLocked(SessionState::interactiveSticky());
        sessionID_ = sessionID;
        resetSearchFlagsLocked();
        return true;
    });
}

// Does not record the id. Callers do that first, while sessionID_ still holds it.
void WindowSwitcherSessionGate::deactivateLocked() {
    setStateLocked(SessionState::inactive());
    sessionID_.reset();
    resetSearchFlagsLocked();
    searchEditsInFlight_ = 0;
}

void WindowSwitcherSessionGate::deactivate() {
    std::lock_guard guard(lock_);
    if (sessionID_) recordEndedSessionLocked(*sessionID_);
    deactivateLocked();
}

bool WindowSwitcherSessionGate::deactivate(const UUID& sessionID) {
    std::lock_guard guard(lock_);
    // Recorded even when another session or none is running, so that an end which overtakes its
    // own activation still wins.
    recordEndedSessionLocked(sessionID);
    if (sessionID_ != sessionID) return false;
    deactivateLocked();
    return true;
}

void WindowSwitcherSessionGate::setHasActiveFilter(bool value, const UUID& sessionID) {
    std::lock_guard guard(lock_);
    // A value meant for an earlier session is dropped. The flag makes Escape clear the search
    // instead of cancelling, and plain digits type instead of picking a row.
    if (activeLocked() && sessionID_ == sessionID) hasActiveFilter_ = value;
}

// Turns a hold session sticky while remembering the key that is still down. Without the latch,
// that key would make each typed letter look like a modifier chord.
void WindowSwitcherSessionGate::latchHoldModifierLocked() {
    if (state_.kind != Kind::holdModifier) return;
    // Read before the state changes, because a sticky state carries no meaningful primaryModifier.
    latchedSearchModifierFlag_ = cgEventFlag(state_.primaryModifier);
    setStateLocked(SessionState::interactiveSticky());
}

void WindowSwitcherSessionGate::setSearchFocused(bool focused, const UUID& sessionID) {
    std::lock_guard guard(lock_);
    if (!activeLocked() || sessionID_ != sessionID) return;
    if (focused) {
        latchHoldModifierLocked();
        isSearchFocused_ = true;
    } else {
        // Losing the focus does not restore the hold: the session stays sticky and the latch stays
        // until the key is lifted.
        isSearchFocused_ = false;
        nativeSearchFirstResponder_ = false;
        nativeSearchMarkedTextActive_ = false;
    }
}

void WindowSwitcherSessionGate::setNativeSearchFieldState(bool firstResponder, bool hasMarkedText, const UUID& sessionID) {
    std::lock_guard guard(lock_);
    if (!activeLocked() || sessionID_ != sessionID) return;
    if (firstResponder) {
        latchHoldModifierLocked();
        nativeSearchFirstResponder_ = true;
        nativeSearchMarkedTextActive_ = hasMarkedText;
        isSearchFocused_ = true;
    } else {
        // Leaves isSearchFocused_ set, so keys mapped by the gate still count as search input
        // after the field resigns.
        nativeSearchFirstResponder_ = false;
        nativeSearchMarkedTextActive_ = false;
    }
}

bool WindowSwitcherSessionGate::isSearchEdit(WindowSwitcherEventCommand::Kind kind) {
    using K = WindowSwitcherEventCommand::Kind;
    // Each kind listed here raises searchEditsInFlight_ and needs one searchEditApplied call to
    // lower it again.
    return kind == K::appendSearchText || kind == K::deleteSearchBackward || kind == K::clearSearchAndFilter;
}

void WindowSwitcherSessionGate::searchEditApplied(const UUID& sessionID) {
    std::lock_guard guard(lock_);
    // The test against zero keeps the unsigned count from wrapping to its maximum, which would
    // keep typing away from the field.
    if (activeLocked() && sessionID_ == sessionID && searchEditsInFlight_ > 0) --searchEditsInFlight_;
}

void WindowSwitcherSessionGate::releaseLatchIfLiftedLocked(std::uint64_t flags) {
    // With a latch of 0x80000, flags of 0 drop it; the next press of that modifier then counts as
    // a real chord.
    if (latchedSearchModifierFlag_ != 0 && (flags & latchedSearchModifierFlag_) != latchedSearchModifierFlag_) {
        latchedSearchModifierFlag_ = 0;
    }
}

WindowSwitcherSessionGate::NativeSearchKeyRoute WindowSwitcherSessionGate::evaluateNativeSearchRouting(std::uint16_t keyCode,
                                                                                                       std::uint64_t flags,
                                                                                                       const WindowSwitcherConfig& config) {
    std::lock_guard guard(lock_);
    if (!activeLocked() || !sessionID_ || !nativeSearchFirstResponder_) return NativeSearchKeyRoute::notInNativeSearch;
    // Comes before the marked text check, so a hold key lifted during composition is still
    // noticed.
    releaseLatchIfLiftedLocked(flags);
    // The input method owns the keyboard while it composes.
    if (nativeSearchMarkedTextActive_) return NativeSearchKeyRoute::passthroughToAppKit;
    // Typing and deleting follow the edits still on their way to the field.
    const auto typing = searchEditsInFlight_ > 0 ? NativeSearchKeyRoute::notInNativeSearch : NativeSearchKeyRoute::passthroughToAppKit;
    // These cases are decided before the modifiers are looked at, so they hold for chords too.
    // Return, Escape, Enter, Down and Up go to the gate, while Left and Right stay with the field.
    switch (keyCode) {
    case 36:
    case 53:
    case 76:
    case 125:
    case 126: return NativeSearchKeyRoute::interceptByGate;
    case 48:
        // With the shortcut off, Tab falls through to the modifier rules below.
        if (config.enableTabShortcut) return NativeSearchKeyRoute::interceptByGate;
        break;
    case 115:
    case 117:
    case 119:
    case 123:
    case 124: return NativeSearchKeyRoute::passthroughToAppKit;
    case 51: return typing;
    default: break;
    }
    // With option latched and still down, 0x80000 is masked out and m is 0, so the key counts as
    // plain typing.
    const std::uint64_t m = flags & modifierKeys & ~latchedSearchModifierFlag_;
    if (keyCode == 50 && config.enableSameAppBackquoteShortcut && m != 0) return NativeSearchKeyRoute::interceptByGate;
    // In the letter table of the state machine these positions are a, c, v, x and z.
    constexpr std::uint16_t editingKeys[] = {0, 8, 9, 7, 6};
    // The positions of W, M, H, Q and the digits 1 to 9, matching rowCommand and quickSelectKeys
    // in the state machine. A command key added there must be added here too, or the field
    // receives it.
    constexpr std::uint16_t commandKeys[] = {13, 46, 4, 12, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const auto isCommandKey = [keyCode, &commandKeys] { return std::ranges::find(commandKeys, keyCode) != std::end(commandKeys); };
    if (m == M::commandFlag) {
        if (std::ranges::find(editingKeys, keyCode) != std::end(editingKeys)) return NativeSearchKeyRoute::passthroughToAppKit;
        return isCommandKey() ? NativeSearchKeyRoute::interceptByGate : NativeSearchKeyRoute::passthroughToAppKit;
    }
    if (m == M::controlFlag || m == M::optionFlag) {
        return isCommandKey() ? NativeSearchKeyRoute::interceptByGate : NativeSearchKeyRoute::passthroughToAppKit;
    }
    // Reached with no modifier left, or with two or more together.
    return typing;
}

std::optional<WindowSwitcherSessionCommand> WindowSwitcherSessionGate::handleActiveSessionKeyDown(std::uint16_t keyCode,
                                                                                                  std::uint64_t flags, bool isAutorepeat,
                                                                                                  const WindowSwitcherConfig& config) {
    std::lock_guard guard(lock_);
    if (!sessionID_) return std::nullopt;
    // Copied because deactivateLocked clears sessionID_ before the command is returned.
    const UUID session = *sessionID_;
    std::uint64_t effective = flags;
    if (latchedSearchModifierFlag_ != 0) {
        if ((flags & latchedSearchModifierFlag_) != latchedSearchModifierFlag_) {
            latchedSearchModifierFlag_ = 0;
        } else {
            // Hides the latched key from the key map only; `flags` keeps it for the hold check
            // further down.
            effective &= ~latchedSearchModifierFlag_;
        }
    }
    auto command = WindowSwitcherStateMachine::mapActiveKeyDown(keyCode, effective, isAutorepeat, state_, config,
                                                                hasActiveFilter_ || isSearchFocused_);
    if (!command) return std::nullopt;
    // Counted under the same lock as the mapping, so the routing of the very next key already sees
    // this edit on its way.
    if (isSearchEdit(command->kind)) ++searchEditsInFlight_;
    using K = WindowSwitcherEventCommand::Kind;
    switch (command->kind) {
    case K::appendSearchText:
        // Typing turns a hold session sticky: releasing the hold key no longer commits.
        if (state_.kind == Kind::holdModifier) {
            const std::uint64_t holdFlag = cgEventFlag(state_.primaryModifier);
            // If the hold key is already up there is nothing to hide, and a latch would serve no
            // purpose.
            if ((flags & holdFlag) != 0) latchedSearchModifierFlag_ = holdFlag;
        }
        setStateLocked(SessionState::interactiveSticky());
        isSearchFocused_ = true;
        // An append without text focuses the search but does not mark a filter as active.
        if (!command->text.empty()) hasActiveFilter_ = true;
        break;
    case K::commitSelection:
    case K::cancelSession:
        recordEndedSessionLocked(session);
        deactivateLocked();
        break;
    // The session goes on. With both search flags now false, the next Escape maps to
    // cancelSession.
    case K::clearSearchAndFilter: resetSearchFlagsLocked(); break;
    default: break;
    }
    return WindowSwitcherSessionCommand{session, std::move(*command)};
}

std::optional<WindowSwitcherEventCommand> WindowSwitcherSessionGate::handleActiveKeyDown(std::uint16_t keyCode, std::uint64_t flags,
                                                                                        bool isAutorepeat,
                                                                                        const WindowSwitcherConfig& config) {
    // Changes the gate exactly as the call with a session id does; only the id is dropped from the
    // result.
    auto command = handleActiveSessionKeyDown(keyCode, flags, isAutorepeat, config);
    if (!command) return std::nullopt;
    return std::move(command->command);
}

std::optional<WindowSwitcherSessionCommand> WindowSwitcherSessionGate::commitCommandOnFlagsChanged(std::uint64_t flags) {
    std::lock_guard guard(lock_);
    // Runs for sticky sessions too, which are the ones that carry a latch.
    releaseLatchIfLiftedLocked(flags);
    if (state_.kind != Kind::holdModifier || !sessionID_) return std::nullopt;
    if ((flags & cgEventFlag(state_.primaryModifier)) != 0) return std::nullopt;
    const UUID session = *sessionID_;
    recordEndedSessionLocked(session);
    // Makes the commit happen once: a second event with the same flags finds no hold session.
    // shouldCommitOnFlagsChanged ends the session in the same way, since it calls this method.
    deactivateLocked();
    return WindowSwitcherSessionCommand{session, WindowSwitcherEventCommand::commitSelection()};
}

// Leaves searchEditsInFlight_ alone, because a clear command is itself an edit on its way.
void WindowSwitcherSessionGate::resetSearchFlagsLocked() {
    hasActiveFilter_ = false;
    isSearchFocused_ = false;
    latchedSearchModifierFlag_ = 0;
    nativeSearchFirstResponder_ = false;
    nativeSearchMarkedTextActive_ = false;
}

void WindowSwitcherSessionGate::recordEndedSessionLocked(const UUID& sessionID) {
    // The set and the deque hold the same ids. A repeated id keeps its first place in the order
    // and is not made newer.
    if (!endedSessionIDSet_.insert(sessionID).second) return;
    endedSessionIDOrder_.push_back(sessionID);
    // The 65th id pushes out the oldest, which bounds the memory used.
    while (endedSessionIDOrder_.size() > maxEndedSessionHistory) {
        endedSessionIDSet_.erase(endedSessionIDOrder_.front());
        endedSessionIDOrder_.pop_front();
    }
}

void WindowSwitcherSessionGate::forgetEndedSessionLocked(const UUID& sessionID) {
    if (endedSessionIDSet_.erase(sessionID) == 0) return;
    // An id left in the deque would appear twice once recorded again, and evicting the first copy
    // would erase it from the set too early.
    if (const auto it = std::ranges::find(endedSessionIDOrder_, sessionID); it != endedSessionIDOrder_.end()) endedSessionIDOrder_.erase(it);
}

} // namespace morvane
