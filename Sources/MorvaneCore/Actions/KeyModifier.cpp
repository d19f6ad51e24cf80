/*
 * Maps modifiers to their stored names and display symbols, and puts modifier lists into one fixed
 * order. JSON goes through the same name table in both directions.
 */
#include "MorvaneCore/Actions/KeyModifier.hpp"

#include "MorvaneCore/Actions/ActionJSONReader.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace morvane {
namespace {

// Both tables are indexed by the enumerator's value, so their order must follow the enum. These
// names are what JSON holds; renaming one would make stored values unreadable.
constexpr std::array<std::string_view, 5> kRaw{"cmd", "shift", "option", "ctrl", "fn"};
constexpr std::array<std::string_view, 5> kSymbols{"\u2318", "\u21E7", "\u2325", "\u2303", "fn"};

} // namespace

std::string_view toString(KeyModifier modifier) { return kRaw[static_cast<std::size_t>(modifier)]; }

// Only the exact stored spelling is accepted: \"cmd\" is found, \"command\" gives nothing.
std::optional<KeyModifier> keyModifierFromString(std::string_view raw) {
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (kRaw[i] == raw) return static_cast<KeyModifier>(i);
    }
    return std::nullopt;
}

const std::array<KeyModifier, 5>& allKeyModifiers() {
    static constexpr std::array<KeyModifier, 5> kAll{KeyModifier::command, KeyModifier::shift, KeyModifier::option,
                                                     KeyModifier::control, KeyModifier::fn};
    return kAll;
}

std::string_view symbol(KeyModifier modifier) { return kSymbols[static_cast<std::size_t>(modifier)]; }

void to_json(nlohmann::json& json, KeyModifier modifier) { json = std::string(toString(modifier)); }

void from_json(const nlohmann::json& json, KeyModifier& modifier) {
    modifier = ActionJSONReader::rawValue(json, "", keyModifierFromString, "KeyModifier");
}

std::vector<KeyModifier> canonicalModifierOrder(const std::vector<KeyModifier>& modifiers) {
    std::vector<KeyModifier> ordered;
    // Walking the fixed list instead of the input both sorts and removes repeats: fn, command, fn
    // becomes command, fn.
    for (const auto modifier : allKeyModifiers()) {
        if (std::find(modifiers.begin(), modifiers.end(), modifier) != modifiers.end()) ordered.push_back(modifier);
    }
    return ordered;
}

} // namespace morvane
