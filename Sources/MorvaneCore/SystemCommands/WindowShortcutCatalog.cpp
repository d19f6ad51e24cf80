/*
 * Maps a key code and a modifier set to a window action through the single switch in lookup. The
 * three action overloads differ in how they prepare the input: one folds a modifier list into flag
 * bits, one masks raw event flags, and the longest filters by scope and front application before
 * handing on to the masking one. The front application is recognised by comparing its lower-cased
 * identifier with two prefix lists. No mutable state is kept, so the functions may be called in
 * any order.
 */
#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/InputEvent.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace morvane::WindowShortcutCatalog {

namespace {

using namespace platform::EventFlag;

// Entries must be lower case, because the identifier is lowered before starts_with. Keep the size
// equal to the number of entries: a slot left over would hold an empty view, which is a prefix of
// every identifier. A closing dot narrows the match, so "org.vim." does not take "org.vimeo".
constexpr std::array<std::string_view, 16> idePrefixes{
    "com.jetbrains.",        "com.google.android.studio",     "com.apple.dt.xcode",         "com.microsoft.vscode",
    "com.visualstudio.code", "com.todesktop.230313mzl4w4u92", "com.google.antigravity-ide", "com.exafunction.windsurf",
    "com.trae.app",          "dev.zed.zed",                   "org.gnu.emacs",              "org.vim.",
    "com.qvacua.vimr",       "com.sublimetext.",              "com.panic.nova",             "abnerworks.typora"};

// The same editors as this desktop knows them when the identity table has no row for them: by
// their desktop entry id or WM_CLASS (JetBrains' IDEs and Android Studio as "jetbrains-…", Emacs,
// gVim, Sublime Text, Typora, Windsurf, Trae) or their Flatpak id where it differs from the list
// above. Lower case, compared as prefixes.
constexpr std::array<std::string_view, 11> linuxEditorPrefixes{
    "jetbrains-", "android-studio", "com.google.androidstudio", "emacs", "gvim", "sublime_text",
    "typora",     "io.typora.",     "windsurf",                 "trae", "com.trae."};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The table over an exact modifier set, as flags.
std::optional<WindowActionType> lookup(std::uint16_t keyCode, std::uint64_t modifiers, std::string_view preset) {
    using W = WindowActionType;
    // Compared for equality, not by testing bits, so Control-Option-Shift with key 123 fails both
    // comparisons and yields nothing.
    if (modifiers == (control | alternate | command)) {
        if (keyCode == 123) return W::prevDisplay;
        if (keyCode == 124) return W::nextDisplay;
        return std::nullopt;
    }
    if (modifiers != (control | alternate)) return std::nullopt;
    // The names are compared exactly, case included. With any other preset, keys 2 and 3 give no
    // action while the remaining keys work unchanged.
    const bool magnet = preset == "Magnet";
    const bool rectangle = preset == "Rectangle";
    switch (keyCode) {
        case 36: return W::maximize;
        case 123: return W::leftHalf;
        case 124: return W::rightHalf;
        case 126: return W::topHalf;
        case 125: return W::bottomHalf;
        case 32: return W::topLeftQuarter;
        case 34: return W::topRightQuarter;
        case 38: return W::bottomLeftQuarter;
        case 40: return W::bottomRightQuarter;
        case 8: return W::center;
        case 2: return (magnet || rectangle) ? std::optional(W::leftThird) : std::nullopt;
        case 3: return magnet ? std::optional(W::centerThird) : rectangle ? std::optional(W::maximize) : std::nullopt;
        case 5: return W::rightThird;
        case 14: return W::leftTwoThirds;
        case 17: return W::rightTwoThirds;
        case 15: return W::restore;
        case 51: return W::minimize;
        default: return std::nullopt;
    }
}

} // namespace

std::optional<WindowActionType> action(const ShortcutAction& shortcut, std::string_view preset) {
    std::uint64_t modifiers = 0;
    for (const auto m : shortcut.modifiers) {
        switch (m) {
            case KeyModifier::command: modifiers |= command; break;
            case KeyModifier::shift: modifiers |= shift; break;
            case KeyModifier::option: modifiers |= alternate; break;
            case KeyModifier::control: modifiers |= control; break;
            // fn is no part of any hotkey: its presence prevents a match.
            case KeyModifier::fn: return std::nullopt;
        }
    }
    return lookup(shortcut.keyCode, modifiers, preset);
}

// Masking comes first because lookup compares for equality, where one stray bit would defeat a
// match.
std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset) {
    return lookup(keyCode, flags & (shift | control | alternate | command), preset);
}

std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset,
                                       WindowShortcutScope scope, std::optional<std::string_view> frontBundleId,
                                       bool autoYieldInIDEs) {
    // The bundle is examined only when the scope has not already restricted the keys and
    // auto-yield is on. In an editor, key 123 then still reaches the table, while key 5 stops
    // here.
    const bool restricted =
        scope == WindowShortcutScope::arrowsOnly || (autoYieldInIDEs && isIDEOrCodeEditorBundle(frontBundleId));
    if (restricted && !isArrowOrControlKey(keyCode)) return std::nullopt;
    return action(keyCode, flags, preset);
}

bool isIDEOrCodeEditorBundle(std::optional<std::string_view> bundleId) {
    if (!bundleId || bundleId->empty()) return false;
    // Both spellings are tried, so an identifier matches even when only its canonical or only its
    // given form begins with a listed prefix.
    const auto canonical = lowered(ProcessRelationship::canonicalBundleId(*bundleId));
    const auto lower = lowered(*bundleId);
    const auto matches = [&](std::string_view p) { return canonical.starts_with(p) || lower.starts_with(p); };
    return std::ranges::any_of(idePrefixes, matches) || std::ranges::any_of(linuxEditorPrefixes, matches);
}

bool isArrowOrControlKey(std::uint16_t keyCode) {
    return keyCode == 36 || keyCode == 51 || (keyCode >= 123 && keyCode <= 126);
}

// Views the static first list, so the span stays valid for the whole run; the desktop names in
// linuxEditorPrefixes are not part of it.
std::span<const std::string_view> ideAndCodeEditorBundlePrefixes() { return idePrefixes; }

} // namespace morvane::WindowShortcutCatalog
