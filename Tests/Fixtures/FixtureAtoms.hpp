// What the X11 test fixtures share.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace fixture {

// The atom of `name`, created when the server has none yet; none when the server does not answer.
inline xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace fixture
