/*
 * Sorts the managed windows into those on the current desktop and those elsewhere, and asks the
 * window manager to bring one forward. Window data comes from X11WindowList, while activation goes
 * out as client messages to the manager. onEvent feeds two atomics, the latest server time and a
 * count of focus-related notices, so other threads read them without a lock. Until an event with a
 * time has passed through onEvent, activation requests carry XCB_CURRENT_TIME.
 */
#include "Platform/X11/X11WindowCatalog.hpp"

#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

namespace morvane::platform::x11 {

namespace {
constexpr std::uint32_t allDesktops = 0xFFFFFFFFu;
} // namespace

X11WindowSwitching::X11WindowSwitching(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

std::optional<SpaceSnapshot> X11WindowSwitching::spaceSnapshot() {
    auto& c = *connection_;
    // Without a desktop count the window manager keeps no desktops to tell apart.
    const auto count = c.cardinals(c.root(), c.ewmh()._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    if (!count || count->empty()) return std::nullopt;
    const auto read = X11WindowList::readDesktop(c);
    const std::uint32_t current = read.currentDesktop;
    SpaceSnapshot snapshot;
    for (const auto& window : read.windows) {
        // With desktop 1 current, a window on 1, on every desktop or with no desktop set counts as
        // active; one on 0 goes to the inactive set.
        if (!window.desktop || *window.desktop == allDesktops || *window.desktop == current) {
            snapshot.activeSpaceWindowIDs.insert(window.id);
        } else {
            snapshot.inactiveSpaceWindowIDs.insert(window.id);
        }
    }
    return snapshot;
}

bool X11WindowSwitching::activateWindowAcrossSpaces(ProcessID pid, WindowID id) {
    if (id == 0 || pid < 1) return false;
    auto& c = *connection_;
    const auto window = X11WindowList::readWindow(c, id);
    // The caller's pid must still own the window: X ids can be reused, so an id alone might name
    // another program's window.
    if (!window || window->pid != pid) return false;
    const xcb_timestamp_t time = latestServerTime();
    // The desktop switch is sent before the activation, so the manager handles the window once its
    // desktop is the current one.
    if (window->desktop && *window->desktop != allDesktops && *window->desktop != X11WindowList::currentDesktop(c)) {
        c.sendToWindowManager(c.root(), c.ewmh()._NET_CURRENT_DESKTOP, {*window->desktop, time, 0, 0, 0});
    }
    // Source 2, a pager's request: the user asked for this window through us.
    c.sendToWindowManager(id, c.ewmh()._NET_ACTIVE_WINDOW, {2, time, X11WindowList::activeWindow(c), 0, 0});
    xcb_flush(c.get());
    // True means the connection is still up after sending, not that the manager granted the
    // request.
    return c.isAlive();
}

std::optional<std::vector<CatalogWindow>> X11WindowSwitching::catalogWindows() {
    auto& c = *connection_;
    const auto read = X11WindowList::readDesktop(c);
    const std::uint32_t current = read.currentDesktop;
    const xcb_window_t active = read.active;
    std::vector<CatalogWindow> out;
    for (const auto& w : read.windows) {
        // Hidden windows stay in the catalog, flagged; only desktop windows and those whose
        // process is unknown are left out.
        if (w.isDesktop || w.pid <= 0) continue;
        const bool here = !w.desktop || *w.desktop == allDesktops || *w.desktop == current;
        out.push_back({w.id, w.pid, w.title, w.frame, w.hidden, w.id == active, here, w.layer});
    }
    return out;
}

std::optional<WindowID> X11WindowSwitching::activeWindow() {
    const xcb_window_t active = X11WindowList::activeWindow(*connection_);
    if (active == 0 || active == XCB_NONE) return std::nullopt;
    return WindowID{active};
}

// Asks the server each time, where activeWindow may answer from the lists the connection keeps.
std::optional<WindowID> X11WindowSwitching::activeWindowNow() {
    const auto active = connection_->cardinals(connection_->root(), connection_->ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    if (!active || active->empty() || (*active)[0] == 0) return std::nullopt;
    return WindowID{(*active)[0]};
}

bool X11WindowSwitching::takesActivationRequests() {
    return X11WindowList::windowManagerSupports(*connection_, {connection_->ewmh()._NET_ACTIVE_WINDOW});
}

void X11WindowSwitching::onEvent(const xcb_generic_event_t& event) {
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // The mask drops the top bit, which marks events sent by another client, so both kinds reach
    // the same case.
    switch (event.response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == connection_->root() && notify.atom == connection_->ewmh()._NET_ACTIVE_WINDOW)
            activeNotices_.fetch_add(1, std::memory_order_acq_rel);
        time = notify.time;
        break;
    }
    // A window that goes away may take the focus with it before the manager names another.
    case XCB_UNMAP_NOTIFY:
    case XCB_DESTROY_NOTIFY: activeNotices_.fetch_add(1, std::memory_order_acq_rel); return;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    // Key, button and motion events all hold their time at the same offset, so one cast serves the
    // five.
    case XCB_MOTION_NOTIFY: time = reinterpret_cast<const xcb_key_press_event_t&>(event).time; break;
    default: return;
    }
    if (time == XCB_CURRENT_TIME) return;
    // Server time wraps after 49 days; a later one is "after" in the wrapped sense.
    xcb_timestamp_t seen = latestTime_.load(std::memory_order_relaxed);
    // From seen 0xFFFFFFF0 to time 0x10 the signed difference is 32, so the new time wins; from
    // 1000 to 990 it is -10 and the loop ends. A failed exchange reloads seen, so the test runs
    // again against another thread's value.
    while ((seen == XCB_CURRENT_TIME || static_cast<std::int32_t>(time - seen) > 0) &&
           !latestTime_.compare_exchange_weak(seen, time, std::memory_order_relaxed)) {
    }
}

} // namespace morvane::platform::x11
