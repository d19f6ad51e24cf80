/*
 * Turns X properties and replies into X11Window values, and sends the window manager its activate,
 * iconify and close requests. Each window read has two halves: request sends the questions and
 * collect redeems the cookies, so callers send a whole batch before waiting for the first answer.
 * readAll does this for the managed windows and keeps the result in the connection, where read,
 * readShared and readDesktop find it again; readUnmanaged bypasses that store. Single-value reads
 * try the connection's kept state first and ask the server only when there is none.
 */
#include "Platform/X11/X11WindowList.hpp"

#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/X11/X11Connection.hpp"

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>

namespace morvane::platform::x11::X11WindowList {

namespace {

// Every request about one window, sent together; their answers are collected afterwards, so a
// list of windows costs about one round trip to the server instead of a dozen per window.
struct Requests {
    xcb_window_t id = 0;
    // Each cookie has to be redeemed once, by collect; the reply to one that is dropped stays
    // queued in the connection.
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t translate;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t wmClass, applicationId, name, legacyName, extents, state, types, desktop, pid;
    xcb_res_query_client_ids_cookie_t clientIds;
};

// Sends without waiting for any of these answers. Pass the result to collect exactly once, on the
// same connection.
Requests request(X11Connection& connection, xcb_window_t id) {
    xcb_connection_t* c = connection.get();
    auto& ewmh = connection.ewmh();
    // Length counts four-byte units, not bytes: 4096 admits a title of 16384 bytes and 4 admits
    // the four frame extents. Anything longer is cut off.
    auto property = [&](xcb_atom_t atom, xcb_atom_t type, std::uint32_t length) {
        return xcb_get_property(c, 0, id, atom, type, 0, length);
    };
    xcb_res_client_id_spec_t spec{id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return {.id = id,
            .geometry = xcb_get_geometry(c, id),
            .translate = xcb_translate_coordinates(c, id, connection.root(), 0, 0),
            .attributes = xcb_get_window_attributes(c, id),
            .wmClass = property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024),
            .applicationId = property(connection.atom("_GTK_APPLICATION_ID"), XCB_ATOM_ANY, 256),
            .name = property(ewmh._NET_WM_NAME, XCB_ATOM_ANY, 4096),
            .legacyName = property(XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 4096),
            .extents = property(ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4),
            .state = property(ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64),
            .types = property(ewmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 64),
            .desktop = property(ewmh._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1),
            .pid = property(ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1),
            .clientIds = xcb_res_query_client_ids(c, 1, &spec)};
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)>;

// A window destroyed between request and answer yields an error and no reply. The helpers below
// take the empty pointer as a property that is not set.
PropertyReply propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    return quietReply(xcb_get_property_reply(c, cookie, &error), error);
}

// The value length is in bytes, so 16 bytes give four values. A property of another format gives
// an empty list, since its bytes could not be read as 32-bit values.
std::vector<std::uint32_t> cardinalsOf(const PropertyReply& reply) {
    if (!reply || reply->format != 32 || reply->type == XCB_ATOM_NONE) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

// The length comes from the reply rather than from a terminator, so null bytes inside the value
// survive; the WM_CLASS split in collect relies on that.
std::string textOf(const PropertyReply& reply) {
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return {};
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

bool has(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Geometry, position and attributes are required, and lacking one of them means no window. Any
// other missing answer just leaves its field at the default, so a client that sets few hints is
// still listed.
std::optional<X11Window> collect(X11Connection& connection, const Requests& requests) {
    xcb_connection_t* c = connection.get();
    auto& ewmh = connection.ewmh();
    xcb_generic_error_t* error = nullptr;
    // Every answer is collected, even when an early one says the window is gone.
    auto geometry = quietReply(xcb_get_geometry_reply(c, requests.geometry, &error), error);
    error = nullptr;
    auto translated = quietReply(xcb_translate_coordinates_reply(c, requests.translate, &error), error);
    error = nullptr;
    auto attributes = quietReply(xcb_get_window_attributes_reply(c, requests.attributes, &error), error);
    error = nullptr;
    auto clientIds = quietReply(xcb_res_query_client_ids_reply(c, requests.clientIds, &error), error);
    const auto wmClass = propertyReply(c, requests.wmClass);
    const auto applicationId = propertyReply(c, requests.applicationId);
    const auto name = propertyReply(c, requests.name);
    const auto legacyName = propertyReply(c, requests.legacyName);
    const auto extents = cardinalsOf(propertyReply(c, requests.extents));
    const auto state = cardinalsOf(propertyReply(c, requests.state));
    const auto types = cardinalsOf(propertyReply(c, requests.types));
    const auto desktop = cardinalsOf(propertyReply(c, requests.desktop));
    const auto pid = cardinalsOf(propertyReply(c, requests.pid));
    if (!geometry || !translated || !attributes) return std::nullopt;

    X11Window window;
    window.id = requests.id;
    window.frame = {{static_cast<double>(translated->dst_x), static_cast<double>(translated->dst_y)},
                    {static_cast<double>(geometry->width), static_cast<double>(geometry->height)}};
    // Taken before the extents are added, while the frame still equals the client's area.
    window.clientSize = window.frame.size;
    // A client at (105, 130) of 800 by 600 with extents 5, 5, 30, 5 gets a frame at (100, 100) of
    // 810 by 635. With any other number of values the frame stays the client's area.
    if (extents.size() == 4) {
        const double left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
        window.extents = std::array<double, 4>{left, right, top, bottom};
        window.frame = {{window.frame.origin.x - left, window.frame.origin.y - top},
                        {window.frame.size.width + left + right, window.frame.size.height + top + bottom}};
    }
    // Viewable requires the ancestors to be mapped too, so a client inside an unmapped frame does
    // not count as mapped.
    window.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // WM_CLASS is two strings: the instance, then the class.
    const std::string classes = textOf(wmClass);
    // "xterm\0XTerm\0" gives instance "xterm" and class "XTerm". With no null byte the whole text
    // becomes the instance and the class stays empty.
    window.instanceName = classes.substr(0, classes.find('\0'));
    if (const auto split = classes.find('\0'); split != std::string::npos) {
        const std::string rest = classes.substr(split + 1);
        window.className = rest.substr(0, rest.find('\0'));
    }
    window.applicationId = textOf(applicationId);
    window.applicationId = window.applicationId.substr(0, window.applicationId.find('\0'));
    window.title = textOf(name);
    // The older WM_NAME is used only when _NET_WM_NAME is unset or empty.
    if (window.title.empty()) window.title = textOf(legacyName);
    if (clientIds) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(clientIds.get()); it.rem; xcb_res_client_id_value_next(&it)) {
            // The value count is checked before the value is read, as an entry may come without
            // one. The first entry that holds a pid ends the search.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1) {
                window.pid = static_cast<ProcessID>(*xcb_res_client_id_value_value(it.data));
                // Set only here, so a pid taken from _NET_WM_PID below leaves it false.
                window.pidFromServer = window.pid > 0;
                break;
            }
        }
    }
    // A client on another machine (or a server without X-Resource) only says what it claims.
    if (window.pid == 0 && !pid.empty()) window.pid = static_cast<ProcessID>(pid[0]);
    window.hidden = has(state, ewmh._NET_WM_STATE_HIDDEN);
    window.isDesktop = has(types, ewmh._NET_WM_WINDOW_TYPE_DESKTOP);
    window.isMenu = has(types, ewmh._NET_WM_WINDOW_TYPE_POPUP_MENU) || has(types, ewmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU) ||
                    has(types, ewmh._NET_WM_WINDOW_TYPE_MENU);
    using Key = WindowLevelKey;
    auto level = [](Key key) { return VirtualWindowServer::levelForKey(key); };
    // The first match wins: a dock that also asks to be above gets the dock level, not the
    // floating one.
    if (window.isDesktop) window.layer = level(Key::desktop);
    else if (has(types, ewmh._NET_WM_WINDOW_TYPE_DOCK)) window.layer = level(Key::dock);
    else if (has(types, ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION)) window.layer = level(Key::status);
    else if (has(state, ewmh._NET_WM_STATE_ABOVE)) window.layer = level(Key::floating);
    else if (has(state, ewmh._NET_WM_STATE_BELOW)) window.layer = level(Key::backstopMenu);
    else window.layer = level(Key::normal);
    // Left empty when unset, which isOnScreen takes as being on the current desktop; a default of
    // 0 would tie the window to the first one.
    if (!desktop.empty()) window.desktop = desktop[0];
    return window;
}

} // namespace

// Costs a full window read when the connection has not kept the window; a window that is gone
// gives 0, the same as an unknown process.
ProcessID processOf(X11Connection& connection, xcb_window_t window) {
    const auto found = readWindow(connection, window);
    return found ? found->pid : 0;
}

// A kept window is returned without asking the server; otherwise one batch of requests is sent and
// awaited.
std::optional<X11Window> readWindow(X11Connection& connection, xcb_window_t id) {
    if (id == 0) return std::nullopt;
    if (auto kept = connection.keptWindow(id)) return kept;
    return collect(connection, request(connection, id));
}

namespace {

// The client's ancestor just below the root (its frame), when it has been reparented; its
// structure notices are selected and it is noted as the client's frame.
void watchFrame(X11Connection& connection, xcb_window_t client, std::uint32_t mask) {
    // Climbs one parent per query, each a round trip of its own. For a client inside an inner
    // window inside a frame, the third query finds the root as parent and the frame is watched. If
    // four queries do not reach the root, nothing is watched.
    xcb_connection_t* c = connection.get();
    xcb_window_t window = client;
    // A frame is seldom more than a couple of windows deep.
    for (int depth = 0; depth < 4; ++depth) {
        xcb_generic_error_t* error = nullptr;
        auto tree = quietReply(xcb_query_tree_reply(c, xcb_query_tree(c, window), &error), error);
        if (!tree || tree->parent == XCB_NONE) return;
        if (tree->parent == connection.root()) {
            // The client is itself a child of the root, so no frame surrounds it and there is
            // nothing more to select.
            if (window == client) return;
            // The checked request with its reply discarded also drops the error that comes back if
            // the frame has gone meanwhile, so it does not turn up among the events.
            xcb_discard_reply(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask).sequence);
            connection.noteFrame(window, client);
            return;
        }
        window = tree->parent;
    }
}

// Tries the recent result, then takes the reading and tries again, so callers that arrive together
// share one read. After that it refreshes the root's lists if they are stale, reads the windows
// that need it and hands them to the reading to be kept.
X11Connection::WindowsRead readAll(X11Connection& connection) {
    if (auto recent = connection.recentWindows()) return std::move(*recent);
    X11Connection::WindowsReading reading(connection);
    // Another reader may have read them while this one waited.
    if (auto recent = connection.recentWindows()) return std::move(*recent);
    xcb_connection_t* c = connection.get();
    if (reading.listsStale) {
        // All four in one round trip; the stacking order when the manager keeps one.
        auto& ewmh = connection.ewmh();
        const auto stacking = connection.askCardinals(connection.root(), ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        const auto clients = connection.askCardinals(connection.root(), ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW);
        const auto active = connection.askCardinals(connection.root(), ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        const auto desktop = connection.askCardinals(connection.root(), ewmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
        // Both lists were asked for, so both answers are collected before one is chosen.
        auto listed = connection.cardinals(stacking);
        auto plain = connection.cardinals(clients);
        // Only a missing stacking list falls back; an empty one stands. The plain list runs from
        // the oldest window to the newest, so reversed below it puts the newest first.
        if (!listed) listed = std::move(plain);
        // Cleared even when neither list was answered, so that the order of an earlier reading
        // does not live on.
        reading.order.clear();
        // The hint lists bottom to top.
        if (listed) reading.order.assign(listed->rbegin(), listed->rend());
        const auto activeValue = connection.cardinals(active);
        reading.active = activeValue && !activeValue->empty() ? (*activeValue)[0] : 0;
        const auto desktopValue = connection.cardinals(desktop);
        reading.currentDesktop = desktopValue && !desktopValue->empty() ? (*desktopValue)[0] : 0;
    }
    // Only these windows are asked about again; tracked tells whether a window's events were
    // already selected by an earlier reading.
    const auto asks = reading.stale(reading.order);
    // A window seen for the first time tells of its changes from before it is read: the
    // server handles one client's requests in order.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const auto& ask : asks) {
        // A window may vanish after it was listed; discarding the checked reply keeps that error
        // out of the event stream.
        if (!ask.tracked) xcb_discard_reply(c, xcb_change_window_attributes_checked(c, ask.id, XCB_CW_EVENT_MASK, &mask).sequence);
    }
    std::vector<Requests> pending;
    pending.reserve(asks.size());
    // All requests go out before the first collect. Joining the two loops would cost a round trip
    // per window.
    for (const auto& ask : asks) pending.push_back(request(connection, ask.id));
    std::vector<std::pair<xcb_window_t, std::optional<X11Window>>> read;
    read.reserve(pending.size());
    // A window that went away is passed on with its id and an empty value, so keep learns of it
    // too.
    for (const auto& requests : pending) read.emplace_back(requests.id, collect(connection, requests));
    // A window seen for the first time: the frame a window manager put it in is watched too,
    // since the manager moves the frame (a title-bar drag) without telling the client until the
    // move ends.
    for (const auto& ask : asks) {
        if (!ask.tracked) watchFrame(connection, ask.id, mask);
    }
    return reading.keep(std::move(read));
}

} // namespace

// Copies the whole table, so the caller may change its vector freely. Prefer readShared where
// reading is enough.
std::vector<X11Window> read(X11Connection& connection) { return *readAll(connection).windows; }

// The table is const and shared: it stays valid as long as the caller holds the pointer, and must
// not be altered through it.
SharedDesktop readShared(X11Connection& connection) {
    auto all = readAll(connection);
    return {.windows = std::move(all.windows), .active = all.active, .currentDesktop = all.currentDesktop};
}

Desktop readDesktop(X11Connection& connection) {
    auto all = readAll(connection);
    return {.windows = *all.windows, .active = all.active, .currentDesktop = all.currentDesktop};
}

// Works in two batches: attributes of all the root's children first, then the full set of requests
// for those that pass. The costly dozen per window is thus spent only on visible override-redirect
// windows.
std::vector<X11Window> readUnmanaged(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    xcb_generic_error_t* error = nullptr;
    auto tree = quietReply(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), &error), error);
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The tree lists the root's children bottom to top; every attribute request goes out first.
    std::vector<std::pair<xcb_window_t, xcb_get_window_attributes_cookie_t>> asked;
    asked.reserve(static_cast<std::size_t>(count));
    // Counting down turns the server's order A, B, C into C, B, A, frontmost first; both later
    // loops preserve it.
    for (int i = count - 1; i >= 0; --i) asked.emplace_back(children[i], xcb_get_window_attributes(c, children[i]));
    std::vector<Requests> pending;
    for (const auto& [id, cookie] : asked) {
        error = nullptr;
        auto attributes = quietReply(xcb_get_window_attributes_reply(c, cookie, &error), error);
        if (!attributes || !attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // An input-only window draws nothing, so it has no place in a list of what is seen.
        if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
        pending.push_back(request(connection, id));
    }
    std::vector<X11Window> windows;
    windows.reserve(pending.size());
    for (const auto& requests : pending) {
        auto window = collect(connection, requests);
        // Checked again because the window may have closed or been unmapped since the first batch.
        if (!window || !window->mapped) continue;
        // Replaces the layer collect derived from the hints, as the manager does not stack these
        // windows.
        window->layer = VirtualWindowServer::levelForKey(window->isMenu ? WindowLevelKey::popUpMenu : WindowLevelKey::screenSaver);
        windows.push_back(std::move(*window));
    }
    return windows;
}

// Copies the matching windows. A pid of 0 selects those whose process could not be told.
std::vector<X11Window> ofProcess(const std::vector<X11Window>& windows, ProcessID pid) {
    std::vector<X11Window> own;
    for (const auto& window : windows) {
        if (window.pid == pid) own.push_back(window);
    }
    return own;
}

// Uses the connection's kept lists when there are any, else makes one round trip. 0 stands both
// for no active window and for no answer.
xcb_window_t activeWindow(X11Connection& connection) {
    if (const auto kept = connection.keptLists()) return kept->active;
    const auto active = connection.cardinals(connection.root(), connection.ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    return active && !active->empty() ? (*active)[0] : 0;
}

// Desktop 0 is also the answer when the manager names none, so a result of 0 does not prove that
// desktops exist.
std::uint32_t currentDesktop(X11Connection& connection) {
    if (const auto kept = connection.keptLists()) return kept->currentDesktop;
    const auto desktop = connection.cardinals(connection.root(), connection.ewmh()._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL);
    return desktop && !desktop->empty() ? (*desktop)[0] : 0;
}

// Sends no desktop switch of its own, unlike X11WindowSwitching::activateWindowAcrossSpaces;
// whether the desktop changes is left to the manager.
void activate(X11Connection& connection, xcb_window_t window) {
    // Source 2, a pager's request: the window manager honours it without a user timestamp.
    connection.sendToWindowManager(window, connection.ewmh()._NET_ACTIVE_WINDOW,
                                   {2, XCB_CURRENT_TIME, activeWindow(connection), 0, 0});
    xcb_flush(connection.get());
}

// The first data word holds the wanted state, and iconic is the one that ICCCM lets a client ask
// for through this message.
void iconify(X11Connection& connection, xcb_window_t window) {
    connection.sendToWindowManager(window, connection.atom("WM_CHANGE_STATE"), {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    xcb_flush(connection.get());
}

void close(X11Connection& connection, xcb_window_t window) {
    if (windowManagerSupports(connection, {connection.ewmh()._NET_CLOSE_WINDOW})) {
        // The time comes first and the source second here, the reverse of _NET_ACTIVE_WINDOW.
        connection.sendToWindowManager(window, connection.ewmh()._NET_CLOSE_WINDOW, {XCB_CURRENT_TIME, 2, 0, 0, 0});
        return;
    }
    // Zeroed at the start, so the data words not set below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = connection.atom("WM_PROTOCOLS");
    message.data.data32[0] = connection.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask the server delivers the message to the client that created the window, so
    // this must be the client's own window and not its frame.
    xcb_send_event(connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // After the request, as sendToWindowManager does.
    connection.noteWindowChange(window);
}

// Takes up to three round trips, each made only if the one before it succeeded. Nothing is kept
// between calls, so a manager that is replaced is noticed on the next call.
bool windowManagerSupports(X11Connection& connection, std::initializer_list<xcb_atom_t> hints) {
    auto& ewmh = connection.ewmh();
    // A running manager keeps a window of its own that names itself.
    const auto check = connection.cardinals(connection.root(), ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
    if (!check || check->empty()) return false;
    const auto self = connection.cardinals((*check)[0], ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
    // The property on the root can outlast its manager and name a window that is gone or an id
    // since given to another; only a live check window points to itself.
    if (!self || self->empty() || (*self)[0] != (*check)[0]) return false;
    const auto supported = connection.cardinals(connection.root(), ewmh._NET_SUPPORTED, XCB_ATOM_ATOM);
    // An empty hint list is true as soon as _NET_SUPPORTED can be read, which makes it a plain
    // test for a running manager.
    return supported && std::all_of(hints.begin(), hints.end(), [&](xcb_atom_t hint) { return has(*supported, hint); });
}

// With desktop 2 current, a mapped window on 2, on every desktop or with no desktop set passes,
// and one on 0 does not.
bool isOnScreen(const X11Window& window, std::uint32_t current) {
    return window.mapped && !window.hidden && (!window.desktop || *window.desktop == current || *window.desktop == 0xFFFFFFFFu);
}

} // namespace morvane::platform::x11::X11WindowList
