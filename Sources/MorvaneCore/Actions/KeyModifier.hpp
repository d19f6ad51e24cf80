#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// A modifier key of a shortcut. Raw strings: "cmd", "shift", "option", "ctrl", "fn".
enum class KeyModifier { command, shift, option, control, fn };

std::string_view toString(KeyModifier modifier);
// Exact raw string only.
std::optional<KeyModifier> keyModifierFromString(std::string_view raw);
const std::array<KeyModifier, 5>& allKeyModifiers();
// Each modifier of the list once, in declaration order (command, shift, option, control, fn).
std::vector<KeyModifier> canonicalModifierOrder(const std::vector<KeyModifier>& modifiers);
// ⌘ ⇧ ⌥ ⌃, and the letters "fn".
std::string_view symbol(KeyModifier modifier);

void to_json(nlohmann::json& json, KeyModifier modifier);
void from_json(const nlohmann::json& json, KeyModifier& modifier);

} // namespace morvane

template <>
struct std::hash<morvane::KeyModifier> {
    std::size_t operator()(morvane::KeyModifier modifier) const noexcept {
        return std::hash<std::string_view>{}(morvane::toString(modifier));
    }
};
