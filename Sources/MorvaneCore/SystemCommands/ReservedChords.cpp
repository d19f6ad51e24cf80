#include "MorvaneCore/SystemCommands/ReservedChords.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <algorithm>
#include <array>

namespace morvane::ReservedChords {
namespace {

constexpr std::uint16_t backspaceKeyCode = 51;
// F1 to F12, in order.
constexpr std::array<std::uint16_t, 12> functionKeyCodes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

bool holds(const ShortcutAction& shortcut, KeyModifier modifier) {
    return std::ranges::find(shortcut.modifiers, modifier) != shortcut.modifiers.end();
}

} // namespace

bool isReserved(const ShortcutAction& shortcut) {
    if (!holds(shortcut, KeyModifier::command) || !holds(shortcut, KeyModifier::option)) return false;
    return shortcut.keyCode == backspaceKeyCode || std::ranges::find(functionKeyCodes, shortcut.keyCode) != functionKeyCodes.end();
}

std::optional<std::string> warning(const ShortcutAction& shortcut) {
    if (!isReserved(shortcut)) return std::nullopt;
    const std::string chord = shortcut.desktopText();
    if (shortcut.keyCode == backspaceKeyCode) return L10n::tr("action.shortcut.reserved.zap", chord);
    return L10n::tr("action.shortcut.reserved.console", chord);
}

} // namespace morvane::ReservedChords
