#pragma once

#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvane {

// The fixed table of global window-layout hotkeys: Control-Option with an arrow, Return, Delete
// or a letter moves the front window to a half, quarter, third or the whole screen; adding
// Command moves it to the next or previous display. The preset name only matters for D and F.
namespace WindowShortcutCatalog {

// The modifiers compared as a set; shift or fn in it prevents a match.
std::optional<WindowActionType> action(const ShortcutAction& shortcut, std::string_view preset);
// Event flags: command, shift, option and control count; every other bit is ignored.
std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset);
// With the scope "arrows only", or in an IDE while auto-yield is on, only Return, Delete and the
// arrows keep their window action.
std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset,
                                       WindowShortcutScope scope, std::optional<std::string_view> frontBundleId,
                                       bool autoYieldInIDEs);
// Whether the front application is an IDE or code editor, where the hotkeys step aside: by the
// identifiers of the list below, or by the names those editors have on this desktop.
bool isIDEOrCodeEditorBundle(std::optional<std::string_view> bundleId);
// Return, Delete and the arrows.
bool isArrowOrControlKey(std::uint16_t keyCode);
std::span<const std::string_view> ideAndCodeEditorBundlePrefixes();

} // namespace WindowShortcutCatalog

} // namespace morvane
