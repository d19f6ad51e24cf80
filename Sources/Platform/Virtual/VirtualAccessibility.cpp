#include "Platform/Virtual/VirtualAccessibility.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualAccessibilityDetail.hpp"
#include "Platform/Virtual/VirtualAccessibilityObserver.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualTime.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane::platform {

using namespace virtual_accessibility;
using Value = AccessibilityValue;
using Error = AccessibilityError;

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
    changeObserver_ = desktop->observeChanges([weak = weak_from_this()](const DesktopChange& change) {
        if (auto self = weak.lock()) self->handleChange(change);
    });
}

// ---- Messaging --------------------------------------------------------------------------------

std::optional<AccessibilityError> VirtualAccessibility::message(const AccessibilityElement& element, ProcessID pid,
                                                                bool batch, const AccessibilityElement* waiter) {
    std::function<bool()> isTrusted;
    AccessibilityBehavior behavior;
    double timeout = defaultMessagingTimeout;
    {
        std::lock_guard lock(mutex_);
        isTrusted = isTrusted_;
        if (auto it = elementBehavior_.find(element); it != elementBehavior_.end()) behavior = it->second;
        else if (auto app = applicationBehavior_.find(pid); app != applicationBehavior_.end()) behavior = app->second;
        const auto own = timeouts_.find(waiter ? *waiter : element);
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
        // Cancelling a window dismisses it, as a dialog's or sheet's cancel does.
        if (action == "AXCancel") desktop->removeWindow(target->window->id);
        else if (action == "AXRaise") {
            desktop->orderWindowFront(target->window->id);
            desktop->focusWindow(target->window->id);
        }
        return Error::success;
    case Node::Kind::titleBarButton: return pressTitleBarButton(*target);
    case Node::Kind::added: return Error::success;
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
        // The window the pointer reaches there: one that lets the pointer pass is looked through.
        window = desktop->pointerTargetAt(point);
        // The system asks the application under the point, which answers at its own pace.
        if (window)
            if (auto failure = message(AccessibilityElement::application(window->ownerPid), window->ownerPid, false, &element))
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
    // Only window elements know their window number; callers walk up from other elements.
    if (!target->node || target->node->kind != Node::Kind::window) return std::unexpected(Error::failure);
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

} // namespace morvane::platform
