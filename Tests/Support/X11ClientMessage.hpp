#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace morvane::testing {

// Sends `window` a client message (32-bit data, its first two words given) through the server, as
// one program tells another something. With no event mask it goes to the client that made the
// window.
inline void sendClientMessage(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t first, std::uint32_t second = 0) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

} // namespace morvane::testing
