/*
 * Translates between stored virtual key codes, X keysyms, X keycodes and the two sets of modifier
 * bits. Constant tables hold the key pairs, and each table lookup walks one of them from the
 * start, so one table serves both directions and the two cannot drift apart. X11Keyboard tries the
 * keysym table first and turns to the physical one when a symbol has no code of its own. The
 * functions keep no state and take no lock, so they can be called in any order.
 */
#include "Platform/X11/X11KeyTable.hpp"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

namespace morvane::platform::x11 {

namespace {

// One pair of the table below. Each code and each keysym stands in the table once, so a lookup
// gives one answer in either direction, whatever the order of the entries.
struct KeyEntry {
    std::uint16_t code;
    std::uint32_t keysym;
};

// Stored virtual key codes and their keysyms. Characters are those of the US layout, so that a
// shortcut stored as "Command W" means the key that types w on any layout.
constexpr std::array keyTable{
    KeyEntry{0, XKB_KEY_a}, KeyEntry{1, XKB_KEY_s}, KeyEntry{2, XKB_KEY_d}, KeyEntry{3, XKB_KEY_f},
    KeyEntry{4, XKB_KEY_h}, KeyEntry{5, XKB_KEY_g}, KeyEntry{6, XKB_KEY_z}, KeyEntry{7, XKB_KEY_x},
    KeyEntry{8, XKB_KEY_c}, KeyEntry{9, XKB_KEY_v}, KeyEntry{11, XKB_KEY_b}, KeyEntry{12, XKB_KEY_q},
    KeyEntry{13, XKB_KEY_w}, KeyEntry{14, XKB_KEY_e}, KeyEntry{15, XKB_KEY_r}, KeyEntry{16, XKB_KEY_y},
    KeyEntry{17, XKB_KEY_t}, KeyEntry{18, XKB_KEY_1}, KeyEntry{19, XKB_KEY_2}, KeyEntry{20, XKB_KEY_3},
    KeyEntry{21, XKB_KEY_4}, KeyEntry{22, XKB_KEY_6}, KeyEntry{23, XKB_KEY_5}, KeyEntry{24, XKB_KEY_equal},
    KeyEntry{25, XKB_KEY_9}, KeyEntry{26, XKB_KEY_7}, KeyEntry{27, XKB_KEY_minus}, KeyEntry{28, XKB_KEY_8},
    KeyEntry{29, XKB_KEY_0}, KeyEntry{30, XKB_KEY_bracketright}, KeyEntry{31, XKB_KEY_o}, KeyEntry{32, XKB_KEY_u},
    KeyEntry{33, XKB_KEY_bracketleft}, KeyEntry{34, XKB_KEY_i}, KeyEntry{35, XKB_KEY_p}, KeyEntry{36, XKB_KEY_Return},
    KeyEntry{37, XKB_KEY_l}, KeyEntry{38, XKB_KEY_j}, KeyEntry{39, XKB_KEY_apostrophe}, KeyEntry{40, XKB_KEY_k},
    KeyEntry{41, XKB_KEY_semicolon}, KeyEntry{42, XKB_KEY_backslash}, KeyEntry{43, XKB_KEY_comma},
    KeyEntry{44, XKB_KEY_slash}, KeyEntry{45, XKB_KEY_n}, KeyEntry{46, XKB_KEY_m}, KeyEntry{47, XKB_KEY_period},
    KeyEntry{48, XKB_KEY_Tab}, KeyEntry{49, XKB_KEY_space}, KeyEntry{50, XKB_KEY_grave}, KeyEntry{51, XKB_KEY_BackSpace},
    KeyEntry{53, XKB_KEY_Escape},
    // Modifier keys, in the places they take on this system.
    KeyEntry{54, XKB_KEY_Control_R}, KeyEntry{55, XKB_KEY_Control_L}, KeyEntry{56, XKB_KEY_Shift_L},
    KeyEntry{57, XKB_KEY_Caps_Lock}, KeyEntry{58, XKB_KEY_Alt_L}, KeyEntry{59, XKB_KEY_Super_L},
    KeyEntry{60, XKB_KEY_Shift_R}, KeyEntry{61, XKB_KEY_Alt_R}, KeyEntry{62, XKB_KEY_Super_R},
    // Function, navigation and keypad keys.
    KeyEntry{64, XKB_KEY_F17}, KeyEntry{65, XKB_KEY_KP_Decimal}, KeyEntry{67, XKB_KEY_KP_Multiply},
    KeyEntry{69, XKB_KEY_KP_Add}, KeyEntry{71, XKB_KEY_Num_Lock}, KeyEntry{72, XKB_KEY_XF86AudioRaiseVolume},
    KeyEntry{73, XKB_KEY_XF86AudioLowerVolume}, KeyEntry{74, XKB_KEY_XF86AudioMute}, KeyEntry{75, XKB_KEY_KP_Divide},
    KeyEntry{76, XKB_KEY_KP_Enter}, KeyEntry{78, XKB_KEY_KP_Subtract}, KeyEntry{79, XKB_KEY_F18},
    KeyEntry{80, XKB_KEY_F19}, KeyEntry{81, XKB_KEY_KP_Equal}, KeyEntry{82, XKB_KEY_KP_0}, KeyEntry{83, XKB_KEY_KP_1},
    KeyEntry{84, XKB_KEY_KP_2}, KeyEntry{85, XKB_KEY_KP_3}, KeyEntry{86, XKB_KEY_KP_4}, KeyEntry{87, XKB_KEY_KP_5},
    KeyEntry{88, XKB_KEY_KP_6}, KeyEntry{89, XKB_KEY_KP_7}, KeyEntry{90, XKB_KEY_F20}, KeyEntry{91, XKB_KEY_KP_8},
    KeyEntry{92, XKB_KEY_KP_9}, KeyEntry{96, XKB_KEY_F5}, KeyEntry{97, XKB_KEY_F6}, KeyEntry{98, XKB_KEY_F7},
    KeyEntry{99, XKB_KEY_F3}, KeyEntry{100, XKB_KEY_F8}, KeyEntry{101, XKB_KEY_F9}, KeyEntry{103, XKB_KEY_F11},
    KeyEntry{105, XKB_KEY_F13}, KeyEntry{106, XKB_KEY_F16}, KeyEntry{107, XKB_KEY_F14}, KeyEntry{109, XKB_KEY_F10},
    KeyEntry{111, XKB_KEY_F12}, KeyEntry{113, XKB_KEY_F15}, KeyEntry{114, XKB_KEY_Insert}, KeyEntry{115, XKB_KEY_Home},
    KeyEntry{116, XKB_KEY_Prior}, KeyEntry{117, XKB_KEY_Delete}, KeyEntry{118, XKB_KEY_F4}, KeyEntry{119, XKB_KEY_End},
    KeyEntry{120, XKB_KEY_F2}, KeyEntry{121, XKB_KEY_Next}, KeyEntry{122, XKB_KEY_F1}, KeyEntry{123, XKB_KEY_Left},
    KeyEntry{124, XKB_KEY_Right}, KeyEntry{125, XKB_KEY_Down}, KeyEntry{126, XKB_KEY_Up},
};

// X keycodes of a PC keyboard (evdev + 8) and the virtual code of the key at the same place.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 50> physicalTable{{
    {9, 53},  {10, 18}, {11, 19}, {12, 20}, {13, 21}, {14, 23}, {15, 22}, {16, 26}, {17, 28}, {18, 25},
    {19, 29}, {20, 27}, {21, 24}, {22, 51}, {23, 48}, {24, 12}, {25, 13}, {26, 14}, {27, 15}, {28, 17},
    {29, 16}, {30, 32}, {31, 34}, {32, 31}, {33, 35}, {34, 33}, {35, 30}, {36, 36}, {38, 0},  {39, 1},
    {40, 2},  {41, 3},  {42, 5},  {43, 4},  {44, 38}, {45, 40}, {46, 37}, {47, 41}, {48, 39}, {49, 50},
    {51, 42}, {52, 6},  {53, 7},  {54, 8},  {55, 9},  {56, 11}, {57, 45}, {58, 46}, {59, 43}, {60, 47},
}};

} // namespace

// A flag without a line here, such as alpha shift, is dropped, so a lock state never becomes a
// modifier to press. Command with Shift gives control | shift, which is 4 | 1 = 5.
std::uint16_t xModifiersForFlags(EventFlags flags) {
    std::uint16_t mods = 0;
    if (flags & EventFlag::command) mods |= XModifier::control;
    if (flags & EventFlag::control) mods |= XModifier::super;
    if (flags & EventFlag::alternate) mods |= XModifier::alt;
    if (flags & EventFlag::shift) mods |= XModifier::shift;
    return mods;
}

EventFlags flagsForXModifiers(std::uint32_t mods) {
    EventFlags flags = 0;
    if (mods & XModifier::control) flags |= EventFlag::command;
    if (mods & XModifier::super) flags |= EventFlag::control;
    if (mods & XModifier::alt) flags |= EventFlag::alternate;
    if (mods & XModifier::shift) flags |= EventFlag::shift;
    // Lock goes one way: xModifiersForFlags has no line for alpha shift, so flags taken to X and
    // back lose it.
    if (mods & XModifier::lock) flags |= EventFlag::alphaShift;
    return flags;
}

// A code outside the table, such as 10 or 63, gives nothing; X11Keyboard::rebuildTables relies on
// this when it tries each code in turn.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t code) {
    for (const auto& entry : keyTable) {
        if (entry.code == code) return entry.keysym;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> virtualKeyForKeysym(std::uint32_t keysym) {
    // The table holds lower-case letters, so A to Z are folded first: XKB_KEY_W (0x57) moves up by
    // 0x20 to XKB_KEY_w and finds code 13. Shifted symbols such as the exclamation mark are not
    // folded and find nothing.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) keysym += XKB_KEY_a - XKB_KEY_A;
    for (const auto& entry : keyTable) {
        if (entry.keysym == keysym) return entry.code;
    }
    return std::nullopt;
}

// Goes by place, not by what the layout shows: keycode 24 gives 12, the code of q on the US
// layout, whatever character the key types now. Keys outside the table, such as modifiers and
// function keys, give nothing.
std::optional<std::uint16_t> virtualKeyForPhysicalKeycode(std::uint32_t keycode) {
    for (const auto& [x, code] : physicalTable) {
        if (x == keycode) return code;
    }
    return std::nullopt;
}

// Reads the same table from the other side. Each code occurs in it once, so a keycode turned into
// a code comes back as itself.
std::optional<std::uint32_t> physicalKeycodeForVirtualKey(std::uint16_t code) {
    for (const auto& [x, virtualCode] : physicalTable) {
        if (virtualCode == code) return x;
    }
    return std::nullopt;
}

// Has to agree with keyTable and flagsForXModifiers: code 55 is Control_L in the table, and the X
// control bit reads back as command. If one changes without the others, a modifier key and the
// flag it sets no longer match.
EventFlags modifierFlagOfVirtualKey(std::uint16_t code) {
    switch (code) {
    case 54:
    case 55: return EventFlag::command;
    case 56:
    case 60: return EventFlag::shift;
    case 57: return EventFlag::alphaShift;
    case 58:
    case 61: return EventFlag::alternate;
    case 59:
    case 62: return EventFlag::control;
    // This code has a flag but no entry in keyTable, so keysymForVirtualKey finds no key for it.
    case 63: return EventFlag::secondaryFn;
    default: return 0;
    }
}

} // namespace morvane::platform::x11
