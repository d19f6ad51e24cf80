#include "Platform/Virtual/VirtualAccessibility.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualTime.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane::platform {

namespace {

using Value = AccessibilityValue;
using Error = AccessibilityError;

const std::set<std::string, std::less<>>& supportedNotifications() {
    static const std::set<std::string, std::less<>> names{
        "AXWindowCreated",         "AXUIElementDestroyed",     "AXFocusedWindowChanged", "AXMainWindowChanged",
        "AXFocusedUIElementChanged", "AXTitleChanged",         "AXMoved",                "AXResized",
        "AXWindowMoved",           "AXWindowResized",          "AXWindowMiniaturized",   "AXWindowDeminiaturized",
        "AXApplicationActivated",  "AXApplicationDeactivated", "AXApplicationHidden",    "AXApplicationShown",
        "AXValueChanged",          "AXSelectedTextChanged",    "AXCreated",              "AXMenuOpened",
        "AXMenuClosed",
    };
    return names;
}

std::string_view buttonName(TitleBarButton button) {
    switch (button) {
    case TitleBarButton::close: return "AXCloseButton";
    case TitleBarButton::minimize: return "AXMinimizeButton";
    case TitleBarButton::zoom: return "AXZoomButton";
    case TitleBarButton::fullScreen: return "AXFullScreenButton";
    }
    return "AXCloseButton";
}

// Title-bar buttons relative to the window's top-left corner. The full-screen button shares the
// zoom button's place (it is the same control, held down) and comes after it, so a hit test finds
// the zoom button.
Rect buttonFrame(TitleBarButton button) {
    switch (button) {
    case TitleBarButton::close: return {{8, 4}, {14, 14}};
    case TitleBarButton::minimize: return {{28, 4}, {14, 14}};
    case TitleBarButton::zoom:
    case TitleBarButton::fullScreen: return {{48, 4}, {14, 14}};
    }
    return {};
}

Rect offset(const Rect& relative, const Rect& window) {
    return {{window.origin.x + relative.origin.x, window.origin.y + relative.origin.y}, relative.size};
}

Value noValue() { return Value::error(Error::noValue); }

bool isOnActiveSpace(const VirtualWindow& window, SpaceID active) {
    return window.spaces.empty() || std::ranges::find(window.spaces, active) != window.spaces.end();
}

// The display a frame belongs to: the one holding its centre, else the first.
std::optional<VirtualDisplay> displayFor(const std::vector<VirtualDisplay>& displays, const Rect& frame) {
    const Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    for (const auto& display : displays)
        if (display.bounds.contains(centre)) return display;
    if (displays.empty()) return std::nullopt;
    return displays.front();
}

} // namespace

// ---- Observers --------------------------------------------------------------------------------

class VirtualAccessibilityObserver final : public AccessibilityObserver {
public:
    VirtualAccessibilityObserver(std::weak_ptr<VirtualAccessibility> owner, ProcessID pid, Callback callback)
        : owner_(std::move(owner)), pid_(pid), callback_(std::move(callback)) {}

    ProcessID pid() const override { return pid_; }

    AccessibilityError addNotification(const AccessibilityElement& element, std::string_view notification) override {
        if (auto failure = check(element, notification)) return *failure;
        std::lock_guard lock(mutex_);
        if (std::ranges::find(registrations_, Registration{element, std::string(notification)}) != registrations_.end())
            return Error::notificationAlreadyRegistered;
        registrations_.push_back({element, std::string(notification)});
        return Error::success;
    }

    AccessibilityError removeNotification(const AccessibilityElement& element, std::string_view notification) override {
        if (auto failure = check(element, notification)) return *failure;
        std::lock_guard lock(mutex_);
        const auto removed = std::erase(registrations_, Registration{element, std::string(notification)});
        return removed ? Error::success : Error::notificationNotRegistered;
    }

    // A registration on the element itself, or on its application, receives the notification.
    bool wants(const AccessibilityElement& element, std::string_view notification) const {
        std::lock_guard lock(mutex_);
        return std::ranges::any_of(registrations_, [&](const Registration& r) {
            return r.notification == notification && (r.element == element || r.element.isApplication());
        });
    }

    void deliver(const AccessibilityElement& element, const std::string& notification) const {
        callback_(element, notification);
    }

private:
    struct Registration {
        AccessibilityElement element;
        std::string notification;
        bool operator==(const Registration&) const = default;
    };

    std::optional<AccessibilityError> check(const AccessibilityElement& element, std::string_view notification) {
        auto owner = owner_.lock();
        if (!owner) return Error::invalidUIElementObserver;
        if (element.pid != pid_) return Error::illegalArgument;
        if (!supportedNotifications().contains(notification)) return Error::notificationUnsupported;
        if (auto failure = owner->message(element, pid_)) return *failure;
        if (auto target = owner->resolve(element); !target) return target.error();
        return std::nullopt;
    }

    const std::weak_ptr<VirtualAccessibility> owner_;
    const ProcessID pid_;
    const Callback callback_;
    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
};

// ---- Life -------------------------------------------------------------------------------------

std::shared_ptr<VirtualAccessibility> VirtualAccessibility::create(std::weak_ptr<VirtualDesktop> desktop) {
    std::shared_ptr<VirtualAccessibility> accessibility(new VirtualAccessibility(std::move(desktop)));
    accessibility->attach();
    return accessibility;
}

VirtualAccessibility::VirtualAccessibility(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

VirtualAccessibility::~VirtualAccessibility() {
    if (auto desktop = desktop_.lock()) desktop->removeChangeObserver(changeObserver_);
}

void VirtualAccessibility::attach() {
    auto desktop = desktop_.lock();
    if (!desktop) return;
    lastFrontmost_ = desktop->frontmostPid();
    changeObserver_ = desktop->observeChanges([weak = weak_from_this()](const DesktopChange& change) {
        if (auto self = weak.lock()) self->handleChange(change);
    });
}

// ---- Messaging --------------------------------------------------------------------------------

std::optional<AccessibilityError> VirtualAccessibility::message(const AccessibilityElement& element, ProcessID pid,
                                                                bool batch) {
    std::function<bool()> isTrusted;
    AccessibilityBehavior behavior;
    double timeout = defaultMessagingTimeout;
    {
        std::lock_guard lock(mutex_);
        isTrusted = isTrusted_;
        if (auto it = elementBehavior_.find(element); it != elementBehavior_.end()) behavior = it->second;
        else if (auto app = applicationBehavior_.find(pid); app != applicationBehavior_.end()) behavior = app->second;
        const auto own = timeouts_.find(element);
        timeout = own != timeouts_.end() ? own->second : globalTimeout_;
    }
    if (isTrusted && !isTrusted()) return Error::apiDisabled;
    if (pid == 0) return std::nullopt; // the system-wide element is answered by the system itself
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    const auto application = desktop->application(pid);
    if (!application || application->isTerminated) return Error::invalidUIElement;
    if (behavior.hung || behavior.latency > timeout) {
        spendTime(timeout);
        return Error::cannotComplete;
    }
    spendTime(behavior.latency);
    if (behavior.error) return *behavior.error;
    if (batch && behavior.batchError) return *behavior.batchError;
    return std::nullopt;
}

AccessibilityResult<VirtualAccessibility::Target> VirtualAccessibility::resolve(const AccessibilityElement& element) {
    Target target{element};
    auto desktop = desktop_.lock();
    if (!desktop) return std::unexpected(Error::cannotComplete);
    if (element.isSystemWide()) return target;
    target.application = desktop->application(element.pid);
    if (!target.application || target.application->isTerminated) return std::unexpected(Error::invalidUIElement);
    if (element.isApplication()) return target;
    {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(element.token);
        if (it == nodes_.end() || it->second.pid != element.pid) return std::unexpected(Error::invalidUIElement);
        target.node = it->second;
    }
    if (target.node->window != 0) {
        target.window = desktop->window(target.node->window);
        if (!target.window) return std::unexpected(Error::invalidUIElement);
    }
    return target;
}

// ---- Attributes -------------------------------------------------------------------------------

std::map<std::string, AccessibilityValue> VirtualAccessibility::attributesOf(const Target& target) {
    std::map<std::string, Value> a;
    auto desktop = desktop_.lock();
    if (!desktop) return a;
    const auto frontmost = desktop->frontmostPid();

    if (target.element.isSystemWide()) {
        a["AXRole"] = Value::string("AXSystemWide");
        a["AXFocusedApplication"] = frontmost ? Value::element(AccessibilityElement::application(*frontmost)) : noValue();
        std::lock_guard lock(mutex_);
        const auto app = frontmost ? applications_.find(*frontmost) : applications_.end();
        a["AXFocusedUIElement"] = app != applications_.end() && app->second.focusedElement
                                      ? Value::element(*app->second.focusedElement)
                                      : noValue();
        return a;
    }

    const VirtualApplication& application = *target.application;
    const ProcessID pid = application.pid;
    const auto element = [pid](std::uint64_t token) { return AccessibilityElement{pid, token}; };

    if (target.element.isApplication()) {
        const SpaceID space = desktop->activeSpace();
        std::vector<VirtualWindow> windows = desktop->windows(pid);
        std::erase_if(windows, [&](const VirtualWindow& w) { return !w.isMinimized && !isOnActiveSpace(w, space); });
        std::vector<AccessibilityElement> windowElements;
        std::optional<AccessibilityElement> focused;
        ApplicationState state;
        {
            std::lock_guard lock(mutex_);
            for (const auto& w : windows) {
                windowElements.push_back(element(windowTokenLocked(w.id, pid)));
                if (w.id == application.focusedWindow) focused = windowElements.back();
            }
            if (auto it = applications_.find(pid); it != applications_.end()) state = it->second;
        }
        std::vector<AccessibilityElement> children = windowElements;
        if (state.menuBar) children.push_back(element(*state.menuBar));
        for (auto token : state.children) children.push_back(element(token));

        a["AXRole"] = Value::string("AXApplication");
        a["AXRoleDescription"] = Value::string("application");
        a["AXTitle"] = Value::string(application.name);
        a["AXWindows"] = Value::elements(windowElements);
        a["AXFocusedWindow"] = focused ? Value::element(*focused) : noValue();
        a["AXMainWindow"] = focused ? Value::element(*focused) : noValue();
        a["AXFrontmost"] = Value::boolean(frontmost == pid);
        a["AXHidden"] = Value::boolean(application.isHidden);
        a["AXMenuBar"] = state.menuBar ? Value::element(element(*state.menuBar)) : noValue();
        a["AXChildren"] = Value::elements(children);
        a["AXFocusedUIElement"] = state.focusedElement ? Value::element(*state.focusedElement) : noValue();
        a["AXEnhancedUserInterface"] = Value::boolean(false);
        for (const auto& [name, value] : state.attributes) a[name] = value;
        return a;
    }

    const Node& node = *target.node;
    const auto parent = node.parent == 0 ? AccessibilityElement::application(pid) : element(node.parent);
    std::vector<AccessibilityElement> children;
    for (auto token : node.children) children.push_back(element(token));

    if (node.kind == Node::Kind::window) {
        const VirtualWindow& window = *target.window;
        WindowAccessibility configuration;
        WindowState state;
        std::vector<AccessibilityElement> buttons;
        std::vector<AccessibilityElement> sheets;
        {
            std::lock_guard lock(mutex_);
            if (auto it = windowConfiguration_.find(window.id); it != windowConfiguration_.end())
                configuration = it->second;
            for (auto button : configuration.buttons) buttons.push_back(element(buttonTokenLocked(window.id, pid, button)));
            if (auto it = windowState_.find(window.id); it != windowState_.end()) state = it->second;
            for (auto token : node.children)
                if (auto child = nodes_.find(token); child != nodes_.end() && child->second.spec.role == "AXSheet")
                    sheets.push_back(element(token));
        }
        const bool isMain = application.focusedWindow == window.id;
        a["AXRole"] = Value::string(configuration.role);
        if (!configuration.subrole.empty()) a["AXSubrole"] = Value::string(configuration.subrole);
        a["AXTitle"] = Value::string(window.title);
        a["AXPosition"] = Value::point(window.frame.origin);
        a["AXSize"] = Value::size(window.frame.size);
        a["AXMinimized"] = Value::boolean(window.isMinimized);
        a["AXFullScreen"] = Value::boolean(state.fullScreenRestore.has_value());
        a["AXMain"] = Value::boolean(isMain);
        a["AXFocused"] = Value::boolean(isMain && frontmost == pid);
        a["AXParent"] = Value::element(parent);
        a["AXSheets"] = Value::elements(sheets);
        for (std::size_t i = 0; i < buttons.size(); ++i)
            a[std::string(buttonName(configuration.buttons[i]))] = Value::element(buttons[i]);
        if (configuration.document) a["AXDocument"] = Value::string(*configuration.document);
        if (configuration.minimumSize) a["AXMinSize"] = Value::size(*configuration.minimumSize);
        buttons.insert(buttons.end(), children.begin(), children.end());
        a["AXChildren"] = Value::elements(buttons);
        return a;
    }

    std::optional<AccessibilityElement> windowElement;
    if (target.window) {
        std::lock_guard lock(mutex_);
        windowElement = element(windowTokenLocked(target.window->id, pid));
    }

    if (node.kind == Node::Kind::titleBarButton) {
        bool enabled = true;
        {
            std::lock_guard lock(mutex_);
            if (auto it = windowConfiguration_.find(node.window); it != windowConfiguration_.end())
                enabled = !it->second.disabledButtons.contains(node.button);
        }
        const Rect frame = offset(buttonFrame(node.button), target.window->frame);
        a["AXRole"] = Value::string("AXButton");
        a["AXSubrole"] = Value::string(std::string(buttonName(node.button)));
        a["AXEnabled"] = Value::boolean(enabled);
        a["AXPosition"] = Value::point(frame.origin);
        a["AXSize"] = Value::size(frame.size);
        a["AXParent"] = Value::element(parent);
        a["AXWindow"] = Value::element(*windowElement);
        a["AXChildren"] = Value::elements({});
        return a;
    }

    a = node.spec.attributes;
    a["AXRole"] = Value::string(node.spec.role);
    a["AXParent"] = Value::element(parent);
    a["AXChildren"] = Value::elements(children);
    if (windowElement) a["AXWindow"] = Value::element(*windowElement);
    if (node.spec.frame) {
        const Rect frame = target.window ? offset(*node.spec.frame, target.window->frame) : *node.spec.frame;
        a["AXPosition"] = Value::point(frame.origin);
        a["AXSize"] = Value::size(frame.size);
    }
    return a;
}

std::set<std::string> VirtualAccessibility::settableOf(const Target& target) {
    if (target.element.isSystemWide()) return {};
    if (target.element.isApplication())
        return {"AXFrontmost", "AXHidden", "AXEnhancedUserInterface", "AXManualAccessibility"};
    const Node& node = *target.node;
    if (node.kind == Node::Kind::titleBarButton) return {};
    if (node.kind == Node::Kind::added) return node.spec.settable;
    WindowAccessibility configuration;
    {
        std::lock_guard lock(mutex_);
        if (auto it = windowConfiguration_.find(node.window); it != windowConfiguration_.end())
            configuration = it->second;
    }
    std::set<std::string> settable{"AXPosition", "AXSize", "AXMain", "AXFocused"};
    const auto has = [&](TitleBarButton b) { return std::ranges::find(configuration.buttons, b) != configuration.buttons.end(); };
    if (has(TitleBarButton::minimize) && !configuration.disabledButtons.contains(TitleBarButton::minimize))
        settable.insert("AXMinimized");
    if (has(TitleBarButton::fullScreen)) settable.insert("AXFullScreen");
    return settable;
}

std::vector<std::string> VirtualAccessibility::actionsOf(const Target& target) {
    if (!target.node) return {};
    switch (target.node->kind) {
    case Node::Kind::window: return {"AXRaise"};
    case Node::Kind::titleBarButton: return {"AXPress"};
    case Node::Kind::added: return target.node->spec.actions;
    }
    return {};
}

AccessibilityResult<ProcessID> VirtualAccessibility::processIdentifier(const AccessibilityElement& element) {
    if (element.isSystemWide() || element.pid <= 0) return std::unexpected(Error::illegalArgument);
    return element.pid;
}

AccessibilityError VirtualAccessibility::setMessagingTimeout(const AccessibilityElement& element, double seconds) {
    if (!(seconds >= 0) || !std::isfinite(seconds)) return Error::illegalArgument;
    std::lock_guard lock(mutex_);
    if (element.isSystemWide()) globalTimeout_ = seconds == 0 ? defaultMessagingTimeout : seconds;
    else if (seconds == 0) timeouts_.erase(element);
    else timeouts_[element] = seconds;
    return Error::success;
}

AccessibilityResult<std::vector<std::string>> VirtualAccessibility::attributeNames(const AccessibilityElement& element) {
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    std::vector<std::string> names;
    for (const auto& [name, value] : attributesOf(*target)) names.push_back(name);
    return names;
}

AccessibilityResult<AccessibilityValue> VirtualAccessibility::attributeValue(const AccessibilityElement& element,
                                                                             std::string_view attribute) {
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    const auto attributes = attributesOf(*target);
    const auto it = attributes.find(std::string(attribute));
    if (it == attributes.end()) return std::unexpected(Error::attributeUnsupported);
    if (auto code = it->second.asError()) return std::unexpected(*code);
    return it->second;
}

AccessibilityResult<std::vector<AccessibilityValue>> VirtualAccessibility::attributeValues(
    const AccessibilityElement& element, const std::vector<std::string>& names, bool stopOnError) {
    if (auto failure = message(element, element.pid, true)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    const auto attributes = attributesOf(*target);
    std::vector<Value> values;
    values.reserve(names.size());
    for (const auto& name : names) {
        const auto it = attributes.find(name);
        Value value = it == attributes.end() ? Value::error(Error::attributeUnsupported) : it->second;
        if (stopOnError)
            if (auto code = value.asError()) return std::unexpected(*code);
        values.push_back(std::move(value));
    }
    return values;
}

AccessibilityResult<bool> VirtualAccessibility::isAttributeSettable(const AccessibilityElement& element,
                                                                    std::string_view attribute) {
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    if (!attributesOf(*target).contains(std::string(attribute))) return std::unexpected(Error::attributeUnsupported);
    return settableOf(*target).contains(std::string(attribute));
}

AccessibilityError VirtualAccessibility::setAttributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute, const AccessibilityValue& value) {
    if (auto failure = message(element, element.pid)) return *failure;
    auto target = resolve(element);
    if (!target) return target.error();
    const std::string name(attribute);
    const auto attributes = attributesOf(*target);
    const auto current = attributes.find(name);
    if (current == attributes.end() || !settableOf(*target).contains(name)) return Error::attributeUnsupported;

    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    if (target->element.isApplication()) {
        const ProcessID pid = target->element.pid;
        if (name == "AXFrontmost" || name == "AXHidden") {
            const auto on = value.asBoolean();
            if (!on) return Error::illegalArgument;
            if (name == "AXHidden") desktop->setApplicationHidden(pid, *on);
            else if (*on) desktop->activateApplication(pid);
            return Error::success;
        }
        if (!value.asBoolean()) return Error::illegalArgument;
        std::lock_guard lock(mutex_);
        applications_[pid].attributes[name] = value;
        return Error::success;
    }
    if (target->node->kind == Node::Kind::window) return setWindowAttribute(*target, attribute, value);

    // An added element keeps what it is given, as long as the kind matches what it holds.
    const Value& before = current->second;
    if (!before.isNull() && !before.asError() && before.kind() != value.kind()) return Error::illegalArgument;
    {
        std::lock_guard lock(mutex_);
        if (auto it = nodes_.find(element.token); it != nodes_.end()) it->second.spec.attributes[name] = value;
    }
    if (name == "AXValue") announce(element, "AXValueChanged");
    if (name == "AXTitle") announce(element, "AXTitleChanged");
    return Error::success;
}

AccessibilityError VirtualAccessibility::setWindowAttribute(const Target& target, std::string_view attribute,
                                                            const AccessibilityValue& value) {
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    const WindowID id = target.window->id;
    if (attribute == "AXPosition") {
        const auto point = value.asPoint();
        if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return Error::illegalArgument;
        desktop->updateWindow(id, [&](VirtualWindow& w) { w.frame.origin = *point; });
        return Error::success;
    }
    if (attribute == "AXSize") {
        auto size = value.asSize();
        if (!size || !(size->width > 0) || !(size->height > 0) || !std::isfinite(size->width) ||
            !std::isfinite(size->height))
            return Error::illegalArgument;
        {
            std::lock_guard lock(mutex_);
            if (auto it = windowConfiguration_.find(id); it != windowConfiguration_.end() && it->second.minimumSize) {
                size->width = std::max(size->width, it->second.minimumSize->width);
                size->height = std::max(size->height, it->second.minimumSize->height);
            }
        }
        desktop->updateWindow(id, [&](VirtualWindow& w) { w.frame.size = *size; });
        return Error::success;
    }
    const auto on = value.asBoolean();
    if (!on) return Error::illegalArgument;
    if (attribute == "AXMinimized") {
        desktop->updateWindow(id, [&](VirtualWindow& w) { w.isMinimized = *on; });
    } else if (attribute == "AXMain" || attribute == "AXFocused") {
        if (*on) desktop->focusWindow(id);
    } else if (attribute == "AXFullScreen") {
        std::optional<Rect> next;
        const auto display = displayFor(desktop->displays(), target.window->frame);
        {
            std::lock_guard lock(mutex_);
            auto& state = windowState_[id];
            if (*on && !state.fullScreenRestore && display) {
                state.fullScreenRestore = target.window->frame;
                next = display->bounds;
            } else if (!*on && state.fullScreenRestore) {
                next = std::exchange(state.fullScreenRestore, std::nullopt);
            }
        }
        if (next) desktop->updateWindow(id, [&](VirtualWindow& w) { w.frame = *next; });
    }
    return Error::success;
}

// ---- Actions ----------------------------------------------------------------------------------

AccessibilityResult<std::vector<std::string>> VirtualAccessibility::actionNames(const AccessibilityElement& element) {
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    return actionsOf(*target);
}

AccessibilityError VirtualAccessibility::performAction(const AccessibilityElement& element, std::string_view action) {
    if (auto failure = message(element, element.pid)) return *failure;
    auto target = resolve(element);
    if (!target) return target.error();
    const auto actions = actionsOf(*target);
    if (std::ranges::find(actions, action) == actions.end()) return Error::actionUnsupported;
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;

    const auto attributes = attributesOf(*target);
    const auto enabled = attributes.contains("AXEnabled") ? attributes.at("AXEnabled").asBoolean() : std::optional(true);
    // A disabled control accepts the press and does nothing, as real controls do.
    if (enabled == false) return Error::success;
    const auto title = attributes.contains("AXTitle") && attributes.at("AXTitle").asString()
                           ? *attributes.at("AXTitle").asString()
                           : std::string();
    const auto role = attributes.contains("AXRole") && attributes.at("AXRole").asString()
                          ? *attributes.at("AXRole").asString()
                          : std::string();
    {
        std::lock_guard lock(mutex_);
        performed_.push_back({element, std::string(action), role, title});
    }
    switch (target->node->kind) {
    case Node::Kind::window:
        desktop->orderWindowFront(target->window->id);
        desktop->focusWindow(target->window->id);
        return Error::success;
    case Node::Kind::titleBarButton: return pressTitleBarButton(*target);
    case Node::Kind::added: return Error::success;
    }
    return Error::success;
}

AccessibilityError VirtualAccessibility::pressTitleBarButton(const Target& target) {
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    const VirtualWindow& window = *target.window;
    switch (target.node->button) {
    case TitleBarButton::close: desktop->removeWindow(window.id); break;
    case TitleBarButton::minimize: desktop->updateWindow(window.id, [](VirtualWindow& w) { w.isMinimized = true; }); break;
    case TitleBarButton::zoom: {
        std::optional<Rect> next;
        const auto display = displayFor(desktop->displays(), window.frame);
        {
            std::lock_guard lock(mutex_);
            auto& state = windowState_[window.id];
            if (state.zoomRestore) {
                next = std::exchange(state.zoomRestore, std::nullopt);
            } else if (display) {
                state.zoomRestore = window.frame;
                next = display->visibleBounds.value_or(display->bounds);
            }
        }
        if (next) desktop->updateWindow(window.id, [&](VirtualWindow& w) { w.frame = *next; });
        break;
    }
    case TitleBarButton::fullScreen: {
        bool isFull = false;
        {
            std::lock_guard lock(mutex_);
            isFull = windowState_[window.id].fullScreenRestore.has_value();
        }
        return setWindowAttribute(target, "AXFullScreen", Value::boolean(!isFull));
    }
    }
    return Error::success;
}

// ---- Hit testing and window numbers -----------------------------------------------------------

AccessibilityResult<AccessibilityElement> VirtualAccessibility::elementAtPosition(const AccessibilityElement& element,
                                                                                  Point point) {
    if (!element.isSystemWide() && !element.isApplication()) return std::unexpected(Error::illegalArgument);
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto desktop = desktop_.lock();
    if (!desktop) return std::unexpected(Error::cannotComplete);
    std::optional<VirtualWindow> window;
    if (element.isSystemWide()) {
        window = desktop->windowAt(point);
        // The system asks the application under the point, which answers at its own pace.
        if (window)
            if (auto failure = message(AccessibilityElement::application(window->ownerPid), window->ownerPid))
                return std::unexpected(*failure);
    } else {
        for (const auto& w : desktop->windows(element.pid)) {
            if (desktop->isOnScreen(w) && w.frame.contains(point)) {
                window = w;
                break;
            }
        }
    }
    if (!window) return std::unexpected(Error::noValue);
    if (auto found = deepestAt(*window, point)) return *found;
    return std::unexpected(Error::noValue);
}

std::optional<AccessibilityElement> VirtualAccessibility::deepestAt(const VirtualWindow& window, Point point) {
    std::lock_guard lock(mutex_);
    const ProcessID pid = window.ownerPid;
    AccessibilityElement found{pid, windowTokenLocked(window.id, pid)};
    std::vector<std::uint64_t> level;
    WindowAccessibility configuration;
    if (auto it = windowConfiguration_.find(window.id); it != windowConfiguration_.end()) configuration = it->second;
    for (auto button : configuration.buttons) level.push_back(buttonTokenLocked(window.id, pid, button));
    const auto& windowNode = nodes_.at(found.token);
    level.insert(level.end(), windowNode.children.begin(), windowNode.children.end());
    while (!level.empty()) {
        std::optional<std::uint64_t> hit;
        for (auto token : level) {
            const auto it = nodes_.find(token);
            if (it == nodes_.end()) continue;
            const Node& node = it->second;
            const std::optional<Rect> relative =
                node.kind == Node::Kind::titleBarButton ? std::optional(buttonFrame(node.button)) : node.spec.frame;
            if (relative && offset(*relative, window.frame).contains(point)) {
                hit = token;
                if (node.kind == Node::Kind::titleBarButton) break; // the first button at a point wins
            }
        }
        if (!hit) break;
        found.token = *hit;
        level = nodes_.at(*hit).children;
    }
    return found;
}

AccessibilityResult<WindowID> VirtualAccessibility::windowNumber(const AccessibilityElement& element) {
    if (auto failure = message(element, element.pid)) return std::unexpected(*failure);
    auto target = resolve(element);
    if (!target) return std::unexpected(target.error());
    if (!target->window) return std::unexpected(Error::failure);
    return target->window->id;
}

// ---- Observers --------------------------------------------------------------------------------

AccessibilityResult<std::shared_ptr<AccessibilityObserver>> VirtualAccessibility::createObserver(
    ProcessID pid, AccessibilityObserver::Callback callback) {
    if (pid <= 0 || !callback) return std::unexpected(Error::illegalArgument);
    std::function<bool()> isTrusted;
    {
        std::lock_guard lock(mutex_);
        isTrusted = isTrusted_;
    }
    if (isTrusted && !isTrusted()) return std::unexpected(Error::apiDisabled);
    auto observer = std::make_shared<VirtualAccessibilityObserver>(weak_from_this(), pid, std::move(callback));
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
    observers_.push_back(observer);
    return observer;
}

void VirtualAccessibility::announce(const AccessibilityElement& element, std::string notification) {
    MainLoop::shared().post([weak = weak_from_this(), element, notification = std::move(notification)] {
        auto self = weak.lock();
        if (!self) return;
        std::vector<std::shared_ptr<VirtualAccessibilityObserver>> observers;
        {
            std::lock_guard lock(self->mutex_);
            for (const auto& weakObserver : self->observers_)
                if (auto observer = weakObserver.lock(); observer && observer->pid() == element.pid)
                    observers.push_back(std::move(observer));
        }
        for (const auto& observer : observers)
            if (observer->wants(element, notification)) observer->deliver(element, notification);
    });
}

void VirtualAccessibility::handleChange(const DesktopChange& change) {
    using Kind = DesktopChange::Kind;
    const ProcessID pid = change.pid;
    const auto windowElement = [&](WindowID id) {
        std::lock_guard lock(mutex_);
        return AccessibilityElement{pid, windowTokenLocked(id, pid)};
    };
    switch (change.kind) {
    case Kind::windowCreated: announce(windowElement(change.window), "AXWindowCreated"); break;
    case Kind::windowDestroyed: {
        const auto element = windowElement(change.window);
        {
            std::lock_guard lock(mutex_);
            forgetWindowLocked(change.window);
        }
        announce(element, "AXUIElementDestroyed");
        break;
    }
    case Kind::windowMoved:
        announce(windowElement(change.window), "AXMoved");
        announce(windowElement(change.window), "AXWindowMoved");
        break;
    case Kind::windowResized:
        announce(windowElement(change.window), "AXResized");
        announce(windowElement(change.window), "AXWindowResized");
        break;
    case Kind::windowMinimized: announce(windowElement(change.window), "AXWindowMiniaturized"); break;
    case Kind::windowDeminimized: announce(windowElement(change.window), "AXWindowDeminiaturized"); break;
    case Kind::windowRetitled: announce(windowElement(change.window), "AXTitleChanged"); break;
    case Kind::focusedWindowChanged: {
        WindowID focused = change.window;
        if (focused == 0)
            if (auto desktop = desktop_.lock())
                if (auto app = desktop->application(pid)) focused = app->focusedWindow;
        const auto element = focused ? windowElement(focused) : AccessibilityElement::application(pid);
        announce(element, "AXFocusedWindowChanged");
        announce(element, "AXMainWindowChanged");
        break;
    }
    case Kind::applicationActivated: {
        std::optional<ProcessID> previous;
        {
            std::lock_guard lock(mutex_);
            previous = std::exchange(lastFrontmost_, pid);
        }
        if (previous && *previous != pid) announce(AccessibilityElement::application(*previous), "AXApplicationDeactivated");
        announce(AccessibilityElement::application(pid), "AXApplicationActivated");
        break;
    }
    case Kind::applicationHidden: announce(AccessibilityElement::application(pid), "AXApplicationHidden"); break;
    case Kind::applicationUnhidden: announce(AccessibilityElement::application(pid), "AXApplicationShown"); break;
    case Kind::applicationTerminated: {
        {
            std::lock_guard lock(mutex_);
            forgetApplicationLocked(pid);
        }
        announce(AccessibilityElement::application(pid), "AXUIElementDestroyed");
        break;
    }
    default: break;
    }
}

// ---- Building the trees -----------------------------------------------------------------------

void VirtualAccessibility::setTrustCheck(std::function<bool()> isTrusted) {
    std::lock_guard lock(mutex_);
    isTrusted_ = std::move(isTrusted);
}

void VirtualAccessibility::setApplicationBehavior(ProcessID pid, AccessibilityBehavior behavior) {
    std::lock_guard lock(mutex_);
    applicationBehavior_[pid] = behavior;
}

void VirtualAccessibility::setElementBehavior(const AccessibilityElement& element, AccessibilityBehavior behavior) {
    std::lock_guard lock(mutex_);
    elementBehavior_[element] = behavior;
}

void VirtualAccessibility::configureWindow(WindowID window, WindowAccessibility configuration) {
    std::optional<ProcessID> owner;
    if (auto desktop = desktop_.lock())
        if (auto w = desktop->window(window)) owner = w->ownerPid;
    std::lock_guard lock(mutex_);
    if (owner && configuration.behavior)
        elementBehavior_[{*owner, windowTokenLocked(window, *owner)}] = *configuration.behavior;
    windowConfiguration_[window] = std::move(configuration);
}

std::optional<AccessibilityElement> VirtualAccessibility::windowElement(WindowID window) {
    auto desktop = desktop_.lock();
    const auto w = desktop ? desktop->window(window) : std::nullopt;
    if (!w) return std::nullopt;
    std::lock_guard lock(mutex_);
    return AccessibilityElement{w->ownerPid, windowTokenLocked(window, w->ownerPid)};
}

std::optional<AccessibilityElement> VirtualAccessibility::titleBarButton(WindowID window, TitleBarButton button) {
    auto desktop = desktop_.lock();
    const auto w = desktop ? desktop->window(window) : std::nullopt;
    if (!w) return std::nullopt;
    std::lock_guard lock(mutex_);
    windowTokenLocked(window, w->ownerPid);
    const auto configuration = windowConfiguration_.find(window);
    const auto& buttons = configuration != windowConfiguration_.end() ? configuration->second.buttons
                                                                      : WindowAccessibility{}.buttons;
    if (std::ranges::find(buttons, button) == buttons.end()) return std::nullopt;
    return AccessibilityElement{w->ownerPid, buttonTokenLocked(window, w->ownerPid, button)};
}

std::optional<AccessibilityElement> VirtualAccessibility::addElement(const AccessibilityElement& parent,
                                                                     const AccessibilityNodeSpec& spec) {
    if (parent.isSystemWide()) return std::nullopt;
    auto desktop = desktop_.lock();
    if (!desktop || !desktop->application(parent.pid)) return std::nullopt;
    std::lock_guard lock(mutex_);
    WindowID window = 0;
    if (!parent.isApplication()) {
        const auto it = nodes_.find(parent.token);
        if (it == nodes_.end() || it->second.pid != parent.pid) return std::nullopt;
        window = it->second.window;
    }
    const auto token = addNodeLocked(parent.pid, parent.token, window, spec);
    if (parent.isApplication()) applications_[parent.pid].children.push_back(token);
    else nodes_.at(parent.token).children.push_back(token);
    return AccessibilityElement{parent.pid, token};
}

std::uint64_t VirtualAccessibility::addNodeLocked(ProcessID pid, std::uint64_t parent, WindowID window,
                                                  const AccessibilityNodeSpec& spec) {
    const std::uint64_t token = nextToken_++;
    Node node{.pid = pid, .parent = parent, .window = window, .kind = Node::Kind::added, .spec = spec};
    node.spec.children.clear();
    if (spec.behavior) elementBehavior_[{pid, token}] = *spec.behavior;
    for (const auto& child : spec.children) node.children.push_back(addNodeLocked(pid, token, window, child));
    nodes_.emplace(token, std::move(node));
    return token;
}

bool VirtualAccessibility::removeElement(const AccessibilityElement& element) {
    std::vector<std::uint64_t> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(element.token);
        if (element.token == 0 || it == nodes_.end() || it->second.kind != Node::Kind::added ||
            it->second.pid != element.pid)
            return false;
        const auto parent = it->second.parent;
        auto& siblings = parent == 0 ? applications_[element.pid].children : nodes_.at(parent).children;
        std::erase(siblings, element.token);
        auto& app = applications_[element.pid];
        if (app.menuBar == element.token) app.menuBar.reset();
        removeNodeLocked(element.token, removed);
    }
    for (auto token : removed) announce({element.pid, token}, "AXUIElementDestroyed");
    return true;
}

void VirtualAccessibility::removeNodeLocked(std::uint64_t token, std::vector<std::uint64_t>& removed) {
    const auto it = nodes_.find(token);
    if (it == nodes_.end()) return;
    const auto children = it->second.children;
    const AccessibilityElement element{it->second.pid, token};
    nodes_.erase(it);
    elementBehavior_.erase(element);
    timeouts_.erase(element);
    removed.push_back(token);
    for (auto child : children) removeNodeLocked(child, removed);
}

AccessibilityElement VirtualAccessibility::setMenuBar(ProcessID pid, const std::vector<AccessibilityNodeSpec>& menus) {
    std::vector<std::uint64_t> removed;
    AccessibilityElement bar;
    {
        std::lock_guard lock(mutex_);
        auto& app = applications_[pid];
        if (app.menuBar) removeNodeLocked(*app.menuBar, removed);
        AccessibilityNodeSpec spec{.role = "AXMenuBar", .children = menus};
        bar = {pid, addNodeLocked(pid, 0, 0, spec)};
        app.menuBar = bar.token;
    }
    for (auto token : removed) announce({pid, token}, "AXUIElementDestroyed");
    return bar;
}

bool VirtualAccessibility::changeAttribute(const AccessibilityElement& element, const std::string& attribute,
                                           AccessibilityValue value) {
    {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(element.token);
        if (element.token == 0 || it == nodes_.end() || it->second.kind != Node::Kind::added) return false;
        it->second.spec.attributes[attribute] = std::move(value);
    }
    if (attribute == "AXValue") announce(element, "AXValueChanged");
    if (attribute == "AXTitle") announce(element, "AXTitleChanged");
    if (attribute == "AXSelectedTextRange") announce(element, "AXSelectedTextChanged");
    return true;
}

bool VirtualAccessibility::setFocusedElement(ProcessID pid, std::optional<AccessibilityElement> element) {
    if (element && element->pid != pid) return false;
    {
        std::lock_guard lock(mutex_);
        if (element && element->token != 0 && !nodes_.contains(element->token)) return false;
        applications_[pid].focusedElement = element;
    }
    announce(element.value_or(AccessibilityElement::application(pid)), "AXFocusedUIElementChanged");
    return true;
}

std::vector<AccessibilityElement> VirtualAccessibility::children(const AccessibilityElement& element) {
    auto names = attributeValue(element, "AXChildren");
    if (!names) return {};
    return names->asElements().value_or(std::vector<AccessibilityElement>{});
}

std::vector<PerformedAccessibilityAction> VirtualAccessibility::performedActions() const {
    std::lock_guard lock(mutex_);
    return performed_;
}

std::uint64_t VirtualAccessibility::windowTokenLocked(WindowID window, ProcessID pid) {
    if (auto it = windowTokens_.find(window); it != windowTokens_.end()) return it->second;
    const std::uint64_t token = nextToken_++;
    nodes_.emplace(token, Node{.pid = pid, .parent = 0, .window = window, .kind = Node::Kind::window});
    windowTokens_.emplace(window, token);
    return token;
}

std::uint64_t VirtualAccessibility::buttonTokenLocked(WindowID window, ProcessID pid, TitleBarButton button) {
    auto& state = windowState_[window];
    if (auto it = state.buttons.find(button); it != state.buttons.end()) return it->second;
    const std::uint64_t token = nextToken_++;
    nodes_.emplace(token, Node{.pid = pid,
                               .parent = windowTokenLocked(window, pid),
                               .window = window,
                               .kind = Node::Kind::titleBarButton,
                               .button = button});
    state.buttons.emplace(button, token);
    return token;
}

void VirtualAccessibility::forgetWindowLocked(WindowID window) {
    std::vector<std::uint64_t> removed;
    if (auto it = windowTokens_.find(window); it != windowTokens_.end()) {
        removeNodeLocked(it->second, removed);
        windowTokens_.erase(it);
    }
    if (auto it = windowState_.find(window); it != windowState_.end()) {
        for (const auto& [button, token] : it->second.buttons) removeNodeLocked(token, removed);
        windowState_.erase(it);
    }
    windowConfiguration_.erase(window);
}

void VirtualAccessibility::forgetApplicationLocked(ProcessID pid) {
    std::vector<WindowID> windows;
    for (const auto& [window, token] : windowTokens_)
        if (nodes_.at(token).pid == pid) windows.push_back(window);
    for (auto window : windows) forgetWindowLocked(window);
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, node] : nodes_)
        if (node.pid == pid) tokens.push_back(token);
    std::vector<std::uint64_t> removed;
    for (auto token : tokens) removeNodeLocked(token, removed);
    applications_.erase(pid);
    applicationBehavior_.erase(pid);
}

} // namespace morvane::platform
