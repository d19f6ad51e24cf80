#include "Platform/AtSpi/AtSpiRoles.hpp"

namespace morvane::platform::atspi {

RoleNames roleNames(std::uint32_t role, std::uint32_t parentRole) {
    switch (role) {
    case Role::frame:
    case Role::window: return {"AXWindow", "AXStandardWindow"};
    case Role::dialog:
    case Role::fileChooser:
    case Role::alert: return {"AXWindow", "AXDialog"};
    case Role::pushButton: return {"AXButton", ""};
    case Role::toggleButton:
    case Role::checkBox: return {"AXCheckBox", role == Role::toggleButton ? "AXToggle" : ""};
    case Role::radioButton: return {"AXRadioButton", ""};
    case Role::menuBar: return {"AXMenuBar", ""};
    case Role::menu: return {parentRole == Role::menuBar ? "AXMenuBarItem" : "AXMenuItem", ""};
    case Role::popupMenu: return {"AXMenu", ""};
    case Role::menuItem:
    case Role::checkMenuItem:
    case Role::radioMenuItem:
    case Role::tearoffMenuItem: return {"AXMenuItem", ""};
    case Role::comboBox: return {"AXPopUpButton", ""};
    case Role::text:
    case Role::entry: return {"AXTextField", ""};
    case Role::passwordText: return {"AXTextField", "AXSecureTextField"};
    case Role::label: return {"AXStaticText", ""};
    case Role::image: return {"AXImage", ""};
    case Role::list:
    case Role::listBox: return {"AXList", ""};
    case Role::listItem: return {"AXCell", ""};
    case Role::table: return {"AXTable", ""};
    case Role::tableCell: return {"AXCell", ""};
    case Role::tree:
    case Role::treeTable: return {"AXOutline", ""};
    case Role::treeItem: return {"AXRow", "AXOutlineRow"};
    case Role::scrollPane: return {"AXScrollArea", ""};
    case Role::scrollBar: return {"AXScrollBar", ""};
    case Role::slider: return {"AXSlider", ""};
    case Role::spinButton: return {"AXIncrementor", ""};
    case Role::progressBar: return {"AXProgressIndicator", ""};
    case Role::pageTab: return {"AXRadioButton", "AXTabButton"};
    case Role::pageTabList: return {"AXTabGroup", ""};
    case Role::toolBar: return {"AXToolbar", ""};
    case Role::toolTip: return {"AXHelpTag", ""};
    case Role::splitPane: return {"AXSplitGroup", ""};
    case Role::separator: return {isMenuItem(parentRole) || parentRole == Role::popupMenu ? "AXMenuItem" : "AXSplitter", ""};
    case Role::link: return {"AXLink", ""};
    case Role::heading: return {"AXHeading", ""};
    case Role::documentWeb:
    case Role::documentFrame: return {"AXWebArea", ""};
    case Role::filler:
    case Role::panel:
    case Role::grouping: return {"AXGroup", ""};
    default: return {"AXUnknown", ""};
    }
}

bool isTopLevel(std::uint32_t role) {
    return role == Role::frame || role == Role::window || role == Role::dialog || role == Role::fileChooser ||
           role == Role::alert;
}

bool isMenuItem(std::uint32_t role) {
    return role == Role::menuItem || role == Role::checkMenuItem || role == Role::radioMenuItem ||
           role == Role::tearoffMenuItem || role == Role::menu;
}

bool isText(std::uint32_t role) { return role == Role::text || role == Role::entry || role == Role::passwordText; }

} // namespace morvane::platform::atspi
