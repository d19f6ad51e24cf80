#include "Platform/X11/X11KeyLending.hpp"

#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11InputEventsDetail.hpp"
#include "Platform/X11/X11Keyboard.hpp"
#include "Platform/X11/X11SignalSafeRelease.hpp"
#include "Platform/X11/XcbXkb.hpp"

#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace morvane::platform::x11 {

namespace {

// The server grabbed while it lives: no other client's request is carried out meanwhile, so what
// the server answers about the keymap still holds when the press that follows is carried out.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection) : connection_(connection) { xcb_grab_server(connection_); }
    ~ServerGrab() {
        xcb_ungrab_server(connection_);
        xcb_flush(connection_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* connection_;
};

// The keysyms the server maps each of `count` keycodes from `first` to; nothing when it does not
// answer.
std::optional<std::vector<std::vector<std::uint32_t>>> serverRows(xcb_connection_t* c, xcb_keycode_t first, std::uint8_t count) {
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
    if (!reply) return std::nullopt;
    const int per = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    std::vector<std::vector<std::uint32_t>> rows(count);
    if (xcb_get_keyboard_mapping_keysyms_length(reply) >= per * count) {
        for (int key = 0; key < count; ++key) rows[static_cast<std::size_t>(key)].assign(syms + key * per, syms + (key + 1) * per);
    }
    std::free(reply);
    return rows;
}

// What a keycode shows: nothing, one symbol on every level it has (what lending maps), or a key's
// symbols of someone else's.
enum class Shown { nothing, single, other };
std::pair<Shown, std::uint32_t> shownOn(const std::vector<std::uint32_t>& row) {
    std::uint32_t only = 0;
    for (const std::uint32_t sym : row) {
        if (sym == 0) continue;
        if (only != 0 && sym != only) return {Shown::other, 0};
        only = sym;
    }
    return {only == 0 ? Shown::nothing : Shown::single, only};
}

bool sameRow(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b) {
    while (!a.empty() && a.back() == 0) a.pop_back();
    while (!b.empty() && b.back() == 0) b.pop_back();
    return a == b;
}

} // namespace

X11KeyLending::X11KeyLending(X11Connection& connection, X11Keyboard& keyboard, SerialQueue& control)
    : connection_(connection), keyboard_(keyboard), control_(control) {
    own_ = xcb_connect(connection.display().empty() ? nullptr : connection.display().c_str(), nullptr);
    // XTEST posts, XKB answers the state (and makes the core map it answers the one XKB clients
    // read, as the copy's was read).
    const xcb_query_extension_reply_t* test = xcb_connection_has_error(own_) ? nullptr : xcb_get_extension_data(own_, &xcb_test_id);
    auto* xkb = test && test->present ? xcb_xkb_use_extension_reply(own_, xcb_xkb_use_extension(own_, 1, 0), nullptr) : nullptr;
    if (!xkb || !xkb->supported) {
        xcb_disconnect(own_);
        own_ = nullptr;
    }
    std::free(xkb);
}

X11KeyLending::~X11KeyLending() {
    {
        std::lock_guard typing(typing_);
        restore_.cancel();
    }
    if (own_) xcb_disconnect(own_);
}

xcb_connection_t* X11KeyLending::connection() const { return own_ ? own_ : connection_.get(); }

bool X11KeyLending::press(std::uint32_t keysym, const std::function<void(const Key&, xcb_connection_t* via)>& post) {
    xcb_connection_t* c = connection();
    // A character waits for a lent keycode rather than be lost: at most a little longer than a
    // character keeps its keycode.
    for (int turn = 0; turn < 8; ++turn) {
        double wait = 0;
        {
            std::lock_guard typing(typing_);
            // Each choice the server refuses is made again, after the copy was read again when it
            // is out of date; a few are plenty even while layouts switch.
            for (int attempt = 0; attempt < 4 && wait <= 0; ++attempt) {
                Verdict verdict = Verdict::chooseAgain;
                {
                    const ServerGrab grab(c);
                    const Choice choice = choose(keysym);
                    if (choice.key.keycode == 0) {
                        wait = choice.wait;
                        if (wait <= 0) break;
                        continue;
                    }
                    verdict = atServer(choice, keysym);
                    if (verdict == Verdict::refused) return false;
                    if (verdict == Verdict::holds) {
                        if (choice.key.lent) restore_.cancel();
                        post(choice.key, c);
                        return true;
                    }
                }
                // Read with the server let go: the copy's reading goes through the backend's
                // connection, which the grab of ours would hold up.
                if (verdict == Verdict::stale) keyboard_.reload();
            }
        }
        if (wait <= 0) break;
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    return false;
}

X11KeyLending::Choice X11KeyLending::choose(std::uint32_t keysym) {
    // The layout's key (the copy leaves the pool's keycodes out, whatever it shows on them), with
    // the load of the copy it was found in, counted before it is looked for.
    const std::uint64_t generation = keyboard_.mapGeneration();
    if (const auto stroke = keyboard_.strokeFor(keysym, X11Keyboard::Layouts::active)) {
        return {.key = {.keycode = stroke->keycode, .mods = stroke->mods}, .mapGeneration = generation};
    }
    const std::vector<xcb_keycode_t> spare = keyboard_.spareKeycodes();
    std::lock_guard lock(mutex_);
    // One that carries the character already, else one never lent.
    for (const auto& [keycode, lent] : pool_) {
        if (lent.keysym == keysym) return {.key = {.keycode = keycode, .lent = true}};
    }
    for (const auto keycode : spare) {
        if (!pool_.contains(keycode)) return {.key = {.keycode = keycode, .lent = true}};
    }
    // All are lent: the one whose character is the oldest, once clients have had the time to read
    // the character it carried. The server has its release already: requests of one connection
    // are carried out in their order.
    auto oldest = pool_.end();
    for (auto it = pool_.begin(); it != pool_.end(); ++it) {
        if (it->second.down) continue;
        if (oldest == pool_.end() || it->second.releasedAt < oldest->second.releasedAt) oldest = it;
    }
    if (oldest == pool_.end()) return {};
    const double age = now() - oldest->second.releasedAt;
    if (oldest->second.keysym != 0 && age < keepSeconds) return {.wait = keepSeconds - age};
    return {.key = {.keycode = oldest->first, .lent = true}};
}

X11KeyLending::Verdict X11KeyLending::atServer(const Choice& choice, std::uint32_t keysym) {
    const Key& key = choice.key;
    xcb_connection_t* c = connection();
    if (!key.lent) {
        // The layout's key: the server maps it as the copy was read with, in the group the copy
        // chose it in.
        const auto stateCookie = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
        const auto rows = serverRows(c, key.keycode, 1);
        auto* state = xcb_xkb_get_state_reply(c, stateCookie, nullptr);
        if (!rows || !state) {
            std::free(state);
            return Verdict::stale;
        }
        const std::uint32_t group = keyboard_.group();
        keyboard_.noteState(state->baseMods, state->latchedMods, state->lockedMods, state->lockedGroup);
        std::free(state);
        if (keyboard_.group() != group) return Verdict::chooseAgain;
        // The event thread may finish reading the copy again while the server is grabbed (from
        // answers it had before): the row read now would be the new layout's, the key the old
        // one's, and a key the new layout gives another character would pass for this one. The
        // row counts only when it comes from the copy the key was chosen in.
        const std::vector<std::uint32_t> copied = keyboard_.coreRow(key.keycode);
        if (keyboard_.mapGeneration() != choice.mapGeneration) return Verdict::chooseAgain;
        return sameRow(copied, rows->front()) ? Verdict::holds : Verdict::stale;
    }
    const auto rows = serverRows(c, key.keycode, 1);
    if (!rows) return Verdict::stale;
    const auto [shown, sym] = shownOn(rows->front());
    std::unique_lock lock(mutex_);
    const auto it = pool_.find(key.keycode);
    const std::uint32_t last = it == pool_.end() ? 0 : it->second.keysym;
    // Nothing there, or what we lent it last: ours. Anything else is someone else's mapping (a
    // layout that has the keycode now): it leaves the pool, and the copy is read again.
    if (shown == Shown::other || (shown == Shown::single && (it == pool_.end() || sym != last))) {
        if (it != pool_.end()) {
            pool_.erase(it);
            SignalSafeRelease::noteGivenBack(key.keycode); // someone else's now: never ours to empty
        }
        publishPool();
        return Verdict::stale;
    }
    pool_[key.keycode] = LentKey{.keysym = keysym, .down = true};
    publishPool();
    lock.unlock();
    if (shown == Shown::nothing || sym != keysym) {
        const xcb_keysym_t syms[2] = {keysym, keysym};
        // Noted first: a fatal signal gives back what may be lent (SignalSafeRelease), and once it
        // has begun nothing more is lent (the process is ending; the pool no longer matters).
        if (!SignalSafeRelease::noteLent(key.keycode)) return Verdict::refused;
        xcb_change_keyboard_mapping(c, 1, key.keycode, 2, syms);
    }
    return Verdict::holds;
}

void X11KeyLending::released(xcb_keycode_t keycode) {
    {
        std::lock_guard lock(mutex_);
        const auto it = pool_.find(keycode);
        if (it == pool_.end() || !it->second.down) return;
        it->second.down = false;
        it->second.releasedAt = now();
    }
    std::lock_guard typing(typing_);
    restore_.cancel();
    restore_ = control_.after(keepSeconds, [this] { restore(); });
}

void X11KeyLending::restore() {
    std::lock_guard typing(typing_);
    std::vector<xcb_keycode_t> due;
    {
        std::lock_guard lock(mutex_);
        const double at = now();
        double youngest = 0;
        for (const auto& [keycode, lent] : pool_) {
            if (lent.down || lent.keysym == 0) continue;
            // Released since this was due (or the clock rounded): given back at its own time.
            if (at - lent.releasedAt < keepSeconds) {
                youngest = std::max(youngest, lent.releasedAt);
                continue;
            }
            due.push_back(keycode);
        }
        if (youngest > 0) {
            const double remaining = std::max(0.001, keepSeconds - (at - youngest));
            restore_ = control_.after(remaining, [this] { restore(); });
        }
    }
    giveBack(due);
}

void X11KeyLending::giveBack(const std::vector<xcb_keycode_t>& keys) {
    if (keys.empty()) return;
    xcb_connection_t* c = connection();
    const ServerGrab grab(c);
    const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
    const auto rows = serverRows(c, *low, static_cast<std::uint8_t>(*high - *low + 1));
    std::vector<xcb_keycode_t> emptied;
    {
        std::lock_guard lock(mutex_);
        for (const auto keycode : keys) {
            const auto it = pool_.find(keycode);
            if (it == pool_.end() || it->second.keysym == 0) continue;
            // A server that does not answer (gone, at the exit) is taken to hold what we lent.
            const auto [shown, sym] = rows ? shownOn((*rows)[keycode - *low]) : std::pair{Shown::single, it->second.keysym};
            if (shown == Shown::other || (shown == Shown::single && sym != it->second.keysym)) {
                pool_.erase(it);
                SignalSafeRelease::noteGivenBack(keycode); // someone else's now: never ours to empty
                continue;
            }
            if (shown == Shown::single) emptied.push_back(keycode);
            it->second = LentKey{};
        }
        publishPool();
    }
    for (const auto keycode : emptied) {
        const xcb_keysym_t syms[2] = {0, 0};
        xcb_change_keyboard_mapping(c, 1, keycode, 2, syms);
        SignalSafeRelease::noteGivenBack(keycode);
    }
}

bool X11KeyLending::giveBackAll() {
    std::lock_guard typing(typing_);
    restore_.cancel();
    std::vector<xcb_keycode_t> keys;
    double youngest = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& [keycode, lent] : pool_) {
            if (lent.keysym == 0) continue;
            // A key still down was let go just now.
            youngest = std::max(youngest, lent.down ? now() : lent.releasedAt);
            lent.down = false;
            keys.push_back(keycode);
        }
    }
    if (keys.empty()) return false;
    // The newest character is left its moment for its client to read what the key carried.
    const double wait = std::clamp(keepSeconds - (now() - youngest), 0.0, keepSeconds);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    giveBack(keys);
    // Once it answers, the server has carried the mappings out: the process may end right after.
    xcb_connection_t* c = connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

bool X11KeyLending::isLent(xcb_keycode_t keycode) const {
    std::lock_guard lock(mutex_);
    return pool_.contains(keycode);
}

bool X11KeyLending::isOwnChange(const xcb_xkb_map_notify_event_t& change) const {
    std::lock_guard lock(mutex_);
    const auto lent = [this](unsigned first, unsigned count) {
        for (unsigned key = first; key < first + count; ++key) {
            if (!pool_.contains(static_cast<xcb_keycode_t>(key))) return false;
        }
        return true;
    };
    return change.nKeySyms > 0 && lent(change.firstKeySym, change.nKeySyms) && lent(change.firstKeyAct, change.nKeyActs) &&
           lent(change.firstKeyBehavior, change.nKeyBehavior) && lent(change.firstKeyExplicit, change.nKeyExplicit) &&
           lent(change.firstModMapKey, change.nModMapKeys) && lent(change.firstVModMapKey, change.nVModMapKeys);
}

bool X11KeyLending::canLend() const {
    if (!keyboard_.spareKeycodes().empty()) return true;
    std::lock_guard lock(mutex_);
    return !pool_.empty();
}

void X11KeyLending::publishPool() {
    std::vector<xcb_keycode_t> keys;
    keys.reserve(pool_.size());
    for (const auto& [keycode, lent] : pool_) keys.push_back(keycode);
    keyboard_.setLentKeycodes(keys);
}

} // namespace morvane::platform::x11
