#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// A click on another application's interface element, observed in passing.
struct PassiveClickAction {
    std::string bundleIdentifier;
    std::string appName;
    std::string title;
    std::string role;
    // The shortcut that does what the click did, when one is known.
    std::optional<ShortcutAction> shortcut;
    // The window command the element performs (a window's close button).
    std::optional<WindowActionType> windowAction;
    std::optional<std::string> identifier; // accessibility identifier
    bool isInteractive = false;
    ClickShortcutSource shortcutSource = ClickShortcutSource::none;
    // What a close-like click closes.
    std::optional<CloseTargetScope> actionScope;
    // The shortcut of the menu command with the element's title.
    std::optional<ShortcutAction> equivalentMenuShortcut;
    std::vector<std::string> menuPath; // outermost first, for menu items
    // A menu's title was clicked (a menu bar item, an item that opens a submenu): no command ran.
    bool opensMenu = false;

    bool operator==(const PassiveClickAction&) const = default;

    const std::optional<std::string>& axIdentifier() const { return identifier; }
    void setAxIdentifier(std::optional<std::string> value) { identifier = std::move(value); }

    // The element as a press action would find it again: the five fields, unchanged.
    UIElementAction elementAction() const { return {bundleIdentifier, appName, title, role, identifier}; }

    // A stable key of the clicked element: its shortcut, window command or element parts.
    std::string identity() const;
    // The action that stands for the click: its shortcut, else its window command, else a press
    // of the element when it has a title and an application.
    std::optional<ActionModel> impliedAction() const;
};

} // namespace morvane
