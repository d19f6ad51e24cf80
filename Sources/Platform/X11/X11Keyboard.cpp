/*
 * Keeps the program's copy of the server's keymap and keyboard state, and answers from it which
 * key types a symbol, which code a key stands for and what is held down. reload reads everything
 * from the server without the lock, then swaps it in under mutex_ and rebuilds the lookup tables;
 * until it first succeeds, the lookups that need a keymap find nothing. noteKey and noteState keep
 * the state current between reloads. A changed layout is announced once the lock is released.
 * X11KeyLending checks the copy against the server through coreRow, group and the map generation.
 */
#include "Platform/X11/X11Keyboard.hpp"

#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11KeyTable.hpp"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace morvane::platform::x11 {

namespace {

// The range from Shift_L to Hyper_R takes in Control, Caps Lock, Meta, Alt and Super as well; the
// four symbols named one by one have values outside it.
bool isModifierKeysym(xkb_keysym_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) || sym == XKB_KEY_ISO_Level3_Shift ||
           sym == XKB_KEY_ISO_Level5_Shift || sym == XKB_KEY_Num_Lock || sym == XKB_KEY_Mode_switch;
}

// The library's messages, on standard error as its own default writes them, except while the
// server is gone: its failed reads then say only what the program's end says already.
void logKeyboardMessage(xkb_context* context, xkb_log_level level, const char* format, va_list arguments) {
    // The user data is the connection the constructor stored, set before this function is
    // installed.
    auto* connection = static_cast<X11Connection*>(xkb_context_get_user_data(context));
    if (connection && xcb_connection_has_error(connection->get())) return;
    // A lower level is more severe, so the first bound that holds names the message; debug
    // messages come out as INFO.
    const char* name = level <= XKB_LOG_LEVEL_CRITICAL ? "CRITICAL" : level <= XKB_LOG_LEVEL_ERROR ? "ERROR" : level <= XKB_LOG_LEVEL_WARNING ? "WARNING" : "INFO";
    std::fprintf(stderr, "xkbcommon: %s: ", name);
    std::vfprintf(stderr, format, arguments);
}

} // namespace

// Does not read the keymap: reload does, and it can be called again if it fails. Without a context
// reload returns false each time.
X11Keyboard::X11Keyboard(X11Connection& connection) : connection_(connection) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_) {
        xkb_context_set_user_data(context_, &connection_);
        xkb_context_set_log_fn(context_, logKeyboardMessage);
    }
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    minKeycode_ = setup->min_keycode;
    maxKeycode_ = setup->max_keycode;
    // Zero cannot mark a key without a code, because 0 is the virtual code of the key that types
    // a; hence the separate value none.
    virtualOfKeycode_.fill(none);
}

// The keymap and state are null when no reload succeeded, hence the checks.
X11Keyboard::~X11Keyboard() {
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (context_) xkb_context_unref(context_);
}

// On failure returns false and leaves the former map, tables and `moved` untouched. On success
// `moved` tells whether the keymap's text differs from the last one, which is true for any
// difference, while the layout handler is called for character keys or the group alone.
bool X11Keyboard::reload(bool* moved) {
    if (!context_) return false;
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection_.get());
    if (device < 0) return false;
    // Asked before the keymap: a change between the two makes the rows older than the layout,
    // and a key whose rows no longer match is only read again, never taken for current.
    const auto rowsCookie = xcb_get_keyboard_mapping(connection_.get(), minKeycode_, static_cast<std::uint8_t>(maxKeycode_ - minKeycode_ + 1));
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_.get(), device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // Collected before the keymap is checked, so the answer is taken off the connection even when
    // the keymap failed; both failure paths below then free it.
    auto* rows = xcb_get_keyboard_mapping_reply(connection_.get(), rowsCookie, nullptr);
    if (!keymap) {
        std::free(rows);
        return false;
    }
    // Starts from the modifiers and group the server has now, so keys held during a reload still
    // count.
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_.get(), device);
    if (!state) {
        std::free(rows);
        xkb_keymap_unref(keymap);
        return false;
    }
    std::vector<std::uint32_t> coreRows;
    int coreWidth = 0;
    // Missing rows do not fail the reload: the width stays 0 and coreRow answers with an empty
    // row.
    if (rows) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(rows);
        coreRows.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(rows));
        coreWidth = rows->keysyms_per_keycode;
        std::free(rows);
    }
    std::string text;
    if (char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
        text = written;
        std::free(written);
    }
    // The old objects are only taken out under the lock and released after it.
    xkb_keymap* oldKeymap = nullptr;
    xkb_state* oldState = nullptr;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Compared before the new text replaces the old one. An empty text means the keymap could
        // not be written out, and counts as moved because nothing shows it stayed the same.
        if (moved) *moved = text.empty() || text != keymapText_;
        keymapText_ = std::move(text);
        deviceID_ = device;
        oldKeymap = keymap_;
        oldState = state_;
        keymap_ = keymap;
        state_ = state;
        coreRows_ = std::move(coreRows);
        coreWidth_ = coreWidth;
        // The low eight bits are the real X modifiers; the virtual ones above them are cut off.
        mods_ = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) & 0xFF;
        rebuildTables();
        // Our own remapping of a spare keycode reloads the map too; it leaves the character keys
        // as they were and is no switch of layouts.
        const std::uint32_t group = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
        const std::uint64_t signature = characterKeysSignature();
        // The first load has no former keymap and so is no change. After that, either other
        // symbols or names, or another group in force, counts.
        changed = oldKeymap && (signature != signature_ || group != group_);
        signature_ = signature;
        group_ = group;
    }
    if (oldState) xkb_state_unref(oldState);
    if (oldKeymap) xkb_keymap_unref(oldKeymap);
    // Called with the lock released, since it takes mutex_ itself and the handler may ask this
    // object about the new layout.
    if (changed) announceLayoutChange();
    return true;
}

// Caller holds mutex_ and has already put the new keymap in place, since each table is derived
// from it.
void X11Keyboard::rebuildTables() {
    // X11KeyLending notes this count before it looks up a key and compares it again before the
    // press; a different count means the key came from an older map and has to be chosen again.
    mapGeneration_.fetch_add(1, std::memory_order_acq_rel);
    virtualOfKeycode_.fill(none);
    modifierKey_.fill(0);
    keycodeOfVirtual_.fill(0);
    // The counter is wider than a keycode: with a highest keycode of 255, an 8-bit one would wrap
    // to 0 and the loop would not end.
    for (std::uint32_t key = minKeycode_; key <= maxKeycode_; ++key) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &syms);
        if (count <= 0) continue;
        const auto virtualCode = virtualKeyForKeysym(syms[0]);
        // The symbol decides first, the place second. If keycode 24 shows a Cyrillic letter on the
        // first layout, keyTable has no code for it, and the key gets 12 from its place.
        virtualOfKeycode_[key] = virtualCode ? *virtualCode : virtualKeyForPhysicalKeycode(key).value_or(none);
        modifierKey_[key] = isModifierKeysym(syms[0]) ? 1 : 0;
    }
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap_);
    for (std::uint16_t code = 0; code < keycodeOfVirtual_.size(); ++code) {
        if (const auto sym = keysymForVirtualKey(code)) {
            // Found on the first layout that has it (a keyboard with several layouts, such as
            // Russian and English, has the Latin letters on one of them only), at any level, the
            // lowest keycode first; a key at its first level wins over one that needs a modifier.
            std::uint8_t best = 0;
            // Each layout gets two passes, first level and then the higher ones, before the next
            // layout is tried. So a symbol that needs a modifier on the first layout wins over a
            // plain one on the second.
            for (xkb_layout_index_t group = 0; group < layouts && !best; ++group) {
                for (std::uint32_t key = minKeycode_; key <= maxKeycode_ && !best; ++key) {
                    const auto layout = layoutOfKey(key, group);
                    if (!layout) continue;
                    const xkb_keysym_t* syms = nullptr;
                    const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, *layout, 0, &syms);
                    for (int i = 0; i < count; ++i) {
                        if (syms[i] == *sym) best = static_cast<std::uint8_t>(key);
                    }
                }
                for (std::uint32_t key = minKeycode_; key <= maxKeycode_ && !best; ++key) {
                    const auto layout = layoutOfKey(key, group);
                    if (!layout) continue;
                    const int levels = static_cast<int>(xkb_keymap_num_levels_for_key(keymap_, key, *layout));
                    for (int level = 1; level < levels && !best; ++level) {
                        const xkb_keysym_t* syms = nullptr;
                        const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, *layout, level, &syms);
                        for (int i = 0; i < count; ++i) {
                            // A capital counts for its letter: for code 13 a level that shows W
                            // matches the wanted w, even where no level shows w itself.
                            if (syms[i] == *sym ||
                                (xkb_keysym_to_lower(syms[i]) == *sym && xkb_keysym_to_lower(syms[i]) != syms[i]))
                                best = static_cast<std::uint8_t>(key);
                        }
                    }
                }
            }
            // Stays 0 when no layout has the symbol. X keycodes start at 8, so 0 can stand for no
            // key.
            keycodeOfVirtual_[code] = best;
        }
    }
}

std::optional<std::uint32_t> X11Keyboard::layoutOfKey(std::uint32_t key, std::uint32_t group) const {
    // A key with fewer layouts than the keyboard wraps the group round, as the server does.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, key);
    // Also keeps the modulo below from dividing by zero. With two layouts on the key, group 3
    // becomes 1; with one, each group becomes 0.
    if (layouts == 0) return std::nullopt;
    return group % layouts;
}

// Finds the key and level that type `keysym` with the fewest modifiers. Caller holds mutex_.
std::optional<X11Keyboard::Stroke> X11Keyboard::strokeInLayout(std::uint32_t keysym, std::uint32_t group) const {
    std::optional<Stroke> found;
    for (std::uint32_t key = minKeycode_; key <= maxKeycode_; ++key) {
        // A lent keycode may show the character in this copy only because it was lent when the map
        // was read; it is about to be emptied, so it must not pass for a key of the layout.
        if (lent_[key]) continue;
        const auto layout = layoutOfKey(key, group);
        if (!layout) continue;
        const int levels = static_cast<int>(xkb_keymap_num_levels_for_key(keymap_, key, *layout));
        for (int level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, *layout, level, &syms);
            // A level with several symbols would type more than the one asked for.
            if (count != 1 || syms[0] != keysym) continue;
            xkb_mod_mask_t masks[8];
            const std::size_t n = xkb_keymap_key_get_mods_for_level(keymap_, key, *layout, level, masks, 8);
            // The plainest modifier set that reaches the level, without the lock states.
            std::optional<std::uint16_t> mods;
            for (std::size_t i = 0; i < n; ++i) {
                const auto real = static_cast<std::uint16_t>(masks[i] & 0xFF);
                // A modifier set with Caps Lock or Num Lock in it would depend on a lock state, so
                // it is passed over; a level that no other set reaches is skipped below.
                if (real & (XModifier::lock | XModifier::numLock)) continue;
                if (!mods || __builtin_popcount(real) < __builtin_popcount(*mods)) mods = real;
            }
            if (!mods) continue;
            // Strictly fewer, so on a tie the lower keycode, then the lower level, stays. A key
            // that needs Shift (one bit) replaces an earlier one that needs Shift and Mod5 (two
            // bits).
            if (!found || __builtin_popcount(*mods) < __builtin_popcount(found->mods))
                found = Stroke{static_cast<xcb_keycode_t>(key), *mods};
            // Nothing beats a key without modifiers, so the search can end here.
            if (found->mods == 0) return found;
        }
    }
    return found;
}

std::optional<X11Keyboard::Stroke> X11Keyboard::strokeFor(std::uint32_t keysym, Layouts layouts) const {
    std::lock_guard lock(mutex_);
    if (!keymap_) return std::nullopt;
    // The layout in force first: its keys type what they show there.
    if (auto found = strokeInLayout(keysym, group_)) return found;
    // X11KeyLending asks for the active layout alone: a key of another layout would type a
    // different character, and lending a keycode is the better way.
    if (layouts == Layouts::active) return std::nullopt;
    // Then the others, in their order: a shortcut's key is the key, whichever layout shows its
    // character (applications match shortcuts across the layouts).
    const xkb_layout_index_t count = xkb_keymap_num_layouts(keymap_);
    for (xkb_layout_index_t group = 0; group < count; ++group) {
        if (group == group_) continue;
        if (auto found = strokeInLayout(keysym, group)) return found;
    }
    return std::nullopt;
}

std::optional<xcb_keycode_t> X11Keyboard::keycodeForVirtualKey(std::uint16_t code) const {
    std::lock_guard lock(mutex_);
    // The size check comes first because codes beyond the table may be asked for; 0 is the mark
    // rebuildTables leaves for a code without a key.
    if (code >= keycodeOfVirtual_.size() || keycodeOfVirtual_[code] == 0) return std::nullopt;
    return keycodeOfVirtual_[code];
}

std::optional<std::uint16_t> X11Keyboard::virtualKeyForKeycode(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    const std::uint16_t code = virtualOfKeycode_[keycode];
    if (code == none) return std::nullopt;
    return code;
}

bool X11Keyboard::isModifierKey(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    return modifierKey_[keycode] != 0;
}

// Returns the modifiers as they are after this key. The group is not compared here: noteState does
// that and announces a switch. Without a loaded map the key is still recorded for keyDown, and the
// modifiers stay as they were.
std::uint32_t X11Keyboard::noteKey(xcb_keycode_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    down_[keycode] = down ? 1 : 0;
    if (state_) {
        xkb_state_update_key(state_, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
        mods_ = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) & 0xFF;
    }
    return mods_;
}

void X11Keyboard::noteState(std::uint32_t baseMods, std::uint32_t latchedMods, std::uint32_t lockedMods,
                            std::uint32_t group) {
    bool switched = false;
    {
        std::lock_guard lock(mutex_);
        if (state_) {
            // The group goes in as the locked layout, with the base and latched ones at 0.
            xkb_state_update_mask(state_, baseMods, latchedMods, lockedMods, 0, 0, group);
            mods_ = xkb_state_serialize_mods(state_, XKB_STATE_MODS_EFFECTIVE) & 0xFF;
            const std::uint32_t effective = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
            // Compared with the effective layout and not with the argument, because the library
            // wraps a group beyond the last layout back into range.
            switched = effective != group_;
            group_ = effective;
        }
    }
    // The handler runs on the calling thread. When X11KeyLending checks a key, that is while it
    // holds the server grabbed, so a handler has to be brief and must not wait for another client.
    if (switched) announceLayoutChange();
}

// Caller holds mutex_. Two maps with the same layout names and the same symbols on these keys give
// the same value, whatever other keycodes show.
std::uint64_t X11Keyboard::characterKeysSignature() const {
    // FNV-1a over every symbol of the main block's keys in every group.
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::uint64_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    const xkb_layout_index_t groups = xkb_keymap_num_layouts(keymap_);
    // The number of layouts and their names count too, so replacing a layout by one with equal
    // symbols but another name is seen as a change.
    mix(groups);
    for (xkb_layout_index_t g = 0; g < groups; ++g) {
        if (const char* name = xkb_keymap_layout_get_name(keymap_, g)) {
            for (const char* c = name; *c; ++c) mix(static_cast<unsigned char>(*c));
        }
    }
    for (std::uint16_t code = 0; code < keycodeOfVirtual_.size(); ++code) {
        const auto keycode = physicalKeycodeForVirtualKey(code);
        // Keeps to the keys that have a place in the physical table; function keys and the like do
        // not affect the result.
        if (!keycode) continue;
        for (xkb_layout_index_t g = 0; g < xkb_keymap_num_layouts_for_key(keymap_, *keycode); ++g) {
            for (xkb_level_index_t level = 0; level < xkb_keymap_num_levels_for_key(keymap_, *keycode, g); ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap_, *keycode, g, level, &syms);
                for (int i = 0; i < count; ++i) mix(syms[i]);
                // Ends each level with a value that is no keysym. Without it, a symbol on the
                // first of two levels and the same symbol on the second would hash alike.
                mix(0xFFFFFFFFull);
            }
        }
    }
    return hash;
}

// The handler is copied under the lock and called without it, so it may call back into this class,
// even to replace itself.
void X11Keyboard::announceLayoutChange() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = layoutChanged_;
    }
    if (handler) handler();
}

// Replaces the former handler; an empty one ends the announcements. One already copied by
// announceLayoutChange may still run after this returns.
void X11Keyboard::setLayoutChangeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    layoutChanged_ = std::move(handler);
}

std::uint32_t X11Keyboard::group() const {
    std::lock_guard lock(mutex_);
    return group_;
}

std::string X11Keyboard::groupName() const {
    std::lock_guard lock(mutex_);
    if (!keymap_) return {};
    const char* name = xkb_keymap_layout_get_name(keymap_, group_);
    return name ? std::string(name) : std::string();
}

// Gives the text the key types in the current group, with Shift or with no modifier at all.
// Nothing comes back for a code without a key, a dead key or a control character.
std::optional<std::string> X11Keyboard::textForVirtualKey(std::uint16_t code, bool shift) const {
    std::lock_guard lock(mutex_);
    if (!keymap_) return std::nullopt;
    // The key the backend posts for the code; a code whose character the layout lacks is the key
    // at its place, as a press of that key is read back.
    std::optional<std::uint32_t> keycode;
    if (code < keycodeOfVirtual_.size() && keycodeOfVirtual_[code] != 0) keycode = keycodeOfVirtual_[code];
    if (!keycode) keycode = physicalKeycodeForVirtualKey(code);
    if (!keycode) return std::nullopt;
    // A state of its own, so that modifiers really held and locks do not change the answer, and
    // the tracked state is not disturbed.
    xkb_state* scratch = xkb_state_new(keymap_);
    if (!scratch) return std::nullopt;
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_SHIFT);
    // The library gives an index while the state takes a mask: index 0 becomes 1 << 0 = 1.
    const xkb_mod_mask_t mods = shift && shiftIndex != XKB_MOD_INVALID ? (1u << shiftIndex) : 0u;
    xkb_state_update_mask(scratch, mods, 0, 0, 0, 0, group_);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(scratch, *keycode);
    std::optional<std::string> text;
    const std::uint32_t character = xkb_state_key_get_utf32(scratch, *keycode);
    const bool dead = sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
    // A dead key waits for the next one and types nothing alone. Characters below 0x20, such as
    // the 0x0D of Return, and 0x7F are control codes and not text.
    if (!dead && character >= 0x20 && character != 0x7F) {
        char buffer[16] = {};
        if (const int length = xkb_state_key_get_utf8(scratch, *keycode, buffer, sizeof buffer); length > 0)
            text = std::string(buffer, static_cast<std::size_t>(length));
    }
    xkb_state_unref(scratch);
    return text;
}

// Reads the atomic without the lock, so it does not wait while a reload rebuilds the tables.
std::uint32_t X11Keyboard::modifiers() const { return mods_.load(std::memory_order_acquire); }

// Answers from the events passed to noteKey, not by asking the server.
bool X11Keyboard::keyDown(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    return down_[keycode] != 0;
}

// `keys` holds one bit per keycode, 32 bytes for 256 keys, as the server reports the keys held
// down. Gives the modifier keys among them, each with its modifier bit.
std::vector<X11Keyboard::HeldModifier> X11Keyboard::modifierKeysAmong(const std::array<std::uint8_t, 32>& keys) const {
    std::lock_guard lock(mutex_);
    std::vector<HeldModifier> held;
    if (!keymap_) return held;
    for (std::uint32_t key = minKeycode_; key <= maxKeycode_ && key < 256; ++key) {
        // Keycode 50 is bit 2 of byte 6, as 50 / 8 = 6 and 50 % 8 = 2.
        if ((keys[key / 8] & (1u << (key % 8))) == 0 || !modifierKey_[key]) continue;
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &syms) <= 0) continue;
        std::uint16_t bit = 0;
        switch (syms[0]) {
        case XKB_KEY_Shift_L:
        case XKB_KEY_Shift_R: bit = XCB_MOD_MASK_SHIFT; break;
        case XKB_KEY_Control_L:
        case XKB_KEY_Control_R: bit = XCB_MOD_MASK_CONTROL; break;
        case XKB_KEY_Alt_L:
        case XKB_KEY_Alt_R:
        case XKB_KEY_Meta_L:
        case XKB_KEY_Meta_R: bit = XCB_MOD_MASK_1; break;
        case XKB_KEY_Super_L:
        case XKB_KEY_Super_R:
        case XKB_KEY_Hyper_L:
        case XKB_KEY_Hyper_R: bit = XCB_MOD_MASK_4; break;
        case XKB_KEY_ISO_Level3_Shift:
        case XKB_KEY_Mode_switch: bit = XCB_MOD_MASK_5; break;
        // Goes on with the next key. Caps Lock and Num Lock end here: they are marked as modifier
        // keys, but holding one is not holding a modifier.
        default: continue;
        }
        held.push_back({static_cast<xcb_keycode_t>(key), bit});
    }
    return held;
}

// Keycodes without symbols in any layout, the highest first; X11KeyLending takes the first one not
// yet in its pool. A keycode that carried a lent character when the map was read has symbols here
// and is left out.
std::vector<xcb_keycode_t> X11Keyboard::spareKeycodes() const {
    std::lock_guard lock(mutex_);
    std::vector<xcb_keycode_t> spare;
    if (!keymap_) return spare;
    // From the top, where layouts leave the most room.
    for (std::uint32_t key = maxKeycode_; key >= minKeycode_ && key > 8; --key) {
        // The loop's lower bound of 8 also keeps the unsigned counter from running below zero.
        if (xkb_keymap_num_layouts_for_key(keymap_, key) == 0) spare.push_back(static_cast<xcb_keycode_t>(key));
    }
    return spare;
}

// Replaces the whole set, so a keycode missing from the list counts as the layout's again.
// X11KeyLending calls this with its own lock held, so code that holds mutex_ here must not call
// into the lending, or the two locks could be taken in opposite order.
void X11Keyboard::setLentKeycodes(const std::vector<xcb_keycode_t>& keycodes) {
    std::lock_guard lock(mutex_);
    lent_.fill(0);
    for (const auto keycode : keycodes) lent_[keycode] = 1;
}

// The symbols the core map gave this keycode at the last reload, for comparison with what the
// server holds now. Empty when the rows were not read or the keycode lies outside them.
std::vector<std::uint32_t> X11Keyboard::coreRow(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    if (keycode < minKeycode_ || coreWidth_ <= 0) return {};
    // Rows lie one after another: with a lowest keycode of 8 and a width of 7, keycode 24 starts
    // at (24 - 8) * 7 = 112.
    const std::size_t at = static_cast<std::size_t>(keycode - minKeycode_) * static_cast<std::size_t>(coreWidth_);
    if (at + static_cast<std::size_t>(coreWidth_) > coreRows_.size()) return {};
    const auto first = coreRows_.begin() + static_cast<std::ptrdiff_t>(at);
    return {first, first + coreWidth_};
}

} // namespace morvane::platform::x11
