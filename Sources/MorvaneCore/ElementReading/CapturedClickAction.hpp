#pragma once

#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"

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

    bool operator==(const CapturedClickAction&) const = default;

    // The same element as an observed click.
    PassiveClickAction asPassiveClick() const {
        return {bundleIdentifier, appName,        title,         role,        shortcut,
                windowAction,     identifier,     isInteractive, shortcutSource, actionScope,
                equivalentMenuShortcut, menuPath};
    }
};

} // namespace morvane
