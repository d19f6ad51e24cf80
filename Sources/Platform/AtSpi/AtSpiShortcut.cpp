#include "Platform/AtSpi/AtSpiShortcut.hpp"

#include "Platform/X11/X11KeyTable.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>

namespace morvane::platform::atspi {

namespace {

std::string lower(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Adds a modifier's bit; false when the name is no modifier.
bool addModifier(std::string_view name, bool& command, int& bits) {
    const std::string n = lower(name);
    if (n == "primary" || n == "control" || n == "ctrl" || n == "ctl") {
        command = true;
    } else if (n == "shift") {
        bits |= 1;
    } else if (n == "alt" || n == "mod1" || n == "option") {
        bits |= 2;
    } else if (n == "super" || n == "meta" || n == "mod4" || n == "hyper") {
        bits |= 4;
    } else {
        return false;
    }
    return true;
}

std::optional<MenuShortcut> build(std::string_view key, bool command, int bits) {
    if (key.empty()) return std::nullopt;
    const std::string name(key);
    xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    const auto code = x11::virtualKeyForKeysym(sym);
    if (!code) return std::nullopt;
    MenuShortcut shortcut;
    shortcut.virtualKey = *code;
    shortcut.modifiers = bits | (command ? 0 : 8);
    const std::uint32_t character = xkb_keysym_to_utf32(xkb_keysym_to_upper(sym));
    if (character > 0x20 && character != 0x7F) {
        char buffer[8] = {};
        if (const int length = xkb_keysym_to_utf8(xkb_keysym_to_upper(sym), buffer, sizeof buffer); length > 1)
            shortcut.character = std::string(buffer);
    }
    return shortcut;
}

} // namespace

std::optional<MenuShortcut> shortcutFromAccelerator(std::string_view accelerator) {
    bool command = false;
    int bits = 0;
    std::string_view rest = accelerator;
    while (!rest.empty() && rest.front() == '<') {
        const auto close = rest.find('>');
        if (close == std::string_view::npos) return std::nullopt;
        if (!addModifier(rest.substr(1, close - 1), command, bits)) return std::nullopt;
        rest.remove_prefix(close + 1);
    }
    return build(rest, command, bits);
}

std::optional<MenuShortcut> shortcutFromKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    bool command = false;
    int bits = 0;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (!addModifier(keys[i], command, bits)) return std::nullopt;
    }
    return build(keys.back(), command, bits);
}

std::string acceleratorOfKeyBinding(std::string_view binding) {
    // mnemonic ; path of mnemonics ; accelerator — the accelerator is what follows the second
    // separator (a key named "semicolon" is spelled out, so the split is safe).
    const auto first = binding.find(';');
    if (first == std::string_view::npos) return {};
    const auto second = binding.find(';', first + 1);
    if (second == std::string_view::npos) return {};
    return std::string(binding.substr(second + 1));
}

std::string withoutMnemonic(std::string_view label) {
    std::string result;
    result.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_') {
            if (i + 1 < label.size() && label[i + 1] == '_') {
                result += '_';
                ++i;
            }
            continue;
        }
        result += label[i];
    }
    return result;
}

} // namespace morvane::platform::atspi
