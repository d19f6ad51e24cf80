#pragma once

#include "MorvaneCore/Actions/ActionDecodingError.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A key chord: modifiers in the order recorded (order matters, duplicates kept), the virtual key
// code of the main key and its label as recorded (display only).
struct ShortcutAction {
    std::vector<KeyModifier> modifiers;
    std::uint16_t keyCode = 0;
    std::string keyDisplay;

    // Modifier symbols in stored order followed by the upper-cased key label: "⌘⇧S". Files, keys
    // and records keep this form.
    std::string displayString() const;
    // The chord as the desktop shows it, for a person to read: "Ctrl+Shift+S" (the stored Command is
    // Ctrl, Option is Alt, Control is Super, as they are posted), in the order Ctrl, Alt, Super,
    // Shift; keys drawn as symbols get their names ("Backspace", "Tab", "Esc").
    std::string desktopText() const;

    // Same modifiers at every position, same key code, canonically equal labels.
    bool operator==(const ShortcutAction& other) const;

    static std::expected<ShortcutAction, ActionDecodingError> decode(const nlohmann::json& json);
    // Throws ActionDecodingError naming `path`; used by the readers of enclosing records.
    static ShortcutAction read(const nlohmann::json& json, std::string_view path);
};

void to_json(nlohmann::json& json, const ShortcutAction& shortcut);
void from_json(const nlohmann::json& json, ShortcutAction& shortcut);

} // namespace morvane

template <>
struct std::hash<morvane::ShortcutAction> {
    std::size_t operator()(const morvane::ShortcutAction& shortcut) const noexcept;
};
