#pragma once

#include <xcb/xcb.h>

namespace morvane::platform::x11::ReplyTurns {

// The threads that wait for the server's answers on one of our connections take turns.
//
// libxcb (1.15) keeps the threads waiting for replies on a connection in a list ordered by
// request. When the server goes while two of them wait and the one reading the socket asked last,
// that one, leaving, never finds itself in the list: it spins inside the connection for ever,
// holding its lock, and every thread that touches the connection after it (the main thread among
// them) waits for ever, so the program cannot end. On a connection named here every wait for a
// reply or a checked request's error, whichever library makes it (ours, xkbcommon's, the EWMH
// helpers'), waits for its turn first, so that libxcb never holds two waiting threads of it. The
// server answers a connection's requests in order: a turn costs a thread little more than the
// answers asked before its own, which it would have waited for anyway.

// From now on, the waits on `connection` take turns. At most eight connections at once; beyond
// them a connection's waits run as libxcb makes them.
void take(xcb_connection_t* connection);
// Before `connection` is closed, when no thread waits on it any more.
void release(xcb_connection_t* connection);
// Whether the waits on `connection` take turns.
bool taken(xcb_connection_t* connection);

} // namespace morvane::platform::x11::ReplyTurns

namespace morvane::platform::x11::ReaderNudge {

// The thread that reads a connection's events may wait for them in poll() beside descriptors of
// its own instead of inside libxcb. Another thread's use of the connection (a flush, a wait for
// an answer) reads what the server sent, and so may take events into libxcb's queue while the
// socket, read empty, wakes no poll(): libxcb tells only a thread that waits inside it. So a use
// of a connection named here, by any thread but its reader, while the reader sleeps in poll(),
// writes to a descriptor the reader polls.

// The reader, on its own thread: the descriptor returned (an eventfd it polls, readable when
// another thread used `connection` while the reader slept), or -1 beyond eight connections at once (two a backend).
// The descriptor is the watch's, not the reader's: it stays open after the unwatch, for the
// process's life, since another thread may be about to write to it then, and a number closed
// there could meanwhile name a file opened elsewhere. A later watch takes it up again; a write
// left over from before is one wake for nothing.
int watch(xcb_connection_t* connection);
void unwatch(xcb_connection_t* connection);
// The reader, around its poll(): it sleeps, or it is awake again. Before it looks at libxcb's
// queue a last time, then sleeps: a use after that look nudges it.
void asleep(xcb_connection_t* connection, bool sleeping);

} // namespace morvane::platform::x11::ReaderNudge
