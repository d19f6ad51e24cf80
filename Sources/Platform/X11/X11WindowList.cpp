#include "Platform/X11/X11WindowList.hpp"

#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/X11/X11Connection.hpp"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>

namespace morvane::platform::x11::X11WindowList {

namespace {

bool contains(const std::optional<std::vector<std::uint32_t>>& atoms, xcb_atom_t atom) {
    return atoms && std::find(atoms->begin(), atoms->end(), atom) != atoms->end();
}

} // namespace

ProcessID processOf(X11Connection& connection, xcb_window_t window) {
    xcb_connection_t* c = connection.get();
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t* error = nullptr;
    auto reply = connection.take(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), &error), nullptr);
    if (error) std::free(error);
    if (reply) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
                return static_cast<ProcessID>(*xcb_res_client_id_value_value(it.data));
        }
    }
    // A client on another machine (or a server without X-Resource) only says what it claims.
    const auto pid = connection.cardinals(window, connection.ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL);
    return pid && !pid->empty() ? static_cast<ProcessID>((*pid)[0]) : 0;
}

std::optional<X11Window> readWindow(X11Connection& connection, xcb_window_t id) {
    xcb_connection_t* c = connection.get();
    auto& ewmh = connection.ewmh();
    auto geometryCookie = xcb_get_geometry(c, id);
    auto translateCookie = xcb_translate_coordinates(c, id, connection.root(), 0, 0);
    auto attributesCookie = xcb_get_window_attributes(c, id);
    auto classCookie = xcb_icccm_get_wm_class(c, id);
    xcb_generic_error_t* error = nullptr;
    auto geometry = connection.take(xcb_get_geometry_reply(c, geometryCookie, &error), nullptr);
    if (error) std::free(error), error = nullptr;
    auto translated = connection.take(xcb_translate_coordinates_reply(c, translateCookie, &error), nullptr);
    if (error) std::free(error), error = nullptr;
    auto attributes = connection.take(xcb_get_window_attributes_reply(c, attributesCookie, &error), nullptr);
    if (error) std::free(error), error = nullptr;
    xcb_icccm_get_wm_class_reply_t wmClass{};
    const bool hasClass = xcb_icccm_get_wm_class_reply(c, classCookie, &wmClass, &error) != 0;
    if (error) std::free(error), error = nullptr;
    if (!geometry || !translated || !attributes) {
        if (hasClass) xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        return std::nullopt;
    }
    X11Window window;
    window.id = id;
    window.frame = {{static_cast<double>(translated->dst_x), static_cast<double>(translated->dst_y)},
                    {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
    window.clientSize = window.frame.size;
    if (const auto extents = connection.cardinals(id, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL); extents && extents->size() == 4) {
        const double left = (*extents)[0], right = (*extents)[1], top = (*extents)[2], bottom = (*extents)[3];
        window.frame = {{window.frame.origin.x - left, window.frame.origin.y - top},
                        {window.frame.size.width + left + right, window.frame.size.height + top + bottom}};
    }
    window.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (hasClass) {
        window.instanceName = wmClass.instance_name ? wmClass.instance_name : "";
        window.className = wmClass.class_name ? wmClass.class_name : "";
        xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    }
    if (auto name = connection.text(id, ewmh._NET_WM_NAME); name && !name->empty()) {
        window.title = *name;
    } else if (auto legacy = connection.text(id, XCB_ATOM_WM_NAME)) {
        window.title = *legacy;
    }
    window.pid = processOf(connection, id);
    const auto state = connection.cardinals(id, ewmh._NET_WM_STATE, XCB_ATOM_ATOM);
    const auto types = connection.cardinals(id, ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM);
    window.hidden = contains(state, ewmh._NET_WM_STATE_HIDDEN);
    window.isDesktop = contains(types, ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    using Key = WindowLevelKey;
    auto level = [](Key key) { return VirtualWindowServer::levelForKey(key); };
    if (window.isDesktop) window.layer = level(Key::desktop);
    else if (contains(types, ewmh._NET_WM_WINDOW_TYPE_DOCK)) window.layer = level(Key::dock);
    else if (contains(types, ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)) window.layer = level(Key::status);
    else if (contains(state, ewmh._NET_WM_STATE_ABOVE)) window.layer = level(Key::floating);
    else if (contains(state, ewmh._NET_WM_STATE_BELOW)) window.layer = level(Key::backstopMenu);
    else window.layer = level(Key::normal);
    if (const auto desktop = connection.cardinals(id, ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL); desktop && !desktop->empty())
        window.desktop = (*desktop)[0];
    return window;
}

std::vector<X11Window> read(X11Connection& connection) {
    auto stacking = connection.cardinals(connection.root(), connection.ewmh()._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
    if (!stacking) stacking = connection.cardinals(connection.root(), connection.ewmh()._NET_CLIENT_LIST, XCB_ATOM_WINDOW);
    std::vector<X11Window> windows;
    if (!stacking) return windows;
    // The hint lists bottom to top.
    for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
        if (auto window = readWindow(connection, *it)) windows.push_back(std::move(*window));
    }
    return windows;
}

xcb_window_t activeWindow(X11Connection& connection) {
    const auto active = connection.cardinals(connection.root(), connection.ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    return active && !active->empty() ? (*active)[0] : 0;
}

std::uint32_t currentDesktop(X11Connection& connection) {
    const auto desktop = connection.cardinals(connection.root(), connection.ewmh()._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    return desktop && !desktop->empty() ? (*desktop)[0] : 0;
}

void activate(X11Connection& connection, xcb_window_t window) {
    // Source 2, a pager's request: the window manager honours it without a user timestamp.
    connection.sendToWindowManager(window, connection.ewmh()._NET_ACTIVE_WINDOW,
                                   {2, XCB_CURRENT_TIME, activeWindow(connection), 0, 0});
    xcb_flush(connection.get());
}

void iconify(X11Connection& connection, xcb_window_t window) {
    connection.sendToWindowManager(window, connection.atom("WM_CHANGE_STATE"), {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    xcb_flush(connection.get());
}

bool isOnScreen(const X11Window& window, std::uint32_t current) {
    return window.mapped && !window.hidden && (!window.desktop || *window.desktop == current || *window.desktop == 0xFFFFFFFFu);
}

} // namespace morvane::platform::x11::X11WindowList
