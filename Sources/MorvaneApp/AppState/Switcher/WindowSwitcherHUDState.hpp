#pragma once

#include <string>
#include <variant>

namespace morvane::app {

// What the switcher panel's body shows: the list with a confirmation, a failure, nothing to list,
// the list alone, or the scan still running.
struct WindowSwitcherHUDState {
    enum class Kind { success, error, empty, normal, loading };
    Kind kind = Kind::normal;
    // success: the message; error and empty: the title and detail.
    std::string message;
    std::string title;
    std::string detail;
    // error: offer the button that opens the accessibility settings.
    bool showAccessibilityShortcut = false;

    static WindowSwitcherHUDState success(std::string message) { return {.kind = Kind::success, .message = std::move(message)}; }
    static WindowSwitcherHUDState error(std::string title, std::string detail, bool showAccessibilityShortcut) {
        return {.kind = Kind::error, .title = std::move(title), .detail = std::move(detail), .showAccessibilityShortcut = showAccessibilityShortcut};
    }
    static WindowSwitcherHUDState empty(std::string title, std::string detail) {
        return {.kind = Kind::empty, .title = std::move(title), .detail = std::move(detail)};
    }
    static WindowSwitcherHUDState normal() { return {}; }
    static WindowSwitcherHUDState loading() { return {.kind = Kind::loading}; }
    bool is(Kind k) const { return kind == k; }
    bool operator==(const WindowSwitcherHUDState&) const = default;
};

} // namespace morvane::app
