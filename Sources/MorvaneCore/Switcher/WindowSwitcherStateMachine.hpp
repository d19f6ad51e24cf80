#pragma once

#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherEvents.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// The selection of one switcher session: its kind, scope, rows, selected row, steps asked for
// before the rows arrived and a two-press quit confirmation. A value; the controller owns it on
// the main thread. The key maps are pure and may run on any thread.
struct WindowSwitcherStateMachine {
    struct SessionState {
        enum class Kind { holdModifier, inactive, interactiveSticky };
        Kind kind = Kind::inactive;
        // Meaningful for holdModifier only.
        WindowSwitcherPrimaryModifier primaryModifier = WindowSwitcherPrimaryModifier::option;

        static SessionState holdModifier(WindowSwitcherPrimaryModifier modifier) { return {Kind::holdModifier, modifier}; }
        static SessionState inactive() { return {}; }
        static SessionState interactiveSticky() { return {Kind::interactiveSticky}; }
        bool operator==(const SessionState& other) const {
            return kind == other.kind && (kind != Kind::holdModifier || primaryModifier == other.primaryModifier);
        }
    };

    struct TriggerMatch {
        WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
        bool reverse = false;
        bool operator==(const TriggerMatch&) const = default;
    };

    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    static constexpr std::uint64_t relevantModifierMask = 0x1e0000;

    SessionState sessionState;
    WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
    std::int64_t itemsCount = 0;
    std::int64_t selectedIndex = -1;
    std::optional<std::uint32_t> pendingQuitConfirmationWindowID;
    std::optional<std::int32_t> pendingQuitTargetPID;
    std::int64_t pendingStepDelta = 0;

    bool isActive() const { return sessionState.kind != SessionState::Kind::inactive; }

    void beginKeyboardSession(WindowSwitcherPrimaryModifier primaryModifier, WindowSwitcherScope scope, std::int64_t itemsCount,
                              std::int64_t initialSelectionIndex);
    void beginInteractiveSession(WindowSwitcherScope scope, std::int64_t itemsCount, std::int64_t initialSelectionIndex);
    void updateItems(std::int64_t count, std::optional<std::int64_t> preferredSelectionIndex);
    void selectIndex(std::int64_t index);
    void step(bool forward);
    void stepVertical(std::int64_t deltaRows, std::int64_t gridColumns);
    // True when this request confirms an armed one.
    bool handleQuitRequest(std::int32_t forPID, std::uint32_t representativeWindowID);
    bool handleQuitRequest(std::uint32_t forTargetID);
    void clearQuitConfirmation();
    void clearPendingSteps() { pendingStepDelta = 0; }
    void makeInteractiveSticky();
    void endSession() { *this = WindowSwitcherStateMachine{}; }

    // The keys that open a keyboard session (asked only while none is open).
    static std::optional<TriggerMatch> matchTriggerKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                           const WindowSwitcherConfig& config);
    // The command of a key pressed during a session; none for keys the session does not use.
    static std::optional<WindowSwitcherEventCommand> mapActiveKeyDown(std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat,
                                                                      SessionState sessionState, const WindowSwitcherConfig& config,
                                                                      bool hasActiveSearchOrFilter);

    bool operator==(const WindowSwitcherStateMachine&) const = default;
};

} // namespace morvane
