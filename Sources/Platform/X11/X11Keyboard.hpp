#pragma once

#include "Platform/InputEvent.hpp"

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <optional>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace morvane::platform::x11 {

class X11Connection;

// The live keyboard layout of the server's core keyboard (xkbcommon-x11): stored virtual key codes
// to keycodes through their keysyms, keycodes back to virtual codes, and the modifier state as
// the raw key events move it. Reloaded when the server announces a new keyboard or a new map.
// Thread-safe.
class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Loads the keymap and the modifier state from the server; false when it does not answer.
    // `moved`, when given, tells whether the keymap loaded differs from the one before (a new
    // keyboard the server announces is, as often as not, another device with the same keys: the
    // person's keyboard after a key of ours, or the other way round).
    bool reload(bool* moved = nullptr);
    std::int32_t deviceID() const { return deviceID_; }

    // The key (and the modifiers its level needs) that types `keysym` on the live layout.
    struct Stroke {
        xcb_keycode_t keycode = 0;
        std::uint16_t mods = 0;
        bool operator==(const Stroke&) const = default;
    };
    // Where the key may be found: on the layout in force only (typing text: another layout's key
    // would type that layout's character), or on any, the one in force first (a shortcut's key).
    enum class Layouts { active, any };
    std::optional<Stroke> strokeFor(std::uint32_t keysym, Layouts layouts = Layouts::any) const;
    // The keycode of a stored virtual key code on the live layout.
    std::optional<xcb_keycode_t> keycodeForVirtualKey(std::uint16_t code) const;
    // Counts the loads of the keymap: what was worked out from the keycodes above holds while it
    // stays the same.
    std::uint64_t mapGeneration() const { return mapGeneration_.load(std::memory_order_acquire); }
    // The virtual key code of a keycode: by the keysym of its first level, else by its place.
    std::optional<std::uint16_t> virtualKeyForKeycode(xcb_keycode_t keycode) const;
    // Whether the keycode's first keysym is a modifier key.
    bool isModifierKey(xcb_keycode_t keycode) const;

    // Tracks a key transition seen in the raw events; answers the modifiers in effect after it.
    std::uint32_t noteKey(xcb_keycode_t keycode, bool down);
    // Takes the server's own account of the modifier state.
    void noteState(std::uint32_t baseMods, std::uint32_t latchedMods, std::uint32_t lockedMods, std::uint32_t group);
    // The core modifier bits in effect (lock states included).
    std::uint32_t modifiers() const;
    bool keyDown(xcb_keycode_t keycode) const;
    // The modifier keys among `keys` (the server's bitmap of the keys down, one bit a keycode),
    // each with the core modifier bit it sets: Shift, Control, Mod1 (Alt, Meta), Mod4 (Super,
    // Hyper) or Mod5 (the third level). The lock keys are not among them.
    struct HeldModifier {
        xcb_keycode_t keycode = 0;
        std::uint16_t bit = 0;
    };
    std::vector<HeldModifier> modifierKeysAmong(const std::array<std::uint8_t, 32>& keys) const;

    // What the key of a stored virtual key code types in the layout group in effect, with no
    // modifier or with only Shift; nothing for a dead key, a control character or a key the
    // layout leaves empty.
    std::optional<std::string> textForVirtualKey(std::uint16_t code, bool shift) const;
    // The layout group in effect and the keymap's own name for it ("French").
    std::uint32_t group() const;
    std::string groupName() const;
    // Runs on the thread that reported the change, without any lock held, when a reload brought
    // other symbols to the character keys or the user switched groups. It must return at once.
    void setLayoutChangeHandler(std::function<void()> handler);

    // Keycodes without any symbol on the live layout, for characters the layout lacks.
    std::vector<xcb_keycode_t> spareKeycodes() const;
    // Keycodes lent to characters the layout lacks: what a load shows on them is not the
    // layout's, and no key of the layout is looked for there.
    void setLentKeycodes(const std::vector<xcb_keycode_t>& keycodes);
    // The keysyms of the keycode in the server's core keyboard mapping as it was read with the
    // layout: while the server's still match them, what the layout says of that key holds.
    std::vector<std::uint32_t> coreRow(xcb_keycode_t keycode) const;
    xcb_keycode_t minKeycode() const { return minKeycode_; }

private:
    void rebuildTables(); // caller holds the lock
    // The layout of `key` that a keyboard switched to `group` uses; none for a key without symbols.
    std::optional<std::uint32_t> layoutOfKey(std::uint32_t key, std::uint32_t group) const; // caller holds the lock
    std::optional<Stroke> strokeInLayout(std::uint32_t keysym, std::uint32_t group) const; // caller holds the lock
    std::uint64_t characterKeysSignature() const; // caller holds the lock
    void announceLayoutChange();

    X11Connection& connection_;
    std::int32_t deviceID_ = -1;
    xcb_keycode_t minKeycode_ = 8;
    xcb_keycode_t maxKeycode_ = 255;

    mutable std::mutex mutex_;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    static constexpr std::uint16_t none = 0xFFFF;
    std::array<std::uint16_t, 256> virtualOfKeycode_{};
    std::array<std::uint8_t, 256> modifierKey_{};
    std::array<std::uint8_t, 128> keycodeOfVirtual_{};
    std::array<std::uint8_t, 256> down_{};
    std::array<std::uint8_t, 256> lent_{};
    std::vector<std::uint32_t> coreRows_; // coreWidth_ keysyms for each keycode from minKeycode_
    int coreWidth_ = 0;
    // Written under mutex_ with the state it comes from; read without it, since the tap asks for
    // the modifiers at every event.
    std::atomic<std::uint32_t> mods_{0};
    std::uint32_t group_ = 0;
    std::uint64_t signature_ = 0;
    std::string keymapText_; // the whole keymap as text, to tell a reload that moved nothing
    std::atomic<std::uint64_t> mapGeneration_{0};
    std::function<void()> layoutChanged_;
};

} // namespace morvane::platform::x11
