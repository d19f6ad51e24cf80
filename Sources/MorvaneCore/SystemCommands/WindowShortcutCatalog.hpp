#pragma once

#include "MorvaneCore/Actions/WindowActionType.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace morvane {

// The fixed table of global window-layout hotkeys: Control-Option with an arrow, Return, Delete
// or a letter moves the front window to a half, quarter, third or the whole screen; adding
// Command moves it to the next or previous display. The preset name only matters for D and F.
namespace WindowShortcutCatalog {

// Event flags: command, shift, option and control count; every other bit is ignored.
std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset);
// Whether the front application is an IDE or code editor, where the hotkeys step aside.
bool isIDEOrCodeEditorBundle(std::optional<std::string_view> bundleId);
// Return, Delete and the arrows.
bool isArrowOrControlKey(std::uint16_t keyCode);

} // namespace WindowShortcutCatalog

} // namespace morvane
