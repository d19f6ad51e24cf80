#include "MorvaneApp/UI/Common/ToolkitPointerNotices.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "Platform/X11/XcbXkb.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace morvane::app::ToolkitPointerNotices {

void leaveOut() {
    xcb_connection_t* c = OverlayWindow::x11Connection();
    if (!c) return;
    // Without XKB, Qt reads the modifiers from the root's crossings: then both stay as they are.
    const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id);
    if (!xkb || !xkb->present) return;
    // Only the pointer buttons' part of the state notices: what Qt chose for the other parts and
    // the other XKB events stays as it is.
    xcb_xkb_select_events_details_t details{};
    details.affectState = XCB_XKB_STATE_PART_POINTER_BUTTONS;
    details.stateDetails = 0;
    xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details);
    constexpr std::uint32_t crossings = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem > 0; xcb_screen_next(&roots)) {
        const xcb_window_t root = roots.data->root;
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        if (!attributes) continue;
        const std::uint32_t mask = attributes->your_event_mask;
        std::free(attributes);
        if ((mask & crossings) == 0) continue;
        const std::uint32_t kept = mask & ~crossings;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &kept);
    }
    xcb_flush(c);
}

} // namespace morvane::app::ToolkitPointerNotices
