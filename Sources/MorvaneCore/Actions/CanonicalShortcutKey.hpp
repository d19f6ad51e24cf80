#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace morvane {

// The comparable form of a shortcut: its key code and a bit mask of its modifiers (command 1,
// shift 2, option 4, control 8, fn 16). Equal chords compare equal whatever the order of the
// modifiers and the key label.
struct CanonicalShortcutKey {
    std::uint16_t keyCode = 0;
    std::uint32_t modifierMask = 0;

    CanonicalShortcutKey() = default;
    CanonicalShortcutKey(std::uint16_t keyCode, std::uint32_t modifierMask) : keyCode(keyCode), modifierMask(modifierMask) {}
    explicit CanonicalShortcutKey(const ShortcutAction& shortcut);
    static CanonicalShortcutKey make(std::uint16_t keyCode, const std::vector<KeyModifier>& modifiers) {
        return CanonicalShortcutKey(ShortcutAction{modifiers, keyCode, {}});
    }

    // The chord back as a shortcut (modifiers in command, shift, option, control, fn order), the
    // key named as the layout in effect shows it; nothing for a key code neither the layout nor
    // the key table can name.
    std::optional<ShortcutAction> shortcutAction() const;

    bool operator==(const CanonicalShortcutKey&) const = default;
};

} // namespace morvane

template <>
struct std::hash<morvane::CanonicalShortcutKey> {
    std::size_t operator()(const morvane::CanonicalShortcutKey& key) const noexcept {
        return (static_cast<std::size_t>(key.modifierMask) << 16) ^ key.keyCode;
    }
};
