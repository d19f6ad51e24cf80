#pragma once

#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/TimerHandle.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

struct xcb_xkb_map_notify_event_t;

namespace morvane::platform::x11 {

class X11Connection;
class X11Keyboard;

// The keys the characters of a typed text go out on. A character the layout in force has goes
// out on its key; one the layout lacks on a keycode the layout leaves without symbols, lent to
// it for the moment (mapped to the character, and back to nothing once clients have read it).
//
// Another client may change the keymap at any moment (a switch of layouts), and the program's
// copy of it learns of that only when the event thread reads the news. So each press is decided
// with the server grabbed: the server is asked what it holds on the chosen key, and the press goes
// out only when that is what the copy (or the lending) says, before any other client's change
// can come in between; otherwise the copy is read again and the key chosen afresh. A lent keycode
// stays lent until it is given back, whatever a copy read while it carried a character shows
// there; it leaves the pool only once the server shows symbols of someone else's on it.
//
// The grab, the questions, the mapping and the text's key events go through a connection of
// their own: on the backend's connection an answer waits behind what the event thread does with
// the echo of the last key (a few milliseconds for every character of the layout), and the
// server would stay grabbed that long. Thread-safe.
class X11KeyLending {
public:
    X11KeyLending(X11Connection& connection, X11Keyboard& keyboard, SerialQueue& control);
    ~X11KeyLending();
    X11KeyLending(const X11KeyLending&) = delete;
    X11KeyLending& operator=(const X11KeyLending&) = delete;

    // The key a character goes out on, with the modifiers its level needs (none for a lent one).
    struct Key {
        xcb_keycode_t keycode = 0;
        std::uint16_t mods = 0;
        bool lent = false;
    };
    // Types the press of `keysym`: `post` runs, with the server still grabbed, on a key that holds
    // the character at the server, and posts through `via`; it takes no lock another thread may
    // hold while it waits for the server. Waits on the calling thread (never the event thread) for a
    // lent keycode whose last character clients may still be reading, at most a little longer
    // than `keepSeconds`. False, with nothing posted, when no key can carry it.
    bool press(std::uint32_t keysym, const std::function<void(const Key&, xcb_connection_t* via)>& post);
    // The connection the text's key events go through (the backend's when no other opened).
    xcb_connection_t* connection() const;
    // The release of a press went out on `keycode`: a lent one is given back once its character
    // had its moment, unless another character takes it first.
    void released(xcb_keycode_t keycode);
    // Whether a keycode is lent (or was, and stays in the pool).
    bool isLent(xcb_keycode_t keycode) const;
    // Whether an XKB map change touches only keycodes of the pool: our own lending or giving back
    // (event thread).
    bool isOwnChange(const xcb_xkb_map_notify_event_t& change) const;
    // Whether a character the layout lacks can still be lent a keycode.
    bool canLend() const;
    // Maps every keycode still lent back to nothing, once its character had its moment (at most
    // `keepSeconds`, so that an exit stays bounded); true when it sent any. For a process about
    // to end: the server keeps a mapping after the client that made it is gone.
    bool giveBackAll();

    // How long a lent keycode keeps its character after the release: clients look the keymap up
    // as they handle the event, which may be a while after it was sent.
    static constexpr double keepSeconds = 0.05;

private:
    struct LentKey {
        std::uint32_t keysym = 0; // what we mapped it to last; 0: given back (nothing)
        bool down = false;
        double releasedAt = 0;
    };
    // What `choose` found: a key of the layout or of the pool, or how long to wait for one, and
    // the load of the copy a layout's key was found in.
    struct Choice {
        Key key;
        double wait = 0;
        std::uint64_t mapGeneration = 0;
    };
    Choice choose(std::uint32_t keysym); // caller holds typing_
    // Whether the server holds `keysym` on the chosen key, asked with the server grabbed (a lent
    // keycode is mapped to it now when it is ours). `stale`: it holds someone else's symbols
    // there, and the copy must be read again (once the server is let go) before the next choice;
    // a pool keycode that shows them leaves the pool. `chooseAgain`: the copy was read again
    // since the choice (or the group moved), and the key is chosen afresh in it.
    enum class Verdict { holds, chooseAgain, stale, refused };
    Verdict atServer(const Choice& choice, std::uint32_t keysym); // caller holds typing_
    void restore();                                          // control queue
    // Gives back the keycodes of `keys` (each still mapped to its lent character): to nothing
    // where the server shows that character still, out of the pool where it shows another's.
    // Caller holds typing_.
    void giveBack(const std::vector<xcb_keycode_t>& keys);
    void publishPool(); // caller holds mutex_

    X11Connection& connection_;
    xcb_connection_t* own_ = nullptr; // ours alone; nothing when it could not open
    X11Keyboard& keyboard_;
    SerialQueue& control_;
    // Serializes a character's choice and press with giving keycodes back; guards restore_.
    std::mutex typing_;
    TimerHandle restore_;
    mutable std::mutex mutex_; // guards pool_ (never held over a request to the server)
    std::map<xcb_keycode_t, LentKey> pool_;
};

} // namespace morvane::platform::x11
