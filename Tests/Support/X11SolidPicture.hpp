#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace morvane::testing {

// A picture of `width` × `height` in one premultiplied colour, with alpha, on `c` (its pixmap made
// for the screen of `drawable`), as a program keeps a label's for the server to lay; 0 when the
// server has no 32-bit format with alpha. Freed with the connection.
std::uint32_t solidArgbPicture(xcb_connection_t* c, xcb_drawable_t drawable, std::uint16_t width, std::uint16_t height, xcb_render_color_t colour);

} // namespace morvane::testing
