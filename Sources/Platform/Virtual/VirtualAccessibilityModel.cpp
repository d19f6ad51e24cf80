/*
 * Builds ready-made specs for menus, so that a test or scenario need not spell out the nesting of
 * items and menus. Both a bar item and a submenu item hold a single AXMenu child, and the entries
 * lie inside that child. The results are plain values, which become elements only once they are
 * added to a tree.
 */
#include "Platform/Virtual/VirtualAccessibilityModel.hpp"

namespace morvane::platform {

AccessibilityNodeSpec AccessibilityNodeSpec::menuBarMenu(std::string title, std::vector<AccessibilityNodeSpec> items) {
    AccessibilityNodeSpec menu{.role = "AXMenu", .children = std::move(items)};
    menu.attributes["AXTitle"] = AccessibilityValue::string("");
    AccessibilityNodeSpec barItem{.role = "AXMenuBarItem", .actions = {"AXPress", "AXCancel"}};
    barItem.attributes["AXTitle"] = AccessibilityValue::string(std::move(title));
    barItem.attributes["AXEnabled"] = AccessibilityValue::boolean(true);
    // The entries end up two levels below the bar item: a File menu with Open and Close is one
    // AXMenuBarItem, holding one AXMenu, holding two items.
    barItem.children.push_back(std::move(menu));
    return barItem;
}

AccessibilityNodeSpec AccessibilityNodeSpec::menuItem(std::string title, std::optional<std::string> commandCharacter,
                                                      int modifiers, bool enabled) {
    AccessibilityNodeSpec item{.role = "AXMenuItem", .actions = {"AXPress", "AXCancel"}};
    item.attributes["AXTitle"] = AccessibilityValue::string(std::move(title));
    item.attributes["AXEnabled"] = AccessibilityValue::boolean(enabled);
    // Stored even without a shortcut. The command key is implied unless bit 8 is set, so "S" with
    // 0 means command-S and with 1 means shift-command-S.
    item.attributes["AXMenuItemCmdModifiers"] = AccessibilityValue::number(modifiers);
    // An item without a shortcut answers "no value" for its shortcut attributes, as menus do.
    item.attributes["AXMenuItemCmdChar"] = commandCharacter ? AccessibilityValue::string(std::move(*commandCharacter))
                                                            : AccessibilityValue::error(AccessibilityError::noValue);
    item.attributes["AXMenuItemCmdVirtualKey"] = AccessibilityValue::error(AccessibilityError::noValue);
    item.attributes["AXMenuItemCmdGlyph"] = AccessibilityValue::error(AccessibilityError::noValue);
    return item;
}

AccessibilityNodeSpec AccessibilityNodeSpec::submenu(std::string title, std::vector<AccessibilityNodeSpec> items) {
    // Relies on the default arguments: the item that opens a submenu has no shortcut and is
    // enabled.
    AccessibilityNodeSpec item = menuItem(std::move(title));
    AccessibilityNodeSpec menu{.role = "AXMenu", .children = std::move(items)};
    menu.attributes["AXTitle"] = AccessibilityValue::string("");
    item.children.push_back(std::move(menu));
    return item;
}

} // namespace morvane::platform
