/*
 * Turns a shortcut's modifier list into a bit mask and back through one shared bit table, so a
 * round trip loses the order and repeats of modifiers and takes its label anew.
 */
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"

#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"

namespace morvane {
namespace {

std::uint32_t maskBit(KeyModifier modifier) {
    switch (modifier) {
    case KeyModifier::command: return 1;
    case KeyModifier::shift: return 2;
    case KeyModifier::option: return 4;
    case KeyModifier::control: return 8;
    case KeyModifier::fn: return 16;
    }
    return 0;
}

} // namespace

CanonicalShortcutKey::CanonicalShortcutKey(const ShortcutAction& shortcut) : keyCode(shortcut.keyCode) {
    // Combining with OR makes repeats harmless: command, shift, command gives 1 | 2 | 1 = 3, where
    // adding would give 4, the bit of option.
    for (KeyModifier modifier : shortcut.modifiers) modifierMask |= maskBit(modifier);
}

std::optional<ShortcutAction> CanonicalShortcutKey::shortcutAction() const {
    std::vector<KeyModifier> modifiers;
    for (KeyModifier modifier : {KeyModifier::command, KeyModifier::shift, KeyModifier::option, KeyModifier::control, KeyModifier::fn}) {
        // Mask 10 yields shift and control (2 + 8); bits above 16 match no modifier and are
        // dropped.
        if (modifierMask & maskBit(modifier)) modifiers.push_back(modifier);
    }
    // The key as the layout in effect names it (the key table's name for the named keys).
    auto display = KeyboardLayoutMapper::displayStringForKeyCode(keyCode);
    if (!display) return std::nullopt;
    return ShortcutAction{std::move(modifiers), keyCode, std::move(*display)};
}

} // namespace morvane
