#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// How an application closes tabs and windows, and the shortcuts that do it.
struct AppCloseCapability {
    AppCloseKind kind = AppCloseKind::standardWindow;
    std::optional<ShortcutAction> closeTabShortcut;
    std::optional<ShortcutAction> closeWindowShortcut;
    // A plain application that closes like a browser only because its menus close tabs and
    // windows apart (a tabbed text editor): its tabs are not web pages, nor its windows a browser's.
    bool tabsFromMenus = false;

    bool operator==(const AppCloseCapability&) const = default;

    // The capability of an application by its identifier alone: editors and browsers close a tab
    // with ⌘W and the window with ⇧⌘W; every other application (and no application) has no tab
    // shortcut and closes the window with ⌘W.
    static AppCloseCapability resolve(std::optional<std::string_view> bundleId);
    // The same, with the shortcuts of the application's own close-tab and close-window menu
    // commands where the menus have them; a plain application whose menus close tabs and windows
    // with different keys closes like a browser (or an editor, by its menu words).
    static AppCloseCapability derive(std::optional<std::string_view> bundleId, const std::vector<AppMenuCommand>& commands);
    // The close-window and close-tab commands of a command list by their exact titles ("Close
    // Window", "Close Project", "关闭标签页"...), never "Close All" or "Reopen"; the first enabled
    // one wins, else the first. Window-worded titles are preferred for the window.
    static std::optional<AppMenuCommand> findCloseWindowCommand(const std::vector<AppMenuCommand>& commands);
    static std::optional<AppMenuCommand> findCloseTabCommand(const std::vector<AppMenuCommand>& commands);

    // The localized title of a close command of `scope` in this kind of application.
    std::string displayTitle(CloseTargetScope scope) const;
    // Its one-line explanation ("Current tab only").
    std::string displaySubtitle(CloseTargetScope scope) const;
};

} // namespace morvane
