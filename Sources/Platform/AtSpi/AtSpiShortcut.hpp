#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform::atspi {

// A menu item's shortcut in the platform's form: the menu-item modifier bits (1 Shift, 2 Option,
// 4 Control, 8 no Command), the virtual key code of the key and, for a key that types a
// character, that character (letters in upper case). On Linux the toolkits' Control is the
// Command key, Alt is Option and Super is Control, the same places the rest of the backend gives
// them.
struct MenuShortcut {
    std::optional<std::string> character;
    int modifiers = 0;
    std::optional<int> virtualKey;
    bool operator==(const MenuShortcut&) const = default;
};

// A toolkit accelerator: "<Primary><Shift>s", "<Control>q", "F5", "<Alt>Return". Nothing for an
// empty or unreadable text, or a key with no virtual key code.
std::optional<MenuShortcut> shortcutFromAccelerator(std::string_view accelerator);
// An exported menu's shortcut: modifier names then the key ("Control", "Shift", "s").
std::optional<MenuShortcut> shortcutFromKeys(const std::vector<std::string>& keys);
// The accelerator part of an action's key binding ("n;<Alt>f:n;<Primary>n" -> "<Primary>n").
std::string acceleratorOfKeyBinding(std::string_view binding);
// A label without its mnemonic marks ("Save _As…" -> "Save As…", "__" -> "_").
std::string withoutMnemonic(std::string_view label);

} // namespace morvane::platform::atspi
