#pragma once

#include "Platform/InputEvent.hpp"

#include <cstdint>
#include <optional>

namespace morvane::platform::x11 {

// The X core modifier bits as every XKB layout assigns them (Mod1 Alt, Mod2 NumLock, Mod4 Super).
namespace XModifier {
inline constexpr std::uint16_t shift = 1 << 0;
inline constexpr std::uint16_t lock = 1 << 1;
inline constexpr std::uint16_t control = 1 << 2;
inline constexpr std::uint16_t alt = 1 << 3;
inline constexpr std::uint16_t numLock = 1 << 4;
inline constexpr std::uint16_t super = 1 << 6;
// The modifiers a user holds on purpose; the lock states are not among them.
inline constexpr std::uint16_t held = shift | control | alt | super;
} // namespace XModifier

// At the edge of the X11 backend the stored modifiers take the places Qt gives them between the
// two systems: Command is Control, Control is Super, Option is Alt, Shift is Shift.
std::uint16_t xModifiersForFlags(EventFlags flags);
// The reverse, with Lock as alpha shift and NumLock as the numeric pad flag left out.
EventFlags flagsForXModifiers(std::uint32_t mods);

// The keysym a stored virtual key code (the ANSI layout's codes) stands for: its character on the
// US layout for the character keys, the named key for the others. Modifier keys follow the
// modifier mapping above (the Command key is Control_L).
std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t code);
// The virtual key code whose keysym is `keysym` (letters in either case).
std::optional<std::uint16_t> virtualKeyForKeysym(std::uint32_t keysym);
// The virtual key code of the key at the physical place of an X keycode (evdev numbering plus 8),
// for keys whose character has no virtual code of its own (é on a French layout).
std::optional<std::uint16_t> virtualKeyForPhysicalKeycode(std::uint32_t keycode);
// The X keycode at the physical place of a virtual key code's key on a PC keyboard.
std::optional<std::uint32_t> physicalKeycodeForVirtualKey(std::uint16_t code);
// The modifier flag a modifier key's virtual code carries (55 command, 56 shift, ...), else 0.
EventFlags modifierFlagOfVirtualKey(std::uint16_t code);

} // namespace morvane::platform::x11
