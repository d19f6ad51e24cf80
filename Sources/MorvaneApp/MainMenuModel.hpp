#pragma once

#include <string>
#include <vector>

namespace morvane::app {

// The application's main menu as data: titles already in the interface language, the action each
// item sends and its key equivalent. Built anew on every language change. Linux desktops have no
// global menu bar, so the tray menu and the windows take their items from it.
struct MainMenuItem {
    std::string titleKey;
    std::string title;
    // "relaunchFromMainMenu", "terminate", "undo", ...; empty for a separator.
    std::string action;
    std::string keyEquivalent;
    bool isSeparator() const { return action.empty(); }
    bool operator==(const MainMenuItem&) const = default;
};

struct MainMenu {
    std::string titleKey;
    std::string title;
    std::vector<MainMenuItem> items;
    bool operator==(const MainMenu&) const = default;
};

std::vector<MainMenu> buildMainMenuModel();

} // namespace morvane::app
