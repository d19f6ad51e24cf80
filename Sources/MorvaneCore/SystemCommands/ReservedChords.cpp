#include "MorvaneCore/SystemCommands/ReservedChords.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <array>

namespace morvane::ReservedChords {
namespace {

constexpr std::uint16_t backspaceKeyCode = 51;
constexpr std::uint16_t tabKeyCode = 48;
// F1 to F12, in order.
constexpr std::array<std::uint16_t, 12> functionKeyCodes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

bool holds(const ShortcutAction& shortcut, KeyModifier modifier) {
    return std::ranges::find(shortcut.modifiers, modifier) != shortcut.modifiers.end();
}

// Alt+Tab and Alt+Shift+Tab, which every window manager takes for its window list.
bool isWindowManagerSwitch(const ShortcutAction& shortcut) {
    if (shortcut.keyCode != tabKeyCode || !holds(shortcut, KeyModifier::option)) return false;
    return std::ranges::all_of(shortcut.modifiers, [](KeyModifier m) { return m == KeyModifier::option || m == KeyModifier::shift; });
}

} // namespace

bool isReserved(const ShortcutAction& shortcut) {
    if (isWindowManagerSwitch(shortcut)) return true;
    if (!holds(shortcut, KeyModifier::command) || !holds(shortcut, KeyModifier::option)) return false;
    return shortcut.keyCode == backspaceKeyCode || std::ranges::find(functionKeyCodes, shortcut.keyCode) != functionKeyCodes.end();
}

std::optional<std::string> warning(const ShortcutAction& shortcut) {
    if (!isReserved(shortcut)) return std::nullopt;
    const std::string chord = shortcut.desktopText();
    if (isWindowManagerSwitch(shortcut)) return L10n::tr("action.shortcut.reserved.window_manager", chord);
    if (shortcut.keyCode == backspaceKeyCode) return L10n::tr("action.shortcut.reserved.zap", chord);
    return L10n::tr("action.shortcut.reserved.console", chord);
}

} // namespace morvane::ReservedChords
