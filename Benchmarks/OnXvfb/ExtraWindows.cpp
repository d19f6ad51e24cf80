/*
 * Tops up a desktop with small titled windows, laid out on a fixed grid by index, so a later call
 * with a larger count adds to the earlier windows without moving them. Requests are queued on the
 * connection without checking for errors, and one round trip at the end waits for the server.
 */
#include "ExtraWindows.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace xvfbbench {

void ExtraWindows::growTo(std::size_t n) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const auto atom = [&](const char* name) {
        // The second argument 0 creates the atom if it does not exist yet, so NONE comes back only
        // when the reply itself failed.
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    const xcb_atom_t userTime = atom("_NET_WM_USER_TIME");
    while (windows_.size() < n) {
        const std::size_t i = windows_.size();
        // Right of the editor (x ≥ 930) in columns, then below it (y ≥ 690).
        int x, y;
        // The first 90 fill 18 rows of five: window 7 lands at x 1070, y 54. Window 90 starts the
        // lower block at 10, 690, and 102 begins its second row at y 734.
        if (i < 90) {
            x = 930 + static_cast<int>(i % 5) * 70;
            y = 10 + static_cast<int>(i / 5) * 44;
        } else {
            x = 10 + static_cast<int>((i - 90) % 12) * 74;
            y = 690 + static_cast<int>((i - 90) / 12) * 44;
        }
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 56, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const std::string title = "Extra " + std::to_string(i);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        const char wmClass[] = "extra\0org.example.Extra";
        // sizeof counts the closing NUL too, as WM_CLASS holds two NUL-terminated strings,
        // instance then class.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
        // WM_HINTS: flags InputHint, input False.
        const std::uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        // WM_NORMAL_HINTS with USPosition | USSize, so the window manager keeps the place.
        std::uint32_t normal[18] = {};
        normal[0] = 1 | 2;
        normal[1] = static_cast<std::uint32_t>(x);
        normal[2] = static_cast<std::uint32_t>(y);
        normal[3] = 56;
        normal[4] = 20;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, normal);
        const std::uint32_t zero = 0;
        if (userTime != XCB_ATOM_NONE) xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, userTime, XCB_ATOM_CARDINAL, 32, 1, &zero);
        // Mapped last, since the window manager reads the properties above when the window maps.
        xcb_map_window(c_, w);
        windows_.push_back(w);
    }
    // The server answers requests in order, so this reply means all those before it were
    // processed.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

} // namespace xvfbbench
