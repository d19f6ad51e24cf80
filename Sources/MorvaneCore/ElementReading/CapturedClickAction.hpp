#pragma once

#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "Platform/Identifiers.hpp"

namespace morvane {

// An interface element of another application, captured to teach a rule by clicking it. The
// same facts as an observed click.
struct CapturedClickAction {
    std::string title;
    std::string role;
    std::string bundleIdentifier;
    std::string appName;
    std::optional<ShortcutAction> shortcut;
    std::optional<WindowActionType> windowAction;
    std::optional<std::string> identifier;
    bool isInteractive = false;
    ClickShortcutSource shortcutSource = ClickShortcutSource::none;
    std::optional<CloseTargetScope> actionScope;
    std::optional<ShortcutAction> equivalentMenuShortcut;
    std::vector<std::string> menuPath;
    // The element is a menu's title (a menu bar item, or an item that opens a submenu): a click
    // there opens the menu and runs no command.
    bool opensMenu = false;
    // Found again, the element offers nothing a press could run: a rule cannot do what the click
    // did by pressing it (checked for a menu's title as it is captured).
    bool pressRefused = false;
    // The desktop keeps the elements inside other applications' windows unreadable (its
    // accessibility is switched off): a rule could never find this element again to press it.
    bool pressUnreadable = false;
    // The process that owns the window the click went to; empty when it was not known.
    std::optional<platform::ProcessID> processID;

    bool operator==(const CapturedClickAction&) const = default;

    // What was read is the window the click went to, not a control inside it.
    bool isWindowItself() const { return role == "AXWindow"; }

    // Another name of `identifier`, the element's accessibility identifier.
    const std::optional<std::string>& axIdentifier() const { return identifier; }
    void setAxIdentifier(std::optional<std::string> value) { identifier = std::move(value); }

    // The name proposed for a rule bound to this click: its title, else its window command, else
    // its shortcut, else the application's name.
    std::string defaultName() const;
    // What a rule bound to this click runs: its shortcut, else its window command, else the window
    // command its title names, else a press of the element (a control, one that could be found
    // again and would not be refused), else
    // the window command the accepted rule name names, else nothing.
    ActionModel resolvedAction(std::string_view ruleName) const;

    // The same element as an observed click.
    PassiveClickAction asPassiveClick() const {
        return {bundleIdentifier, appName,        title,         role,        shortcut,
                windowAction,     identifier,     isInteractive, shortcutSource, actionScope,
                equivalentMenuShortcut, menuPath, opensMenu};
    }
};

} // namespace morvane
