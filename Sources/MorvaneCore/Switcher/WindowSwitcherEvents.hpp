#pragma once

#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// What a key, a wheel step or a click does inside an open switcher session. Only the payload of
// the case is ever set, so the defaulted comparison compares the case and its payload.
struct WindowSwitcherEventCommand {
    enum class Kind {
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

    Kind kind = Kind::stepForward;
    // stepForward, stepBackward: a scope that differs from the session's asks to list that scope.
    std::optional<WindowSwitcherScope> scope;
    // stepVertical: grid rows, negative up.
    std::int64_t deltaRows = 0;
    // inlineAction.
    WindowSwitcherInlineAction action = WindowSwitcherInlineAction::closeWindow;
    // quickSelectIndex: 0 to 8.
    std::int64_t index = 0;
    // appendSearchText: the empty text only opens the search.
    std::string text;

    static WindowSwitcherEventCommand stepForward(std::optional<WindowSwitcherScope> scope = std::nullopt) {
        return {.kind = Kind::stepForward, .scope = scope};
    }
    static WindowSwitcherEventCommand stepBackward(std::optional<WindowSwitcherScope> scope = std::nullopt) {
        return {.kind = Kind::stepBackward, .scope = scope};
    }
    static WindowSwitcherEventCommand stepVertical(std::int64_t deltaRows) { return {.kind = Kind::stepVertical, .deltaRows = deltaRows}; }
    static WindowSwitcherEventCommand inlineAction(WindowSwitcherInlineAction action) {
        return {.kind = Kind::inlineAction, .action = action};
    }
    static WindowSwitcherEventCommand quickSelectIndex(std::int64_t index) { return {.kind = Kind::quickSelectIndex, .index = index}; }
    static WindowSwitcherEventCommand appendSearchText(std::string text) {
        return {.kind = Kind::appendSearchText, .text = std::move(text)};
    }
    static WindowSwitcherEventCommand requestQuitOrConfirm() { return {.kind = Kind::requestQuitOrConfirm}; }
    static WindowSwitcherEventCommand deleteSearchBackward() { return {.kind = Kind::deleteSearchBackward}; }
    static WindowSwitcherEventCommand clearSearchAndFilter() { return {.kind = Kind::clearSearchAndFilter}; }
    static WindowSwitcherEventCommand commitSelection() { return {.kind = Kind::commitSelection}; }
    static WindowSwitcherEventCommand cancelSession() { return {.kind = Kind::cancelSession}; }

    bool operator==(const WindowSwitcherEventCommand&) const = default;
};

// A command carried from the event tap to the controller, stamped with its session.
struct WindowSwitcherSessionCommand {
    UUID sessionID;
    WindowSwitcherEventCommand command;
    bool operator==(const WindowSwitcherSessionCommand&) const = default;
};

} // namespace morvane
