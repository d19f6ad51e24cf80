#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include "MorvaneCore/Actions/ActionHasher.hpp"
#include "MorvaneCore/Actions/ActionJSONReader.hpp"
#include "MorvaneCore/Actions/CanonicalText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <utility>

namespace morvane {

std::string ShortcutAction::displayString() const {
    std::string out;
    for (KeyModifier modifier : modifiers) out += symbol(modifier);
    return out + UnicodeText::uppercased(keyDisplay);
}

std::string ShortcutAction::desktopText() const {
    const auto has = [&](KeyModifier m) { return std::find(modifiers.begin(), modifiers.end(), m) != modifiers.end(); };
    std::string out;
    for (const auto& [modifier, name] : {std::pair{KeyModifier::command, "Ctrl+"}, std::pair{KeyModifier::option, "Alt+"},
                                         std::pair{KeyModifier::control, "Super+"}, std::pair{KeyModifier::shift, "Shift+"},
                                         std::pair{KeyModifier::fn, "Fn+"}}) {
        if (has(modifier)) out += name;
    }
    static constexpr std::pair<std::string_view, std::string_view> named[]{
        {"⌫", "Backspace"}, {"⌦", "Delete"}, {"↩", "Return"}, {"⇥", "Tab"},  {"⎋", "Esc"},
        {"⌤", "Enter"},     {"⇞", "Page Up"}, {"⇟", "Page Down"}, {"↖", "Home"}, {"↘", "End"}};
    for (const auto& [symbol, name] : named) {
        if (keyDisplay == symbol) return out + std::string(name);
    }
    // A key's name ("Home", "tab", "F5") reads as the desktop writes it, with its first letter in
    // upper case; a single character as the key cap shows it.
    if (UnicodeText::length(keyDisplay) > 1) {
        std::string name = keyDisplay;
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        return out + name;
    }
    return out + UnicodeText::uppercased(keyDisplay);
}

bool ShortcutAction::operator==(const ShortcutAction& other) const {
    return modifiers == other.modifiers && keyCode == other.keyCode && CanonicalText::equal(keyDisplay, other.keyDisplay);
}

ShortcutAction ShortcutAction::read(const nlohmann::json& json, std::string_view path) {
    namespace R = ActionJSONReader;
    R::requireObject(json, path);
    ShortcutAction out;
    const nlohmann::json& modifiers = R::requiredMember(json, "modifiers", path);
    const std::string modifiersPath = R::joinPath(path, "modifiers");
    if (!modifiers.is_array()) {
        throw ActionDecodingError(modifiers.is_null() ? ActionDecodingError::Kind::valueNotFound
                                                      : ActionDecodingError::Kind::typeMismatch,
                                  modifiersPath, "Expected to decode Array<KeyModifier> but found another type.");
    }
    for (std::size_t i = 0; i < modifiers.size(); ++i) {
        out.modifiers.push_back(R::rawValue(modifiers[i], R::joinPath(modifiersPath, std::to_string(i)),
                                            keyModifierFromString, "KeyModifier"));
    }
    out.keyCode = R::requiredUInt16(json, "keyCode", path);
    out.keyDisplay = R::requiredString(json, "keyDisplay", path);
    return out;
}

std::expected<ShortcutAction, ActionDecodingError> ShortcutAction::decode(const nlohmann::json& json) {
    try {
        return read(json, "");
    } catch (const ActionDecodingError& error) {
        return std::unexpected(error);
    }
}

void to_json(nlohmann::json& json, const ShortcutAction& shortcut) {
    nlohmann::json modifiers = nlohmann::json::array();
    for (KeyModifier modifier : shortcut.modifiers) modifiers.push_back(std::string(toString(modifier)));
    json = nlohmann::json::object();
    json["modifiers"] = std::move(modifiers);
    json["keyCode"] = shortcut.keyCode;
    json["keyDisplay"] = shortcut.keyDisplay;
}

void from_json(const nlohmann::json& json, ShortcutAction& shortcut) { shortcut = ShortcutAction::read(json, ""); }

} // namespace morvane

std::size_t std::hash<morvane::ShortcutAction>::operator()(const morvane::ShortcutAction& shortcut) const noexcept {
    morvane::ActionHasher hasher;
    hasher.combine(shortcut.modifiers.size());
    for (morvane::KeyModifier modifier : shortcut.modifiers) hasher.raw(morvane::toString(modifier));
    hasher.combine(shortcut.keyCode);
    hasher.text(shortcut.keyDisplay);
    return hasher.value();
}
