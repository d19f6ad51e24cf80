#include "MorvaneApp/UI/Common/ToolkitRootNotices.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "Platform/X11/X11RootNotices.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace morvane::app::ToolkitRootNotices {

namespace {

namespace roots = platform::x11::X11RootNotices;

// Main thread only.
struct Relay {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_window_t root = 0;
    std::uint32_t sentTime = 0;
    // A time sent that Qt has not handled yet, and what runs once it has.
    bool inFlight = false;
    std::function<void()> caughtUp;
    QTimer* fallback = nullptr;
};
Relay relay;

void caughtUp() {
    if (!relay.inFlight) return;
    relay.inFlight = false;
    if (relay.fallback) relay.fallback->stop();
    if (auto then = std::exchange(relay.caughtUp, {})) then();
}

// Sees the time notice as Qt dispatches it, just before Qt takes its time: what waited runs on
// the next turn of the event loop, after Qt has.
class TimeNoticeWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (!relay.inFlight || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY || !(event->response_type & 0x80)) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window != relay.root || notify->atom != XCB_ATOM_NONE || notify->time != relay.sentTime) return false;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { caughtUp(); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void leaveOut() {
    const xcb_window_t root = roots::notedRoot();
    if (relay.window != 0 || root == 0) return;
    xcb_connection_t* c = OverlayWindow::x11Connection();
    if (!c) return;
    // Only a root of the server Qt speaks to (both connections take the same display).
    bool ours = false;
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c)); screens.rem > 0; xcb_screen_next(&screens)) ours = ours || screens.data->root == root;
    if (!ours) return;
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    if (!attributes) return;
    const std::uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    if ((mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) return;
    // The window the notices come to: never mapped, and sent notices with no mask reach only the
    // connection that made it.
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    relay = {.connection = c, .window = window, .root = root, .sentTime = roots::latestTime()};
    static TimeNoticeWatch watch;
    QCoreApplication::instance()->installNativeEventFilter(&watch);
    relay.fallback = new QTimer(QCoreApplication::instance());
    relay.fallback->setSingleShot(true);
    relay.fallback->setInterval(50);
    QObject::connect(relay.fallback, &QTimer::timeout, [] { caughtUp(); });
    // Relayed first, then left out: no change falls between the two.
    roots::relayTo(window);
    const std::uint32_t kept = mask & ~std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &kept);
    xcb_flush(c);
}

bool catchUp(const std::function<void()>& then) {
    if (relay.window == 0) return false;
    if (relay.inFlight) {
        relay.caughtUp = then;
        return true;
    }
    const std::uint32_t time = roots::latestTime();
    if (time == 0 || time == relay.sentTime) return false;
    relay.sentTime = time;
    relay.inFlight = true;
    relay.caughtUp = then;
    relay.fallback->start();
    // A notice of the root about no property Qt reads: Qt takes its time, and nothing else.
    xcb_property_notify_event_t notify;
    std::memset(&notify, 0, sizeof notify);
    notify.response_type = XCB_PROPERTY_NOTIFY;
    notify.window = relay.root;
    notify.atom = XCB_ATOM_NONE;
    notify.time = time;
    notify.state = XCB_PROPERTY_NEW_VALUE;
    char event[32];
    std::memset(event, 0, sizeof event);
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(relay.connection, 0, relay.window, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(relay.connection);
    return true;
}

} // namespace morvane::app::ToolkitRootNotices
