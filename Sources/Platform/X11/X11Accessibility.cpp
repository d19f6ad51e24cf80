#include "Platform/X11/X11Accessibility.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace morvane::platform::x11 {

namespace {

using Error = AccessibilityError;
using Value = AccessibilityValue;

constexpr std::array supportedNotifications{
    "AXWindowCreated", "AXUIElementDestroyed", "AXFocusedWindowChanged", "AXMainWindowChanged",
    "AXApplicationActivated", "AXApplicationDeactivated", "AXWindowMoved", "AXWindowResized", "AXMoved",
    "AXResized", "AXTitleChanged", "AXWindowMiniaturized", "AXWindowDeminiaturized",
    // From the accessibility bus, about the elements inside the windows.
    "AXFocusedUIElementChanged", "AXCreated", "AXValueChanged", "AXSelectedTextChanged",
};

bool isSupportedNotification(std::string_view name) {
    return std::find(supportedNotifications.begin(), supportedNotifications.end(), name) != supportedNotifications.end();
}

const std::vector<std::string> applicationAttributes{"AXRole", "AXTitle", "AXWindows", "AXMainWindow", "AXFocusedWindow",
                                                     "AXFrontmost", "AXHidden", "AXMenuBar", "AXFocusedUIElement"};
const std::vector<std::string> windowAttributes{"AXRole", "AXSubrole", "AXTitle", "AXPosition", "AXSize",
                                                "AXMinimized", "AXMain", "AXFocused", "AXFullScreen", "AXParent",
                                                "AXCloseButton", "AXChildren"};

template <typename T>
AccessibilityResult<AccessibilityValue> asValue(const AccessibilityResult<T>& result) {
    if (!result) return std::unexpected(result.error());
    if constexpr (std::is_same_v<T, AccessibilityElement>) {
        return AccessibilityValue::element(*result);
    } else {
        return AccessibilityValue::elements(*result);
    }
}
const std::vector<std::string> closeButtonAttributes{"AXRole", "AXSubrole", "AXParent", "AXWindow"};

AccessibilityElement windowElement(const X11Window& window) { return {window.pid, window.id}; }

// The mapped top-level windows, the stack's top first: override-redirect or not, and where.
struct StackedWindow {
    xcb_window_t id = 0;
    bool overrideRedirect = false;
    Rect frame;
};
std::vector<StackedWindow> mappedTopLevels(X11Connection& connection) {
    xcb_connection_t* c = connection.get();
    xcb_generic_error_t* error = nullptr;
    const auto tree = quietReply(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), &error), error);
    if (!tree) return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[std::size_t(i)] = xcb_get_window_attributes(c, children[i]);
        geometries[std::size_t(i)] = xcb_get_geometry(c, children[i]);
    }
    std::vector<StackedWindow> stacked;
    for (int i = count - 1; i >= 0; --i) {
        const auto attribute = quietReply(xcb_get_window_attributes_reply(c, attributes[std::size_t(i)], &error), error);
        const auto geometry = quietReply(xcb_get_geometry_reply(c, geometries[std::size_t(i)], &error), error);
        if (!attribute || !geometry || attribute->map_state != XCB_MAP_STATE_VIEWABLE || attribute->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        stacked.push_back({children[i], attribute->override_redirect != 0,
                           Rect{{double(geometry->x), double(geometry->y)}, {double(geometry->width), double(geometry->height)}}});
    }
    return stacked;
}

// The pop-up on top at `point` (an open menu: an override-redirect window the window manager does
// not list) and where it is. A toolkit shows a menu's items there, often beyond the window the
// menu came from, over another application's or over the bare desktop. Nothing when a managed
// window is on top there; the program's own pop-ups (its overlays) are looked through.
std::optional<std::pair<xcb_window_t, Rect>> popUpAt(X11Connection& connection, Point point) {
    for (const auto& window : mappedTopLevels(connection)) {
        if (!window.frame.contains(point)) continue;
        if (!window.overrideRedirect) return std::nullopt;
        if (X11WindowList::processOf(connection, window.id) == ::getpid()) continue;
        return std::pair{window.id, window.frame};
    }
    return std::nullopt;
}

} // namespace

// One application's observer: its registrations and the callback, called on the main loop.
class X11Accessibility::Observer final : public AccessibilityObserver {
public:
    Observer(ProcessID pid, Callback callback) : pid_(pid), callback_(std::move(callback)) {}
    ProcessID pid() const override { return pid_; }
    AccessibilityError addNotification(const AccessibilityElement& element, std::string_view notification) override {
        if (element.pid != pid_) return Error::illegalArgument;
        if (!isSupportedNotification(notification)) return Error::notificationUnsupported;
        std::lock_guard lock(mutex_);
        for (const auto& [e, n] : registrations_) {
            if (e == element && n == notification) return Error::notificationAlreadyRegistered;
        }
        registrations_.emplace_back(element, std::string(notification));
        return Error::success;
    }
    AccessibilityError removeNotification(const AccessibilityElement& element, std::string_view notification) override {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [&](const auto& r) { return r.first == element && r.second == notification; });
        if (it == registrations_.end()) return Error::notificationNotRegistered;
        registrations_.erase(it);
        return Error::success;
    }
    bool wants(const AccessibilityElement& element, const std::string& notification) const {
        std::lock_guard lock(mutex_);
        return std::any_of(registrations_.begin(), registrations_.end(), [&](const auto& r) {
            return r.second == notification && (r.first == element || r.first == AccessibilityElement::application(element.pid));
        });
    }
    void call(const AccessibilityElement& element, const std::string& notification) const { callback_(element, notification); }

private:
    const ProcessID pid_;
    const Callback callback_;
    mutable std::mutex mutex_;
    std::vector<std::pair<AccessibilityElement, std::string>> registrations_;
};

X11Accessibility::X11Accessibility(std::shared_ptr<X11Connection> connection, std::string sessionBusAddress)
    : connection_(std::move(connection)) {
    atspi::AtSpiAccessibility::Hooks hooks;
    hooks.windowAt = [this](ProcessID pid, Rect frame, const std::string& title) { return windowShowing(pid, frame, title); };
    hooks.menuHints = [this](ProcessID pid) { return menuHints(pid); };
    hooks.notify = [this](const AccessibilityElement& element, const std::string& notification) { deliver(element, notification); };
    atspi_ = std::make_unique<atspi::AtSpiAccessibility>(std::move(hooks), std::move(sessionBusAddress));
}

std::optional<AccessibilityElement> X11Accessibility::windowShowing(ProcessID pid, Rect frame, const std::string& title) {
    // The toolkit's top-level sits inside the window manager's frame.
    const Point center{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    std::optional<AccessibilityElement> found;
    for (const auto& window : windowsOf(pid)) {
        if (!window.frame.contains(center)) continue;
        if (!found || window.title == title) found = windowElement(window);
        if (window.title == title) break;
    }
    return found;
}

std::vector<atspi::WindowMenuHints> X11Accessibility::menuHints(ProcessID pid) {
    const auto read = X11WindowList::readDesktop(*connection_);
    auto windows = X11WindowList::ofProcess(read.windows, pid);
    const xcb_window_t active = read.active;
    std::stable_partition(windows.begin(), windows.end(), [&](const X11Window& w) { return w.id == active; });
    std::vector<atspi::WindowMenuHints> hints;
    for (const auto& window : windows) {
        const auto text = [&](const char* name) { return connection_->text(window.id, connection_->atom(name)).value_or(""); };
        atspi::WindowMenuHints hint;
        hint.window = window.id;
        hint.dbusMenuService = text("_KDE_NET_WM_APPMENU_SERVICE_NAME");
        hint.dbusMenuPath = text("_KDE_NET_WM_APPMENU_OBJECT_PATH");
        hint.gtkBusName = text("_GTK_UNIQUE_BUS_NAME");
        hint.gtkMenuBarPath = text("_GTK_MENUBAR_OBJECT_PATH");
        hint.gtkApplicationPath = text("_GTK_APPLICATION_OBJECT_PATH");
        hint.gtkWindowPath = text("_GTK_WINDOW_OBJECT_PATH");
        hints.push_back(std::move(hint));
    }
    return hints;
}

X11Accessibility::~X11Accessibility() { queue_.drain(); }

X11Accessibility::Kind X11Accessibility::kindOf(const AccessibilityElement& element) {
    if (element.isSystemWide()) return Kind::systemWide;
    if (element.isApplication()) return Kind::application;
    if (atspi::AtSpiAccessibility::owns(element)) return Kind::below;
    if (element.token & closeButtonBit) return Kind::closeButton;
    if (element.token <= 0xFFFFFFFFu) return Kind::window;
    return Kind::unknown;
}

std::optional<X11Window> X11Accessibility::windowOf(const AccessibilityElement& element) {
    auto window = X11WindowList::readWindow(*connection_, static_cast<xcb_window_t>(element.token & 0xFFFFFFFFu));
    // A window of another process, or one that is gone, is no element of this one.
    if (!window || window->pid != element.pid) return std::nullopt;
    return window;
}

std::vector<X11Window> X11Accessibility::windowsOf(ProcessID pid) { return X11WindowList::ofProcess(X11WindowList::read(*connection_), pid); }

AccessibilityResult<ProcessID> X11Accessibility::processIdentifier(const AccessibilityElement& element) {
    if (element.isSystemWide()) return std::unexpected(Error::illegalArgument);
    return element.pid;
}

AccessibilityError X11Accessibility::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    // The window manager's hints answer from the server, never from the application; the time-out
    // bounds what is asked of the application over the accessibility bus.
    return atspi_->setMessagingTimeout(element, seconds);
}

AccessibilityResult<std::vector<std::string>> X11Accessibility::attributeNames(const AccessibilityElement& element) {
    switch (kindOf(element)) {
    case Kind::systemWide: return std::vector<std::string>{"AXRole", "AXFocusedApplication"};
    case Kind::application:
        if (windowsOf(element.pid).empty()) return std::unexpected(Error::invalidUIElement);
        return applicationAttributes;
    case Kind::window:
        if (!windowOf(element)) return std::unexpected(Error::invalidUIElement);
        return windowAttributes;
    case Kind::closeButton: return closeButtonAttributes;
    case Kind::below: return atspi_->attributeNames(element);
    case Kind::unknown: break;
    }
    return std::unexpected(Error::invalidUIElement);
}

AccessibilityResult<AccessibilityValue> X11Accessibility::applicationAttribute(ProcessID pid, std::string_view attribute) {
    // The active window comes in the client list's round trip.
    const auto read = X11WindowList::readDesktop(*connection_);
    const auto windows = X11WindowList::ofProcess(read.windows, pid);
    if (windows.empty()) return std::unexpected(Error::invalidUIElement);
    const xcb_window_t active = read.active;
    if (attribute == "AXRole") return Value::string("AXApplication");
    if (attribute == "AXTitle") return Value::string(windows.front().className);
    if (attribute == "AXWindows") {
        std::vector<AccessibilityElement> elements;
        for (const auto& window : windows) elements.push_back(windowElement(window));
        return Value::elements(elements);
    }
    if (attribute == "AXMainWindow" || attribute == "AXFocusedWindow") {
        auto it = std::find_if(windows.begin(), windows.end(), [&](const X11Window& w) { return w.id == active; });
        if (it == windows.end()) {
            // Not in front: its frontmost window that is not minimized.
            it = std::find_if(windows.begin(), windows.end(), [](const X11Window& w) { return !w.hidden; });
        }
        if (it == windows.end()) return std::unexpected(Error::noValue);
        return Value::element(windowElement(*it));
    }
    if (attribute == "AXFrontmost")
        return Value::boolean(std::any_of(windows.begin(), windows.end(), [&](const X11Window& w) { return w.id == active; }));
    if (attribute == "AXHidden")
        return Value::boolean(std::all_of(windows.begin(), windows.end(), [](const X11Window& w) { return w.hidden; }));
    if (attribute == "AXMenuBar") return asValue(atspi_->menuBar(pid));
    if (attribute == "AXFocusedUIElement") return asValue(atspi_->focusedElement(pid));
    return std::unexpected(Error::attributeUnsupported);
}

AccessibilityResult<AccessibilityValue> X11Accessibility::windowAttribute(const X11Window& window, std::string_view attribute) {
    if (attribute == "AXRole") return Value::string("AXWindow");
    if (attribute == "AXSubrole") return Value::string("AXStandardWindow");
    if (attribute == "AXTitle") return Value::string(window.title);
    if (attribute == "AXPosition") return Value::point(window.frame.origin);
    if (attribute == "AXSize") return Value::size(window.frame.size);
    if (attribute == "AXMinimized") return Value::boolean(window.hidden);
    if (attribute == "AXMain" || attribute == "AXFocused")
        return Value::boolean(X11WindowList::activeWindow(*connection_) == window.id);
    if (attribute == "AXFullScreen") {
        const auto state = connection_->cardinals(window.id, connection_->ewmh()._NET_WM_STATE, XCB_ATOM_ATOM);
        const xcb_atom_t full = connection_->ewmh()._NET_WM_STATE_FULLSCREEN;
        return Value::boolean(state && std::find(state->begin(), state->end(), full) != state->end());
    }
    if (attribute == "AXParent") return Value::element(AccessibilityElement::application(window.pid));
    if (attribute == "AXCloseButton") return Value::element({window.pid, window.id | closeButtonBit});
    if (attribute == "AXChildren") return asValue(atspi_->windowChildren(windowElement(window), window.frame, window.title));
    return std::unexpected(Error::attributeUnsupported);
}

AccessibilityResult<AccessibilityValue> X11Accessibility::attributeValue(const AccessibilityElement& element,
                                                                          std::string_view attribute) {
    switch (kindOf(element)) {
    case Kind::systemWide: {
        if (attribute == "AXRole") return Value::string("AXSystemWide");
        if (attribute != "AXFocusedApplication" && attribute != "AXFocusedUIElement")
            return std::unexpected(Error::attributeUnsupported);
        const xcb_window_t active = X11WindowList::activeWindow(*connection_);
        const ProcessID pid = active ? X11WindowList::processOf(*connection_, active) : 0;
        if (pid <= 0) return std::unexpected(Error::noValue);
        if (attribute == "AXFocusedUIElement") return asValue(atspi_->focusedElement(pid));
        return Value::element(AccessibilityElement::application(pid));
    }
    case Kind::application: return applicationAttribute(element.pid, attribute);
    case Kind::window: {
        const auto window = windowOf(element);
        if (!window) return std::unexpected(Error::invalidUIElement);
        return windowAttribute(*window, attribute);
    }
    case Kind::closeButton: {
        const auto window = windowOf(element);
        if (!window) return std::unexpected(Error::invalidUIElement);
        if (attribute == "AXRole") return Value::string("AXButton");
        if (attribute == "AXSubrole") return Value::string("AXCloseButton");
        if (attribute == "AXParent" || attribute == "AXWindow") return Value::element(windowElement(*window));
        return std::unexpected(Error::attributeUnsupported);
    }
    case Kind::below: return atspi_->attributeValue(element, attribute);
    case Kind::unknown: break;
    }
    return std::unexpected(Error::invalidUIElement);
}

AccessibilityResult<std::size_t> X11Accessibility::attributeValueCount(const AccessibilityElement& element, std::string_view attribute) {
    if (kindOf(element) == Kind::below) return atspi_->attributeValueCount(element, attribute);
    return Accessibility::attributeValueCount(element, attribute);
}

AccessibilityResult<std::vector<AccessibilityElement>> X11Accessibility::attributeElements(const AccessibilityElement& element,
                                                                                          std::string_view attribute, std::size_t index,
                                                                                          std::size_t maxValues) {
    if (kindOf(element) == Kind::below) return atspi_->attributeElements(element, attribute, index, maxValues);
    return Accessibility::attributeElements(element, attribute, index, maxValues);
}

AccessibilityResult<std::vector<AccessibilityValue>> X11Accessibility::attributeValues(
    const AccessibilityElement& element, const std::vector<std::string>& attributes, bool stopOnError) {
    if (kindOf(element) == Kind::below) return atspi_->attributeValues(element, attributes, stopOnError);
    std::vector<AccessibilityValue> values;
    // A window's attributes all come from one reading of its hints, not one reading each.
    std::optional<X11Window> window;
    if (kindOf(element) == Kind::window) {
        window = windowOf(element);
        if (!window) return std::unexpected(Error::invalidUIElement);
    }
    for (const auto& attribute : attributes) {
        auto value = window ? windowAttribute(*window, attribute) : attributeValue(element, attribute);
        if (!value) {
            if (value.error() == Error::invalidUIElement || stopOnError) return std::unexpected(value.error());
            values.push_back(Value::error(value.error()));
            continue;
        }
        values.push_back(std::move(*value));
    }
    return values;
}

AccessibilityResult<bool> X11Accessibility::isAttributeSettable(const AccessibilityElement& element, std::string_view attribute) {
    switch (kindOf(element)) {
    case Kind::application:
        if (windowsOf(element.pid).empty()) return std::unexpected(Error::invalidUIElement);
        return attribute == "AXFrontmost" || attribute == "AXHidden";
    case Kind::window:
        if (!windowOf(element)) return std::unexpected(Error::invalidUIElement);
        return attribute == "AXPosition" || attribute == "AXSize" || attribute == "AXMinimized" ||
               attribute == "AXFullScreen" || attribute == "AXMain" || attribute == "AXFocused";
    case Kind::systemWide:
    case Kind::closeButton: return false;
    case Kind::below: return atspi_->isAttributeSettable(element, attribute);
    case Kind::unknown: break;
    }
    return std::unexpected(Error::invalidUIElement);
}

void X11Accessibility::changeState(xcb_window_t window, bool add, xcb_atom_t state) {
    connection_->sendToWindowManager(window, connection_->ewmh()._NET_WM_STATE, {add ? 1u : 0u, state, 0, 2, 0});
}

AccessibilityError X11Accessibility::setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                       const AccessibilityValue& value) {
    const Kind kind = kindOf(element);
    if (kind == Kind::below) return atspi_->setAttributeValue(element, attribute, value);
    if (kind == Kind::application) {
        const auto windows = windowsOf(element.pid);
        if (windows.empty()) return Error::invalidUIElement;
        const auto flag = value.asBoolean();
        if (!flag) return Error::illegalArgument;
        if (attribute == "AXFrontmost") {
            if (*flag) X11WindowList::activate(*connection_, windows.front().id);
        } else if (attribute == "AXHidden") {
            for (const auto& window : windows) {
                if (*flag) {
                    X11WindowList::iconify(*connection_, window.id);
                } else {
                    X11WindowList::activate(*connection_, window.id);
                }
            }
        } else {
            return Error::attributeUnsupported;
        }
        xcb_flush(connection_->get());
        return Error::success;
    }
    if (kind != Kind::window) return kind == Kind::unknown ? Error::invalidUIElement : Error::attributeUnsupported;
    const auto window = windowOf(element);
    if (!window) return Error::invalidUIElement;
    auto& ewmh = connection_->ewmh();
    if (attribute == "AXPosition" || attribute == "AXSize") {
        Rect frame = window->frame;
        if (attribute == "AXPosition") {
            const auto point = value.asPoint();
            if (!point) return Error::illegalArgument;
            frame.origin = *point;
        } else {
            const auto size = value.asSize();
            if (!size || size->width <= 0 || size->height <= 0) return Error::illegalArgument;
            frame.size = *size;
        }
        // The request names the frame's top-left corner (north-west gravity) and the client's size,
        // and flags only the fields being written: the frame read here may not show a request sent
        // just before (a move the window manager has not applied yet), and sending its stale half
        // would undo that request.
        const double extraWidth = window->frame.size.width - window->clientSize.width;
        const double extraHeight = window->frame.size.height - window->clientSize.height;
        constexpr std::uint32_t moveFlags = (1u << 8) | (1u << 9), sizeFlags = (1u << 10) | (1u << 11);
        connection_->sendToWindowManager(
            window->id, ewmh._NET_MOVERESIZE_WINDOW,
            {XCB_GRAVITY_NORTH_WEST | (attribute == "AXPosition" ? moveFlags : sizeFlags) | (2u << 12),
             static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(frame.origin.x))),
             static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(frame.origin.y))),
             static_cast<std::uint32_t>(std::max(1L, std::lround(frame.size.width - extraWidth))),
             static_cast<std::uint32_t>(std::max(1L, std::lround(frame.size.height - extraHeight)))});
        xcb_flush(connection_->get());
        return Error::success;
    }
    const auto flag = value.asBoolean();
    if (attribute == "AXMinimized" || attribute == "AXFullScreen" || attribute == "AXMain" || attribute == "AXFocused") {
        if (!flag) return Error::illegalArgument;
    }
    if (attribute == "AXMinimized") {
        if (*flag) {
            X11WindowList::iconify(*connection_, window->id);
        } else {
            X11WindowList::activate(*connection_, window->id);
        }
    } else if (attribute == "AXFullScreen") {
        changeState(window->id, *flag, ewmh._NET_WM_STATE_FULLSCREEN);
    } else if (attribute == "AXMain" || attribute == "AXFocused") {
        if (*flag) X11WindowList::activate(*connection_, window->id);
    } else {
        return Error::attributeUnsupported;
    }
    xcb_flush(connection_->get());
    return Error::success;
}

AccessibilityResult<std::vector<std::string>> X11Accessibility::actionNames(const AccessibilityElement& element) {
    switch (kindOf(element)) {
    case Kind::window:
        if (!windowOf(element)) return std::unexpected(Error::invalidUIElement);
        return std::vector<std::string>{"AXRaise"};
    case Kind::closeButton:
        if (!windowOf(element)) return std::unexpected(Error::invalidUIElement);
        return std::vector<std::string>{"AXPress"};
    case Kind::application:
    case Kind::systemWide: return std::vector<std::string>{};
    case Kind::below: return atspi_->actionNames(element);
    case Kind::unknown: break;
    }
    return std::unexpected(Error::invalidUIElement);
}

std::optional<std::string> X11Accessibility::unavailableReason() { return atspi_->unavailableReason(); }

AccessibilityError X11Accessibility::performAction(const AccessibilityElement& element, std::string_view action) {
    const Kind kind = kindOf(element);
    if (kind == Kind::below) return atspi_->performAction(element, action);
    if (kind != Kind::window && kind != Kind::closeButton)
        return kind == Kind::unknown ? Error::invalidUIElement : Error::actionUnsupported;
    const auto window = windowOf(element);
    if (!window) return Error::invalidUIElement;
    if (kind == Kind::window && action == "AXRaise") {
        X11WindowList::activate(*connection_, window->id);
    } else if (kind == Kind::closeButton && action == "AXPress") {
        X11WindowList::close(*connection_, window->id);
    } else {
        return Error::actionUnsupported;
    }
    xcb_flush(connection_->get());
    return Error::success;
}

AccessibilityResult<AccessibilityElement> X11Accessibility::elementAtPosition(const AccessibilityElement& element, Point point) {
    const Kind kind = kindOf(element);
    if (kind != Kind::systemWide && kind != Kind::application) return std::unexpected(Error::illegalArgument);
    // An open pop-up menu lies over every window: its item is what a click there presses.
    if (const auto popUp = kind == Kind::systemWide ? popUpAt(*connection_, point) : std::nullopt) {
        if (const ProcessID pid = X11WindowList::processOf(*connection_, popUp->first); pid > 0) {
            const auto item = atspi_->elementAt(pid, point, popUp->second);
            if (!item && item.error() == Error::cannotComplete) return std::unexpected(item.error());
            if (item && *item) return **item;
        }
    }
    const auto read = X11WindowList::readDesktop(*connection_);
    for (const auto& window : read.windows) {
        if (!X11WindowList::isOnScreen(window, read.currentDesktop) || !window.frame.contains(point)) continue;
        if (kind == Kind::application && window.pid != element.pid) return std::unexpected(Error::noValue);
        // Inside the window, the deepest element its application shows there; the window itself
        // when the application tells nothing deeper (or there is no accessibility bus).
        const auto deeper = atspi_->elementAt(window.pid, point, window.frame);
        if (!deeper && deeper.error() == Error::cannotComplete) return std::unexpected(deeper.error());
        if (deeper && *deeper) return **deeper;
        return windowElement(window);
    }
    return std::unexpected(Error::noValue);
}

AccessibilityResult<std::vector<OpenPopUp>> X11Accessibility::openPopUps() {
    std::vector<OpenPopUp> popUps;
    for (const auto& window : mappedTopLevels(*connection_)) {
        if (!window.overrideRedirect) continue;
        const ProcessID pid = X11WindowList::processOf(*connection_, window.id);
        if (pid <= 0 || pid == ::getpid()) continue;
        popUps.push_back({pid, window.id, window.frame});
    }
    return popUps;
}

AccessibilityResult<std::vector<ShownMenuItem>> X11Accessibility::shownMenuItems(ProcessID pid, double timeout) {
    return atspi_->shownMenuItems(pid, timeout);
}

AccessibilityResult<WindowID> X11Accessibility::windowNumber(const AccessibilityElement& element) {
    if (kindOf(element) != Kind::window) return std::unexpected(Error::failure);
    if (!windowOf(element)) return std::unexpected(Error::invalidUIElement);
    return static_cast<WindowID>(element.token);
}

AccessibilityResult<std::shared_ptr<AccessibilityObserver>> X11Accessibility::createObserver(
    ProcessID pid, AccessibilityObserver::Callback callback) {
    if (pid <= 0 || !callback) return std::unexpected(Error::illegalArgument);
    auto observer = std::make_shared<Observer>(pid, std::move(callback));
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [](const std::weak_ptr<Observer>& o) { return o.expired(); });
        observers_.push_back(observer);
        start = !watching_;
        watching_ = true;
    }
    if (start) queue_.async([this] { refresh(); });
    atspi_->watch();
    return std::shared_ptr<AccessibilityObserver>(observer);
}

void X11Accessibility::onEvent(const xcb_generic_event_t& event) {
    {
        std::lock_guard lock(mutex_);
        if (!watching_) return;
    }
    const std::uint8_t type = event.response_type & 0x7F;
    bool relevant = type == XCB_CONFIGURE_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_UNMAP_NOTIFY ||
                    type == XCB_MAP_NOTIFY;
    // The root's children tell of themselves to the root too: a frame's change already came from
    // the frame itself, and a menu or tooltip coming or going is nothing an element tree shows.
    if (isRootChildCopy(event, connection_->root())) return;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        auto& ewmh = connection_->ewmh();
        // Not the stacking order, which no notice here tells of and which a window manager sets
        // again at every click that raises (or only focuses) a window; who is listed comes with
        // the client list.
        relevant = notify.atom == ewmh._NET_ACTIVE_WINDOW || notify.atom == ewmh._NET_CLIENT_LIST || notify.atom == ewmh._NET_WM_NAME ||
                   notify.atom == XCB_ATOM_WM_NAME || notify.atom == ewmh._NET_WM_STATE ||
                   notify.atom == ewmh._NET_FRAME_EXTENTS;
    }
    if (!relevant) return;
    // Reading the windows waits for the server: never on the event thread. The destructor
    // drains the queue, so the work never outlives this object (and never holds the last
    // reference, which would end this object on its own queue).
    queue_.async([this] { refresh(); });
}

void X11Accessibility::deliver(const AccessibilityElement& element, const std::string& notification) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : observers_) {
            auto observer = weak.lock();
            if (observer && observer->pid() == element.pid && observer->wants(element, notification)) targets.push_back(observer);
        }
    }
    for (auto& observer : targets) {
        MainLoop::shared().post([weak = std::weak_ptr(observer), element, notification] {
            if (auto o = weak.lock()) o->call(element, notification);
        });
    }
}

void X11Accessibility::refresh() {
    const auto read = X11WindowList::readDesktop(*connection_);
    const auto& windows = read.windows;
    const xcb_window_t active = read.active;
    std::map<xcb_window_t, Snapshot> now;
    for (const auto& window : windows) now[window.id] = {window.pid, window.frame, window.title, window.hidden};
    std::map<xcb_window_t, Snapshot> before;
    xcb_window_t activeBefore = 0;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        before = snapshot_;
        activeBefore = active_;
        first = snapshot_.empty() && active_ == 0;
        snapshot_ = now;
        active_ = active;
    }
    // Every managed window tells us when it moves, resizes, or changes its title or state.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const auto& [id, snap] : now) {
        if (!before.contains(id)) xcb_change_window_attributes(connection_->get(), id, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(connection_->get());
    if (first) return;
    for (const auto& [id, snap] : now) {
        const AccessibilityElement element{snap.pid, id};
        auto old = before.find(id);
        if (old == before.end()) {
            deliver(element, "AXWindowCreated");
            continue;
        }
        if (old->second.frame.origin != snap.frame.origin) {
            deliver(element, "AXWindowMoved");
            deliver(element, "AXMoved");
        }
        if (old->second.frame.size != snap.frame.size) {
            deliver(element, "AXWindowResized");
            deliver(element, "AXResized");
        }
        if (old->second.title != snap.title) deliver(element, "AXTitleChanged");
        if (old->second.hidden != snap.hidden) deliver(element, snap.hidden ? "AXWindowMiniaturized" : "AXWindowDeminiaturized");
    }
    for (const auto& [id, snap] : before) {
        if (!now.contains(id)) deliver({snap.pid, id}, "AXUIElementDestroyed");
    }
    if (active != activeBefore) {
        const ProcessID pidBefore = before.contains(activeBefore) ? before[activeBefore].pid : 0;
        const ProcessID pidNow = now.contains(active) ? now[active].pid : 0;
        if (pidNow != 0) {
            deliver({pidNow, active}, "AXFocusedWindowChanged");
            deliver({pidNow, active}, "AXMainWindowChanged");
        }
        if (pidBefore != pidNow) {
            if (pidBefore != 0) deliver(AccessibilityElement::application(pidBefore), "AXApplicationDeactivated");
            if (pidNow != 0) deliver(AccessibilityElement::application(pidNow), "AXApplicationActivated");
        }
    }
}

} // namespace morvane::platform::x11
