#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/KeyModifier.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A shortcut read from text: the action that posts it, the chord itself, and how it reads
// ("⌘ ⇧ A": the modifier marks in stored order and the key, separated by spaces).
struct ShortcutParseResult {
    ActionModel action;
    ShortcutAction shortcut;
    std::string displayString;

    explicit ShortcutParseResult(ShortcutAction shortcut);
    bool operator==(const ShortcutParseResult&) const = default;
};

// Reads keyboard shortcuts written by people and programs ("Ctrl+Shift+A", "⌘⇧F", "cmd + =",
// "Option Page Up"): lenient about notation, strict about meaning (a dangling modifier or a
// two-stroke chord is no shortcut). Pure; callable from any thread.
namespace ShortcutParser {

std::optional<ShortcutParseResult> parse(std::string_view text);
// A chord written in this desktop's names, as ShortcutAction::desktopText writes it and as the
// desktop's applications show their shortcuts: "Ctrl" (or "Control") is the stored command, "Alt"
// option, "Super" control ("Ctrl+Shift+S" is ⌘⇧S). A text that names Command ("cmd+ctrl+s") is
// in the stored form; it, and any other notation ("⌘⇧S"), reads as parse reads it.
std::optional<ShortcutAction> parseDesktopText(std::string_view text);
// Full-width punctuation, dashes, quotes and special spaces replaced by their plain forms.
std::string normalizeShortcutText(std::string_view text);
// The display of a key code, or nothing for a code the key table does not know.
std::optional<std::string> displayString(std::uint16_t keyCode);
// A chord from a captured key press; nothing when the key code has no display.
std::optional<ShortcutAction> shortcutAction(std::uint16_t keyCode, std::vector<KeyModifier> modifiers);

bool isLikelyShortcutText(std::string_view text);
// "⌘K ⌘C", "ctrl+k ctrl+c": two chords one after the other.
bool isTwoStrokeChord(std::string_view text);

// Whether a title names a two-stroke chord anywhere a shortcut could stand.
bool containsMultiKeyChord(std::string_view text);

struct ExtractedShortcut {
    std::string cleanedTitle;
    ShortcutAction shortcut;
    bool operator==(const ExtractedShortcut&) const = default;
};
// The shortcut inside an element's title ("Save (⌘S)", "Copy - Ctrl+C") and the title without it.
std::optional<ExtractedShortcut> extractShortcut(std::string_view title);
// The same for a title this desktop's applications show: the chord read as parseDesktopText reads
// it ("Save (Ctrl+S)" is ⌘S, posted as Ctrl+S).
std::optional<ExtractedShortcut> extractDesktopShortcut(std::string_view title);

} // namespace ShortcutParser

} // namespace morvane
