#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"

namespace morvane {

// What a key or a click does inside an open switcher session.
enum class WindowSwitcherEventCommand {
    stepForward,
    stepBackward,
    stepVertical,
    inlineAction,
    quickSelectIndex,
    appendSearchText,
    requestQuitOrConfirm,
    deleteSearchBackward,
    clearSearchAndFilter,
    commitSelection,
    cancelSession,
};

struct WindowSwitcherSessionCommand {
    UUID sessionID;
    WindowSwitcherEventCommand command = WindowSwitcherEventCommand::stepForward;
    bool operator==(const WindowSwitcherSessionCommand&) const = default;
};

// One scroll step while the switcher is open.
struct WindowSwitcherScrollEvent {
    double deltaY = 0;
    double deltaX = 0;
    bool isContinuous = false;
    std::int64_t scrollPhase = 0;
    double timestamp = 0;
    bool operator==(const WindowSwitcherScrollEvent&) const = default;
};

} // namespace morvane
