#pragma once

// Helpers shared by the files of the virtual accessibility; not part of any interface.

#include "Platform/AccessibilityValue.hpp"
#include "Platform/Virtual/VirtualAccessibilityModel.hpp"
#include "Platform/Virtual/VirtualModel.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::virtual_accessibility {

inline const std::set<std::string, std::less<>>& supportedNotifications() {
    static const std::set<std::string, std::less<>> names{
        "AXWindowCreated",         "AXUIElementDestroyed",     "AXFocusedWindowChanged", "AXMainWindowChanged",
        "AXFocusedUIElementChanged", "AXTitleChanged",         "AXMoved",                "AXResized",
        "AXWindowMoved",           "AXWindowResized",          "AXWindowMiniaturized",   "AXWindowDeminiaturized",
        "AXApplicationActivated",  "AXApplicationDeactivated", "AXApplicationHidden",    "AXApplicationShown",
        "AXValueChanged",          "AXSelectedTextChanged",    "AXCreated",              "AXMenuOpened",
        "AXMenuClosed",
    };
    return names;
}

inline std::string_view buttonName(TitleBarButton button) {
    switch (button) {
    case TitleBarButton::close: return "AXCloseButton";
    case TitleBarButton::minimize: return "AXMinimizeButton";
    case TitleBarButton::zoom: return "AXZoomButton";
    case TitleBarButton::fullScreen: return "AXFullScreenButton";
    }
    return "AXCloseButton";
}

// Title-bar buttons relative to the window's top-left corner. The full-screen button shares the
// zoom button's place (it is the same control, held down) and comes after it, so a hit test finds
// the zoom button.
inline Rect buttonFrame(TitleBarButton button) {
    switch (button) {
    case TitleBarButton::close: return {{8, 4}, {14, 14}};
    case TitleBarButton::minimize: return {{28, 4}, {14, 14}};
    case TitleBarButton::zoom:
    case TitleBarButton::fullScreen: return {{48, 4}, {14, 14}};
    }
    return {};
}

inline Rect offset(const Rect& relative, const Rect& window) {
    return {{window.origin.x + relative.origin.x, window.origin.y + relative.origin.y}, relative.size};
}

inline AccessibilityValue noValue() { return AccessibilityValue::error(AccessibilityError::noValue); }

inline bool isOnActiveSpace(const VirtualWindow& window, SpaceID active) {
    return window.spaces.empty() || std::ranges::find(window.spaces, active) != window.spaces.end();
}

// The display a frame belongs to: the one holding its centre, else the first.
inline std::optional<VirtualDisplay> displayFor(const std::vector<VirtualDisplay>& displays, const Rect& frame) {
    const Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    for (const auto& display : displays)
        if (display.bounds.contains(centre)) return display;
    if (displays.empty()) return std::nullopt;
    return displays.front();
}

} // namespace morvane::platform::virtual_accessibility
