#pragma once

// What a dying process can still let go of. The keys and buttons the program's posts hold down at
// the X server stay down when it ends, and the server's autorepeat types a key left down into the
// window in front until the person presses it; a keycode lent to a character keeps typing it. An orderly quit lets go of them through the
// backend; a fatal signal cannot: its handler may take no lock and may not touch a connection
// another thread may be writing to. So every post notes here, in a fixed table of lock-free flags,
// what it pressed and through which device, and a connection of its own, opened at the start and
// used by nobody else, carries the releases the handler writes to its socket as plain bytes.

#include <cstdint>
#include <string>

namespace morvane::platform::x11::SignalSafeRelease {

// Opens the connection the releases go out on, to `display`, once per process (later calls keep
// the first). False when the server or its XTest extension cannot be had: a fatal signal then
// lets go of nothing.
bool open(const std::string& display);

// The posts note each press before they send it and each release after: `device` 0 for XTest's
// own device, else the slave device the event was posted through. A press asked for once the
// releases began is refused (false): it would outlive them.
bool notePress(bool key, std::uint32_t detail, std::uint16_t device = 0);
void noteRelease(bool key, std::uint32_t detail);

// A keycode lent to a character the layout lacks, noted before its mapping is sent, and given
// back, noted after. A lending asked for once the releases began is refused (false): a text goes
// on typing while the handler works, and its mappings would outlive the give-backs.
bool noteLent(std::uint8_t keycode);
void noteGivenBack(std::uint8_t keycode);

// Async-signal-safe: releases every key and button the table holds down and gives back every
// keycode still lent, on the connection of its own, and from then on refuses presses. Answers how
// many it let go. A second call sends the same again, for a press another thread sent as the
// first one ran.
int releaseAll();

} // namespace morvane::platform::x11::SignalSafeRelease
