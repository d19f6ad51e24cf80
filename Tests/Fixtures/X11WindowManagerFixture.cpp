// fenro-x11-wm-fixture: a tiny window manager for the X11 tests that must see what a program does
// about focus on its own.
//
//   fenro-x11-wm-fixture
//
// It maps every window that asks (no frames, the place the window asked for), gives each new
// window the focus, and keeps the standard hints current: _NET_SUPPORTED,
// _NET_SUPPORTING_WM_CHECK, _NET_CLIENT_LIST(_STACKING), _NET_ACTIVE_WINDOW. It honours
// _NET_ACTIVE_WINDOW (raise, focus, hint; a minimised window is restored), _NET_CLOSE_WINDOW (WM_DELETE_WINDOW) and WM_CHANGE_STATE
// to IconicState (unmapped, _NET_WM_STATE_HIDDEN, kept in the lists until mapped again) requests
// and follows focus changes made by anyone. When the focused window goes away or is minimised it does nothing: the
// focus falls to None and _NET_ACTIVE_WINDOW names no window, unlike most window managers, which
// give it to another window themselves. While the root window holds the property
// FENRO_FIXTURE_REFUSES_ACTIVATION it leaves every _NET_ACTIVE_WINDOW request unanswered, as a
// busy or unwilling window manager would. It exits when the server goes away or on SIGTERM.
#include "FixtureAtoms.hpp"
#include "../Support/X11ClientMessage.hpp"

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using fixture::intern;

// The test asks the fixture to leave activation requests unanswered for a while.
bool refusesActivation(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool refuses = reply && reply->type != XCB_NONE;
    std::free(reply);
    return refuses;
}

struct WindowManager {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0, clientListStacking = 0, activeWindow = 0, closeWindow = 0, protocols = 0, deleteWindow = 0, changeState = 0,
                wmState = 0, netWmState = 0, hidden = 0;
    // Minimised windows: unmapped by us, still managed.
    std::vector<xcb_window_t> iconic;
    // Managed windows, bottom to top.
    std::vector<xcb_window_t> stack;
    xcb_window_t active = XCB_NONE;

    bool manages(xcb_window_t w) const { return std::find(stack.begin(), stack.end(), w) != stack.end(); }
    bool isIconic(xcb_window_t w) const { return std::find(iconic.begin(), iconic.end(), w) != iconic.end(); }

    void publishLists() {
        const auto n = static_cast<uint32_t>(stack.size());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, clientList, XCB_ATOM_WINDOW, 32, n, stack.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, clientListStacking, XCB_ATOM_WINDOW, 32, n, stack.data());
    }
    void publishActive(xcb_window_t w) {
        if (w == active) return;
        active = w;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, activeWindow, XCB_ATOM_WINDOW, 32, 1, &active);
    }
    void raise(xcb_window_t w) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end());
        stack.push_back(w);
        publishLists();
    }
    void focus(xcb_window_t w) {
        raise(w);
        // Reverting to None: when this window goes, nothing has the focus.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, w, XCB_CURRENT_TIME);
        publishActive(w);
    }
    void manage(xcb_window_t w) {
        if (isIconic(w)) {
            // Mapped again: restored.
            iconic.erase(std::remove(iconic.begin(), iconic.end(), w), iconic.end());
            xcb_delete_property(c, w, netWmState);
        }
        if (!manages(w)) {
            const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
            stack.push_back(w);
        }
        xcb_map_window(c, w);
        // Unframed, the window stays where it asked to be; it is told so in root coordinates.
        if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)) {
            xcb_configure_notify_event_t notice{};
            notice.response_type = XCB_CONFIGURE_NOTIFY;
            notice.event = w;
            notice.window = w;
            notice.x = g->x;
            notice.y = g->y;
            notice.width = g->width;
            notice.height = g->height;
            xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
            std::free(g);
        }
        focus(w);
    }
    void forget(xcb_window_t w) {
        if (!manages(w)) return;
        iconic.erase(std::remove(iconic.begin(), iconic.end(), w), iconic.end());
        stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end());
        publishLists();
        if (active == w) publishActive(XCB_NONE);
    }
    void configure(const xcb_configure_request_event_t& request) {
        uint32_t values[7];
        int n = 0;
        const uint16_t mask = request.value_mask & ~(XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE);
        if (mask & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<uint32_t>(request.x);
        if (mask & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<uint32_t>(request.y);
        if (mask & XCB_CONFIG_WINDOW_WIDTH) values[n++] = request.width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = request.height;
        if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = request.border_width;
        xcb_configure_window(c, request.window, mask, values);
    }
    // Hidden and unmapped, kept in the lists; the focus it had goes nowhere, as on a close.
    void minimise(xcb_window_t w) {
        if (isIconic(w)) return;
        iconic.push_back(w);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32, 1, &hidden);
        const uint32_t state[] = {3, XCB_NONE}; // IconicState
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, wmState, wmState, 32, 2, state);
        xcb_unmap_window(c, w);
        if (active == w) publishActive(XCB_NONE);
    }
    void close(xcb_window_t w) { morvane::testing::sendClientMessage(c, w, protocols, deleteWindow, XCB_CURRENT_TIME); }
};

} // namespace

int main() {
    WindowManager wm;
    wm.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(wm.c)) return 3;
    xcb_connection_t* c = wm.c;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    wm.root = screen->root;
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (xcb_generic_error_t* error = xcb_request_check(c, xcb_change_window_attributes_checked(c, wm.root, XCB_CW_EVENT_MASK, &rootMask))) {
        std::free(error);
        return 4; // another window manager runs
    }
    wm.clientList = intern(c, "_NET_CLIENT_LIST");
    wm.clientListStacking = intern(c, "_NET_CLIENT_LIST_STACKING");
    wm.activeWindow = intern(c, "_NET_ACTIVE_WINDOW");
    wm.closeWindow = intern(c, "_NET_CLOSE_WINDOW");
    wm.protocols = intern(c, "WM_PROTOCOLS");
    wm.deleteWindow = intern(c, "WM_DELETE_WINDOW");
    wm.changeState = intern(c, "WM_CHANGE_STATE");
    wm.wmState = intern(c, "WM_STATE");
    wm.netWmState = intern(c, "_NET_WM_STATE");
    wm.hidden = intern(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t refuseActivation = intern(c, "FENRO_FIXTURE_REFUSES_ACTIVATION");
    const xcb_atom_t supportingCheck = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t supported = intern(c, "_NET_SUPPORTED");

    const xcb_window_t check = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, check, wm.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    const char name[] = "fenro-x11-wm-fixture";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, intern(c, "_NET_WM_NAME"), intern(c, "UTF8_STRING"), 8, sizeof name - 1, name);
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, supportingCheck, XCB_ATOM_WINDOW, 32, 1, &check);
    const xcb_atom_t hints[] = {supported, supportingCheck, wm.clientList, wm.clientListStacking, wm.activeWindow, wm.closeWindow};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm.root, supported, XCB_ATOM_ATOM, 32, sizeof hints / sizeof hints[0], hints);
    wm.publishLists();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm.root, wm.activeWindow, XCB_ATOM_WINDOW, 32, 1, &wm.active);
    // Announced last: whoever waits for it finds the rest in place.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wm.root, supportingCheck, XCB_ATOM_WINDOW, 32, 1, &check);
    xcb_flush(c);

    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST: wm.manage(reinterpret_cast<xcb_map_request_event_t*>(event)->window); break;
        case XCB_CONFIGURE_REQUEST: wm.configure(*reinterpret_cast<xcb_configure_request_event_t*>(event)); break;
        case XCB_UNMAP_NOTIFY: {
            auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (unmap->event == wm.root && !wm.isIconic(unmap->window)) wm.forget(unmap->window);
            break;
        }
        case XCB_DESTROY_NOTIFY: wm.forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window); break;
        case XCB_FOCUS_IN: {
            // Focus given by anyone (a client, a pager) is the active window.
            auto* in = reinterpret_cast<xcb_focus_in_event_t*>(event);
            if (in->mode == XCB_NOTIFY_MODE_NORMAL && in->detail != XCB_NOTIFY_DETAIL_POINTER && wm.manages(in->event))
                wm.publishActive(in->event);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (!wm.manages(message->window)) break;
            if (message->type == wm.activeWindow) {
                if (refusesActivation(c, wm.root, refuseActivation)) break;
                // A minimised window asked for is restored, as window managers do.
                if (wm.isIconic(message->window)) wm.manage(message->window);
                else wm.focus(message->window);
            }
            else if (message->type == wm.closeWindow) wm.close(message->window);
            else if (message->type == wm.changeState && message->data.data32[0] == 3) wm.minimise(message->window);
            break;
        }
        default: break;
        }
        std::free(event);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
