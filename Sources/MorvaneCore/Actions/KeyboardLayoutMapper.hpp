#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {
class KeyboardLayout;
}

namespace morvane {

// Between the characters of menu shortcuts and key codes, and from key codes to their names on
// screen, under the keyboard layout in effect. What the layout types is read once into a
// snapshot, rebuilt when the user switches layouts; a lookup is one lock and one map access and
// never waits for the main loop (off it, before the first build, it answers from a placeholder
// and queues the build). Every operation may be called from any thread.
namespace KeyboardLayoutMapper {

// The layout's text of its character keys.
struct Snapshot {
    std::string layoutID = "unknown";
    // Lower-cased text of a key, with or without Shift, to the first key that types it.
    std::map<std::string, std::uint16_t, std::less<>> charToKeyCode;
    // A key's upper-cased text without modifiers.
    std::map<std::uint16_t, std::string> keyCodeToDisplay;
    bool operator==(const Snapshot&) const = default;
};

// The letter, digit and punctuation keys of the main block (36 is Return), the grave-accent key
// and the two keys of Japanese keyboards, in the order their meanings are claimed.
inline constexpr std::array<std::uint16_t, 50> characterKeys{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 50, 93, 94,
};

// Makes sure the layout is observed and a snapshot exists or is queued.
void warmUp();
// Rebuilds the snapshot: at once on the main loop, queued from other threads.
void refreshSnapshot();
// The layout the snapshot was read from, "unknown" before the first build.
std::string currentLayoutIdentifier();
// The key that types a menu's command character(s) on the layout in effect: the control
// characters by name, then the layout's own keys, then the key names of the shortcut parser.
std::optional<std::uint16_t> keyCodeForCommandCharacters(std::string_view characters);
// The name of a key code on screen: the layout's text of a character key, else the key table's name.
std::optional<std::string> displayStringForKeyCode(std::uint16_t keyCode);

// The snapshot the lookups answer from now.
Snapshot currentSnapshot();
// Reads a layout's character keys: unshifted text first, then shifted, earlier keys first.
// Without a layout: the placeholder ("unknown", no keys).
Snapshot buildSnapshot(const platform::KeyboardLayout* layout);

} // namespace KeyboardLayoutMapper

} // namespace morvane
