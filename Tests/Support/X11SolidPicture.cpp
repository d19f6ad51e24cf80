/*
 * Makes a pixmap filled with one colour and returns the Render picture wrapping it, once the
 * server has carried out the requests.
 */
#include "Support/X11SolidPicture.hpp"

#include <cstdlib>

namespace morvane::testing {

std::uint32_t solidArgbPicture(xcb_connection_t* c, xcb_drawable_t drawable, std::uint16_t width, std::uint16_t height, xcb_render_color_t colour) {
    auto* formats = xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr);
    if (!formats) return 0;
    std::uint32_t argb = 0;
    for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f)) {
        // Red at bit 16 picks the ARGB layout; a 32-bit format with red elsewhere is passed over.
        if (f.data->depth == 32 && f.data->direct.alpha_mask == 0xFF && f.data->direct.red_shift == 16) argb = f.data->id;
    }
    std::free(formats);
    if (!argb) return 0;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap, drawable, width, height);
    const std::uint32_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, pixmap, argb, 0, nullptr);
    const xcb_rectangle_t whole{0, 0, width, height};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, picture, colour, 1, &whole);
    // The reply comes after the fill is done, so another connection can use the picture at once.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return picture;
}

} // namespace morvane::testing
