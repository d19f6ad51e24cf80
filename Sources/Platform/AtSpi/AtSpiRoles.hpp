#pragma once

#include <cstdint>
#include <string>

namespace morvane::platform::atspi {

// The accessibility bus's role numbers this backend tells apart.
namespace Role {
inline constexpr std::uint32_t alert = 2, checkBox = 7, checkMenuItem = 8, comboBox = 11, dialog = 16,
                               fileChooser = 19, filler = 20, frame = 23, image = 27, label = 29, list = 31,
                               listItem = 32, menu = 33, menuBar = 34, menuItem = 35, pageTab = 37, pageTabList = 38,
                               panel = 39, passwordText = 40, popupMenu = 41, progressBar = 42, pushButton = 43,
                               radioButton = 44, radioMenuItem = 45, scrollBar = 48, scrollPane = 49, separator = 50,
                               slider = 51, spinButton = 52, splitPane = 53, table = 55, tableCell = 56,
                               tearoffMenuItem = 59, text = 61, toggleButton = 62, toolBar = 63, toolTip = 64,
                               tree = 65, treeTable = 66, window = 69, entry = 79, documentFrame = 82, heading = 83,
                               link = 88, treeItem = 91, documentWeb = 95, listBox = 98, grouping = 99;
}

// The state bits (their numbers in the 64-bit state set).
namespace State {
inline constexpr unsigned active = 1, checked = 4, editable = 7, enabled = 8, expanded = 10, focusable = 11,
                          focused = 12, modal = 16, pressed = 20, selected = 23, sensitive = 24, showing = 25,
                          visible = 30, checkable = 41;
}

struct RoleNames {
    std::string role;
    std::string subrole;
};

// The platform's role (and subrole) of an element of the role `role` whose parent has the role
// `parentRole`: a menu inside the menu bar is a bar item, elsewhere an item opening a submenu; a
// separator inside a menu is an untitled menu item.
RoleNames roleNames(std::uint32_t role, std::uint32_t parentRole);
// Windows of their own: an application's direct children.
bool isTopLevel(std::uint32_t role);
bool isMenuItem(std::uint32_t role);
bool isText(std::uint32_t role);

} // namespace morvane::platform::atspi
