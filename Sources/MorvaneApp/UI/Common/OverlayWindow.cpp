#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>
#include <QWindow>

#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::app {

Qt::WindowFlags OverlayWindowPolicy::windowFlags() const {
    if (framed()) {
        return Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowMaximizeButtonHint;
    }
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    if (!takesFocus()) flags |= Qt::WindowDoesNotAcceptFocus;
    // A click-through overlay is override-redirect: the window manager never lists it among the
    // windows (so nothing takes it for the window under the pointer or in front), never gives it
    // the focus, and it stays above the managed windows.
    if (clickThrough()) flags |= Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint;
    return flags;
}

std::vector<const char*> OverlayWindowPolicy::states() const {
    std::vector<const char*> names = {"_NET_WM_STATE_ABOVE"};
    if (sticky) names.push_back("_NET_WM_STATE_STICKY");
    if (skipsTaskbar) {
        names.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        names.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    return names;
}

namespace OverlayWindow {

namespace {

xcb_connection_t* connection() {
    if (!isX11()) return nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->connection();
    return nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    // Atoms live as long as the server: each name is asked for once per connection (this runs on
    // the main thread only).
    static xcb_connection_t* cachedFor = nullptr;
    static std::map<std::string, xcb_atom_t, std::less<>> cached;
    if (cachedFor != c) {
        cached.clear();
        cachedFor = c;
    }
    if (auto it = cached.find(name); it != cached.end()) return it->second;
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str());
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    if (a != XCB_ATOM_NONE) cached.emplace(name, a);
    return a;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

void sendClientMessage(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::array<uint32_t, 5> data) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

bool isX11() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_connection_t* x11Connection() { return connection(); }

namespace {

// A question sent ahead on this connection, not yet read (main thread only).
struct AskedAhead {
    xcb_connection_t* connection = nullptr;
    xcb_get_selection_owner_cookie_t cookie{};
};
std::optional<AskedAhead>& askedAhead() {
    static std::optional<AskedAhead> asked;
    return asked;
}

xcb_atom_t compositorSelection(xcb_connection_t* c) {
    int screen = 0;
    return atom(c, "_NET_WM_CM_S" + std::to_string(screen));
}

} // namespace

namespace {
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_window_t window, const char* name) {
    const xcb_atom_t property = atom(c, name);
    if (property == XCB_ATOM_NONE) return std::nullopt;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}
} // namespace

bool onCurrentDesktop(const QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->internalWinId()) return true;
    const auto desktop = cardinal(c, static_cast<xcb_window_t>(window->internalWinId()), "_NET_WM_DESKTOP");
    if (!desktop || *desktop == 0xFFFFFFFFu) return true;
    const auto current = cardinal(c, rootOf(c), "_NET_CURRENT_DESKTOP");
    return !current || *current == *desktop;
}

bool compositorActive() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_atom_t selection = compositorSelection(c);
    if (selection == XCB_ATOM_NONE) return false;
    auto& asked = askedAhead();
    const auto cookie = asked && asked->connection == c ? asked->cookie : xcb_get_selection_owner(c, selection);
    asked.reset();
    auto* reply = xcb_get_selection_owner_reply(c, cookie, nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

void askCompositorAhead() {
    xcb_connection_t* c = connection();
    if (!c) return;
    auto& asked = askedAhead();
    // One question ahead at a time: an unread one is as fresh.
    if (asked && asked->connection == c) return;
    const xcb_atom_t selection = compositorSelection(c);
    if (selection == XCB_ATOM_NONE) return;
    asked = AskedAhead{c, xcb_get_selection_owner(c, selection)};
    xcb_flush(c);
}

void prepare(QWidget* window, const OverlayWindowPolicy& policy) {
    window->setWindowFlags(policy.windowFlags());
    window->setAttribute(Qt::WA_ShowWithoutActivating, !policy.takesFocus());
    const bool translucent = !policy.framed() && (!isX11() || compositorActive());
    // Without a compositor an ARGB window would show its clear parts black: no ARGB visual then,
    // and the bounding shape keeps the undrawn parts out of the window.
    if (!policy.framed()) {
        window->setAttribute(Qt::WA_TranslucentBackground, translucent);
        window->setAttribute(Qt::WA_NoSystemBackground, translucent);
    }
    xcb_connection_t* c = connection();
    if (!c) return;
    // The window manager reads the state and the desktop when it takes the window on (a request
    // sent before that is lost), and Qt keeps atoms it finds there when it adds its own.
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::vector<xcb_atom_t> states;
    for (const char* name : policy.states()) states.push_back(atom(c, name));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, static_cast<uint32_t>(states.size()), states.data());
    if (policy.sticky) {
        const uint32_t all = 0xFFFFFFFFu;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    xcb_flush(c);
    if (!translucent && !policy.framed()) setVisibleRegion(window, QRegion());
}

void applyAfterShow(QWidget* window, const OverlayWindowPolicy& policy) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    // Asked again of the window manager for a window it already manages (shown before):
    // _NET_WM_STATE add (1) each state, two a message, _NET_WM_DESKTOP all desktops.
    const auto names = policy.states();
    for (std::size_t i = 0; i < names.size(); i += 2) {
        sendClientMessage(c, id, state, {1, atom(c, names[i]), i + 1 < names.size() ? atom(c, names[i + 1]) : 0u, 1, 0});
    }
    if (policy.sticky) sendClientMessage(c, id, atom(c, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, 1, 0, 0, 0});
    if (policy.clickThrough()) {
        // An empty input shape: every click goes to the window below.
        xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
    }
    xcb_flush(c);
}

void show(QWidget* window, const OverlayWindowPolicy& policy) {
    prepare(window, policy);
    window->show();
    applyAfterShow(window, policy);
}

void setVisibleRegion(QWidget* window, const QRegion& region) {
    if (!isX11() || compositorActive()) return;
    setBoundingShape(window, region);
}

namespace {

// The native window the widget shows in now: the toolkit may replace it when the window is
// shown (a translucent one gets a new visual) while the widget still answers the first one's id.
xcb_window_t liveWindow(QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && handle->handle()) return static_cast<xcb_window_t>(handle->winId());
    return static_cast<xcb_window_t>(window->winId());
}

void sendBoundingShape(xcb_connection_t* c, QWidget* window, xcb_shape_op_t op, const QRegion& region) {
    const auto id = liveWindow(window);
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(static_cast<std::size_t>(region.rectCount()));
    const double ratio = window->devicePixelRatioF();
    for (const QRect& r : region) {
        rects.push_back(xcb_rectangle_t{static_cast<int16_t>(r.x() * ratio), static_cast<int16_t>(r.y() * ratio),
                                        static_cast<uint16_t>(r.width() * ratio), static_cast<uint16_t>(r.height() * ratio)});
    }
    xcb_shape_rectangles(c, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, static_cast<uint32_t>(rects.size()),
                         rects.empty() ? nullptr : rects.data());
}

} // namespace

void setBoundingShape(QWidget* window, const QRegion& region) {
    xcb_connection_t* c = connection();
    if (!c) return;
    sendBoundingShape(c, window, XCB_SHAPE_SO_SET, region);
    xcb_flush(c);
}

void changeBoundingShape(QWidget* window, const QRegion& removed, const QRegion& added) {
    if (removed.isEmpty() && added.isEmpty()) return;
    xcb_connection_t* c = connection();
    if (!c) return;
    if (!removed.isEmpty()) sendBoundingShape(c, window, XCB_SHAPE_SO_SUBTRACT, removed);
    if (!added.isEmpty()) sendBoundingShape(c, window, XCB_SHAPE_SO_UNION, added);
    xcb_flush(c);
}

QPropertyAnimation* fadeOpacity(QWidget* window, double from, double to, double seconds) {
    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(int(seconds * 1000));
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return fade;
}

std::uint32_t inputFocusWindow() {
    xcb_connection_t* c = connection();
    if (!c) return 0;
    std::uint32_t focus = 0;
    if (auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
        // PointerRoot (1) and None (0) name no window to go back to.
        if (reply->focus > 1) focus = reply->focus;
        free(reply);
    }
    return focus;
}

std::uint32_t takeInputFocus(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->isVisible()) return 0;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const std::uint32_t previous = inputFocusWindow();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    xcb_flush(c);
    return previous == id ? 0 : previous;
}

void restoreInputFocus(std::uint32_t previous) {
    xcb_connection_t* c = connection();
    if (!c || previous == 0) return;
    // The window may be gone by now: the request's error is checked and dropped, never fatal.
    const auto cookie = xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, previous, XCB_CURRENT_TIME);
    if (auto* error = xcb_request_check(c, cookie)) free(error);
}

namespace {

// The child of the root that holds `window`: its window manager's frame, or the window itself.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root) {
    for (int depth = 0; depth < 8 && window != XCB_NONE; ++depth) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree) return XCB_NONE;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root) return window;
        window = parent;
    }
    return XCB_NONE;
}

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

std::optional<Box> boxOf(xcb_connection_t* c, xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry) return std::nullopt;
    const Box box{geometry->x, geometry->y, geometry->width, geometry->height};
    free(geometry);
    return box;
}

// The X windows of this program's own top levels.
std::vector<xcb_window_t> ownWindows() {
    std::vector<xcb_window_t> ours;
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle()) ours.push_back(static_cast<xcb_window_t>(w->winId()));
    }
    return ours;
}

// Whether `window` bypasses the window manager and is shown: an open menu, a tooltip.
bool isShownPopup(xcb_connection_t* c, xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool popup = attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return popup;
}

// The process of the client that made `window`, as the X server records it (X-Resource); 0 when
// it cannot tell. A pop-up carries no hints of its own to ask instead.
platform::ProcessID clientProcessOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto* reply = xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr);
    if (!reply) return 0;
    platform::ProcessID pid = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem && pid == 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1) {
            pid = static_cast<platform::ProcessID>(*xcb_res_client_id_value_value(it.data));
        }
    }
    free(reply);
    return pid;
}

} // namespace

bool popupShownBy(platform::ProcessID pid) {
    xcb_connection_t* c = connection();
    if (!c || pid <= 0) return false;
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    bool shown = false;
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !shown; ++i) {
        shown = isShownPopup(c, children[i]) && clientProcessOf(c, children[i]) == pid;
    }
    free(tree);
    return shown;
}

int lowerCoveringPopups(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->isVisible()) return 0;
    const xcb_window_t root = rootOf(c);
    const xcb_window_t top = topLevelOf(c, static_cast<xcb_window_t>(window->winId()), root);
    const auto box = top != XCB_NONE ? boxOf(c, top) : std::nullopt;
    if (!box) return 0;
    const auto ours = ownWindows();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_window_t> above;
    bool past = false;
    // Bottom to top: what comes after our window lies above it.
    for (int i = 0; i < count; ++i) {
        if (children[i] == top) past = true;
        else if (past && std::find(ours.begin(), ours.end(), children[i]) == ours.end()) above.push_back(children[i]);
    }
    free(tree);
    int moved = 0;
    for (const xcb_window_t other : above) {
        if (!isShownPopup(c, other)) continue;
        const auto otherBox = boxOf(c, other);
        if (!otherBox || !otherBox->overlaps(*box)) continue;
        const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
        const auto cookie = xcb_configure_window_checked(c, other, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        // The menu may have closed meanwhile: its error is dropped.
        if (auto* error = xcb_request_check(c, cookie)) free(error);
        else ++moved;
    }
    return moved;
}

} // namespace OverlayWindow

} // namespace morvane::app
