#include "Platform/X11/X11RootNotices.hpp"

#include "Platform/X11/X11Connection.hpp"

#include <atomic>
#include <cstring>

namespace morvane::platform::x11::X11RootNotices {

namespace {

std::atomic<xcb_window_t> noted{0};
std::atomic<xcb_window_t> relayWindow{0};
std::atomic<std::uint32_t> newestTime{0};

// Server times wrap after 49 days: a time is later when it is less than half the range ahead.
bool later(std::uint32_t time, std::uint32_t than) { return than == 0 || static_cast<std::int32_t>(time - than) > 0; }

} // namespace

void beginNoting(xcb_window_t root) { noted.store(root, std::memory_order_release); }

xcb_window_t notedRoot() { return noted.load(std::memory_order_acquire); }

void relayTo(xcb_window_t window) { relayWindow.store(window, std::memory_order_release); }

void note(X11Connection& connection, const xcb_property_notify_event_t& notify) {
    // Only this thread writes the time: a load and a store keep it from going back.
    if (later(notify.time, newestTime.load(std::memory_order_relaxed))) newestTime.store(notify.time, std::memory_order_release);
    const xcb_window_t to = relayWindow.load(std::memory_order_acquire);
    if (to == 0) return;
    auto& ewmh = connection.ewmh();
    if (notify.atom != ewmh._NET_WORKAREA && notify.atom != ewmh._NET_SUPPORTED) return;
    // The notice as the server gave it (its window the root): the receiver takes it for the
    // root's own.
    char event[32];
    std::memset(event, 0, sizeof event);
    std::memcpy(event, &notify, sizeof notify);
    event[0] = XCB_PROPERTY_NOTIFY;
    xcb_send_event(connection.get(), 0, to, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(connection.get());
}

std::uint32_t latestTime() { return newestTime.load(std::memory_order_acquire); }

} // namespace morvane::platform::x11::X11RootNotices
