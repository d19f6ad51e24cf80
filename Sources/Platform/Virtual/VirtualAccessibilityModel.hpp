#pragma once

#include "Platform/AccessibilityError.hpp"
#include "Platform/AccessibilityValue.hpp"
#include "Platform/Geometry.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvane::platform {

// How an application (or one element) answers accessibility messages.
struct AccessibilityBehavior {
    // Seconds of (virtual) time each message takes to answer.
    double latency = 0;
    // Never answers: every message waits for its messaging time-out and fails with cannotComplete.
    bool hung = false;
    // Every message fails with this code.
    std::optional<AccessibilityError> error;
    // Only multi-attribute reads fail with this code (callers then read one by one).
    std::optional<AccessibilityError> batchError;
    bool operator==(const AccessibilityBehavior&) const = default;
};

// One element of an application's tree, as a test or a scenario describes it. Attributes that the
// desktop model owns (window frames, titles, focus) are computed and need not be given; an
// attribute given as an error value answers that error when read.
struct AccessibilityNodeSpec {
    std::string role;
    std::map<std::string, AccessibilityValue> attributes;
    std::set<std::string> settable;
    std::vector<std::string> actions;
    // Inside a window: relative to the window's top-left corner, so the element moves with it.
    // Elsewhere: window-server coordinates.
    std::optional<Rect> frame;
    std::optional<AccessibilityBehavior> behavior;
    std::vector<AccessibilityNodeSpec> children;

    bool operator==(const AccessibilityNodeSpec&) const = default;

    // A menu of the menu bar: its bar item titled `title`, holding one untitled menu of `items`.
    static AccessibilityNodeSpec menuBarMenu(std::string title, std::vector<AccessibilityNodeSpec> items);
    // A menu item. `modifiers` uses the menu-item modifier bits (1 shift, 2 option, 4 control,
    // 8 no command).
    static AccessibilityNodeSpec menuItem(std::string title, std::optional<std::string> commandCharacter = {},
                                          int modifiers = 0, bool enabled = true);
    // A menu item that opens a submenu of `items`.
    static AccessibilityNodeSpec submenu(std::string title, std::vector<AccessibilityNodeSpec> items);
};

enum class TitleBarButton { close, minimize, zoom, fullScreen };

// How a window presents itself to accessibility.
struct WindowAccessibility {
    std::string role = "AXWindow";
    std::string subrole = "AXStandardWindow";
    std::vector<TitleBarButton> buttons{TitleBarButton::close, TitleBarButton::minimize, TitleBarButton::zoom,
                                        TitleBarButton::fullScreen};
    std::set<TitleBarButton> disabledButtons;
    std::optional<std::string> document;
    std::optional<Size> minimumSize;
    // Offers the cancel action, which dismisses the window (dialogs, sheets, panels).
    bool cancels = false;
    std::optional<AccessibilityBehavior> behavior;
    bool operator==(const WindowAccessibility&) const = default;
};

// An action an application received through accessibility.
struct PerformedAccessibilityAction {
    AccessibilityElement element;
    std::string action;
    std::string role;
    std::string title;
    bool operator==(const PerformedAccessibilityAction&) const = default;
};

} // namespace morvane::platform
