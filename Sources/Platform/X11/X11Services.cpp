/*
 * Builds the desktop services around the backend's one connection and registers the handlers that
 * pass X events on to them. The root's events are selected first, then the services are made, each
 * handler being added after the service it feeds. Handlers hold weak pointers, so ownership leaves
 * with the returned Services; once a service has gone, its handler finds nothing to lock and does
 * nothing.
 */
#include "Platform/X11/X11Services.hpp"

#include "Platform/X11/X11Accessibility.hpp"
#include "Platform/X11/X11Backend.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11Displays.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Platform/X11/X11KeyboardLayout.hpp"
#include "Platform/X11/X11Pasteboard.hpp"
#include "Platform/X11/X11Permissions.hpp"
#include "Platform/X11/X11RootNotices.hpp"
#include "Platform/X11/X11ScreenCapture.hpp"
#include "Platform/X11/X11WindowCatalog.hpp"
#include "Platform/X11/X11WindowServer.hpp"
#include "Platform/X11/X11Workspace.hpp"

namespace morvane::platform::x11 {

Services makeServices(X11Backend& backend) {
    const auto& connection = backend.connection();
    // The root window's property changes carry the window manager's news (active window, client
    // list, work area); its children's maps and unmaps tell of the windows no manager lists (a
    // capture tool's full-screen selection), so the window cache reads them again.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asked for before any service is made, so that a root change during their construction still
    // arrives as an event. The request sets this client's whole mask on the root: an event wanted
    // there as well must be added to this mask, as a second request would replace it.
    xcb_change_window_attributes(connection->get(), connection->root(), XCB_CW_EVENT_MASK, &mask);
    X11RootNotices::beginNoting(connection->root());
    auto displays = std::make_shared<X11Displays>(connection);
    auto workspace = std::make_shared<X11Workspace>(connection);
    auto accessibility = std::make_shared<X11Accessibility>(connection);
    auto pasteboard = std::make_shared<X11Pasteboard>(connection);
    auto windowSwitching = std::make_shared<X11WindowSwitching>(connection);
    backend.addEventHandler([weakSwitching = std::weak_ptr(windowSwitching)](const xcb_generic_event_t& event) {
        if (auto s = weakSwitching.lock()) s->onEvent(event);
    });
    // The root is copied in, so that telling its notices from those of other windows needs no live
    // connection.
    backend.addEventHandler([weakDisplays = std::weak_ptr(displays), weakWorkspace = std::weak_ptr(workspace),
                             weakAccessibility = std::weak_ptr(accessibility), weakPasteboard = std::weak_ptr(pasteboard),
                             weakConnection = std::weak_ptr(connection), root = connection->root()](const xcb_generic_event_t& event) {
        // An event the pasteboard claims goes no further in this handler: displays, accessibility
        // and the root notices below do not see it. The handler returns nothing, so the claim is
        // not passed on to the handlers registered separately.
        if (auto p = weakPasteboard.lock(); p && p->handleEvent(event)) return;
        if (auto d = weakDisplays.lock()) d->onEvent(event);
        if (auto a = weakAccessibility.lock()) a->onEvent(event);
        // The top bit marks an event sent by another client; masking it off lets a sent notice (28
        // + 128 = 156) count as a property notice (28) too.
        if ((event.response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == root) {
                // Noted before the workspace reacts, so that X11RootNotices::latestTime() already
                // takes account of this notice.
                if (auto c = weakConnection.lock()) X11RootNotices::note(*c, notify);
                if (auto w = weakWorkspace.lock()) w->onRootPropertyChanged(notify.atom);
            }
        }
    });
    Services services;
    services.displays = displays;
    services.workspace = workspace;
    auto windowServer = std::make_shared<X11WindowServer>(connection);
    backend.addEventHandler([weakServer = std::weak_ptr(windowServer)](const xcb_generic_event_t& event) {
        if (auto s = weakServer.lock()) s->onEvent(event);
    });
    services.windowServer = windowServer;
    services.accessibility = accessibility;
    services.pasteboard = pasteboard;
    services.screenCapture = std::make_shared<X11ScreenCapture>(connection);
    services.windowSwitching = windowSwitching;
    services.permissions = std::make_shared<X11Permissions>();
    services.preferenceDomains = std::make_shared<X11PreferenceDomains>();
    auto keyboardLayout = X11KeyboardLayout::create(connection, backend.keyboard());
    // Were the layout null, the weak pointer would lock to null and the handler would do nothing.
    backend.addEventHandler([weakLayout = std::weak_ptr(keyboardLayout)](const xcb_generic_event_t& event) {
        if (auto l = weakLayout.lock()) l->onEvent(event);
    });
    services.keyboardLayout = keyboardLayout;
    // After a stop the windows are read afresh: a text that goes on asks which window is in front
    // before this thread has read the notices of the stop.
    if (const auto& input = backend.inputEvents()) input->setResumeHandler([weak = std::weak_ptr(connection)] {
        if (auto c = weak.lock()) c->noteChange();
    });
    return services;
}

} // namespace morvane::platform::x11
