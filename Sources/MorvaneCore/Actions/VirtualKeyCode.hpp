#pragma once

#include "MorvaneCore/Actions/KeyModifier.hpp"

#include <cstdint>
#include <optional>
#include <unordered_set>

namespace morvane {

// Virtual key codes of the stored format (the ANSI layout's codes), by name, and the two key sets
// that decide which extra flags a synthesized key event carries. 0 is a real key (`a`).
namespace VirtualKeyCode {

using Code = std::uint16_t;

inline constexpr Code a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9, b = 11, q = 12, w = 13,
                      e = 14, r = 15, y = 16, t = 17, o = 31, u = 32, i = 34, p = 35, l = 37, j = 38, k = 40, n = 45,
                      m = 46;
inline constexpr Code one = 18, two = 19, three = 20, four = 21, six = 22, five = 23, nine = 25, seven = 26, eight = 28,
                      zero = 29;
inline constexpr Code equal = 24, minus = 27, rightBracket = 30, leftBracket = 33, quote = 39, semicolon = 41,
                      backslash = 42, comma = 43, slash = 44, period = 47, backquote = 50;
inline constexpr Code enter = 36, tab = 48, space = 49, delete_ = 51, escape = 53, keypadEnter = 76, forwardDelete = 117;
inline constexpr Code home = 115, pageUp = 116, end = 119, pageDown = 121, leftArrow = 123, rightArrow = 124,
                      downArrow = 125, upArrow = 126;
inline constexpr Code f1 = 122, f2 = 120, f3 = 99, f4 = 118, f5 = 96, f6 = 97, f7 = 98, f8 = 100, f9 = 101, f10 = 109,
                      f11 = 103, f12 = 111;

// Keys whose synthesized events carry the secondary-fn flag: F1 to F20, help, the navigation
// block, forward delete and the arrows.
const std::unordered_set<Code>& intrinsicFunctionKeys();
// Keys whose synthesized events carry the numeric-pad flag: the keypad and the arrows.
const std::unordered_set<Code>& numericPadKeys();

// The key code of a modifier key; none for fn, which never gets a key event of its own.
std::optional<Code> modifierKeyCode(KeyModifier modifier);
// The event flag of a modifier (command 0x100000, shift 0x20000, option 0x80000, control
// 0x40000, fn 0x800000).
std::uint64_t modifierFlag(KeyModifier modifier);

inline constexpr std::uint64_t secondaryFnFlag = 0x800000;
inline constexpr std::uint64_t numericPadFlag = 0x200000;

} // namespace VirtualKeyCode

} // namespace morvane
