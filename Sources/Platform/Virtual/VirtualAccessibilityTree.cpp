/*
 * Holds the accessibility trees of the virtual desktop and turns desktop changes into
 * notifications. Nodes live in one table keyed by token. Windows and title bar buttons get theirs
 * when first asked for, while other elements are added from specs. Tokens are handed out in
 * ascending order and not reused, so an element that was removed does not come back as another
 * one. mutex_ guards this state: functions ending in Locked expect the caller to hold it, and
 * notifications are announced after it has been released.
 */
#include "Platform/Virtual/VirtualAccessibility.hpp"

#include "Platform/Virtual/VirtualAccessibilityDetail.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <algorithm>
#include <utility>

namespace morvane::platform {

using namespace virtual_accessibility;
using Value = AccessibilityValue;
using Error = AccessibilityError;

void VirtualAccessibility::handleChange(const DesktopChange& change) {
    using Kind = DesktopChange::Kind;
    const ProcessID pid = change.pid;
    // Takes the lock for each call, so it must be called outside the scopes below that hold it. It
    // creates the window's node if nobody has asked for it yet.
    const auto windowElement = [&](WindowID id) {
        std::lock_guard lock(mutex_);
        return AccessibilityElement{pid, windowTokenLocked(id, pid)};
    };
    switch (change.kind) {
    case Kind::windowCreated: announce(windowElement(change.window), "AXWindowCreated"); break;
    case Kind::windowDestroyed: {
        // Fetched before the window is forgotten. Afterwards the same call would create a fresh
        // token, and observers registered on the old element would not match it.
        const auto element = windowElement(change.window);
        {
            std::lock_guard lock(mutex_);
            forgetWindowLocked(change.window);
        }
        announce(element, "AXUIElementDestroyed");
        break;
    }
    case Kind::windowMoved:
        // A move, like a resize below, is announced under two names on the same element, so an
        // observer registered for either one hears of it.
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
        // A change without a window falls back to the window the desktop has as focused. If there
        // is none either, or the desktop is gone, the application element stands in.
        WindowID focused = change.window;
        if (focused == 0)
            if (auto desktop = desktop_.lock())
                if (auto app = desktop->application(pid)) focused = app->focusedWindow;
        const auto element = focused ? windowElement(focused) : AccessibilityElement::application(pid);
        announce(element, "AXFocusedWindowChanged");
        announce(element, "AXMainWindowChanged");
        break;
    }
    case Kind::applicationActivated: announce(AccessibilityElement::application(pid), "AXApplicationActivated"); break;
    case Kind::applicationDeactivated: announce(AccessibilityElement::application(pid), "AXApplicationDeactivated"); break;
    case Kind::applicationHidden: announce(AccessibilityElement::application(pid), "AXApplicationHidden"); break;
    case Kind::applicationUnhidden: announce(AccessibilityElement::application(pid), "AXApplicationShown"); break;
    case Kind::applicationTerminated: {
        {
            std::lock_guard lock(mutex_);
            forgetApplicationLocked(pid);
        }
        // The application element is built from the process ID alone, so it can still be announced
        // after its trees are gone. The windows and elements that went with it get no notification
        // from here.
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

// The configuration is stored even when the desktop does not know the window, but a behavior is
// only filed under the window's element when the owner is known. A configuration without a
// behavior leaves an earlier one in force.
void VirtualAccessibility::configureWindow(WindowID window, WindowAccessibility configuration) {
    std::optional<ProcessID> owner;
    if (auto desktop = desktop_.lock())
        if (auto w = desktop->window(window)) owner = w->ownerPid;
    std::lock_guard lock(mutex_);
    if (owner && configuration.behavior)
        elementBehavior_[{*owner, windowTokenLocked(window, *owner)}] = *configuration.behavior;
    // The move has to come last, because the behavior is read from the configuration above.
    windowConfiguration_[window] = std::move(configuration);
}

// Repeated calls give the same element until the window is forgotten. A window the desktop does
// not know gives nullopt.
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
    // Called for its effect: the window gets its token ahead of its button. With the next token at
    // 5, the window becomes 5 and the button 6.
    windowTokenLocked(window, w->ownerPid);
    const auto configuration = windowConfiguration_.find(window);
    // A window that was not configured has the default set of buttons. Only buttons in the set
    // have an element, and whether one is disabled plays no part here.
    const auto& buttons = configuration != windowConfiguration_.end() ? configuration->second.buttons
                                                                      : WindowAccessibility{}.buttons;
    if (std::ranges::find(buttons, button) == buttons.end()) return std::nullopt;
    return AccessibilityElement{w->ownerPid, buttonTokenLocked(window, w->ownerPid, button)};
}

// The parent may be the application, a window, a title bar button or an added element, as long as
// the desktop still knows its process.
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
        // Descendants of a window carry its ID, and elements directly under the application carry
        // 0.
        window = it->second.window;
    }
    const auto token = addNodeLocked(parent.pid, parent.token, window, spec);
    // addNodeLocked only links the new node up to its parent. This adds the link down, without
    // which the node would exist but not be listed among the parent's children.
    if (parent.isApplication()) applications_[parent.pid].children.push_back(token);
    else nodes_.at(parent.token).children.push_back(token);
    return AccessibilityElement{parent.pid, token};
}

// Adds a spec and its descendants depth first. A token is taken before the children are visited,
// so with the next token at 10 a node with two leaves becomes 10 and the leaves 11 and 12.
std::uint64_t VirtualAccessibility::addNodeLocked(ProcessID pid, std::uint64_t parent, WindowID window,
                                                  const AccessibilityNodeSpec& spec) {
    const std::uint64_t token = nextToken_++;
    Node node{.pid = pid, .parent = parent, .window = window, .kind = Node::Kind::added, .spec = spec};
    // The children are kept as tokens in the node. Leaving them in the spec as well would store a
    // second copy of the subtree at each level that changes would not reach.
    node.spec.children.clear();
    if (spec.behavior) elementBehavior_[{pid, token}] = *spec.behavior;
    for (const auto& child : spec.children) node.children.push_back(addNodeLocked(pid, token, window, child));
    // Inserted after the recursion, so no reference into nodes_ is held while the children are
    // being added to it.
    nodes_.emplace(token, std::move(node));
    return token;
}

bool VirtualAccessibility::removeElement(const AccessibilityElement& element) {
    std::vector<std::uint64_t> removed;
    {
        std::lock_guard lock(mutex_);
        const auto it = nodes_.find(element.token);
        // Only added elements can be removed this way. Windows and their buttons go when the
        // desktop reports the window destroyed.
        if (element.token == 0 || it == nodes_.end() || it->second.kind != Node::Kind::added ||
            it->second.pid != element.pid)
            return false;
        const auto parent = it->second.parent;
        // A parent of 0 stands for the application, whose children are kept in applications_ and
        // not in a node.
        auto& siblings = parent == 0 ? applications_[element.pid].children : nodes_.at(parent).children;
        std::erase(siblings, element.token);
        auto& app = applications_[element.pid];
        // The menu bar also has parent 0 but is not among the application's children, so its
        // reference has to be cleared separately.
        if (app.menuBar == element.token) app.menuBar.reset();
        removeNodeLocked(element.token, removed);
    }
    for (auto token : removed) announce({element.pid, token}, "AXUIElementDestroyed");
    return true;
}

// Removes a node and everything below it, with behaviors and timeouts, and appends the tokens with
// parents ahead of their children. The link from the parent is left to the caller. An unknown
// token is ignored, which forgetApplicationLocked relies on.
void VirtualAccessibility::removeNodeLocked(std::uint64_t token, std::vector<std::uint64_t>& removed) {
    const auto it = nodes_.find(token);
    if (it == nodes_.end()) return;
    // Copied out together with the process ID, because erasing the node invalidates the iterator.
    const auto children = it->second.children;
    const AccessibilityElement element{it->second.pid, token};
    nodes_.erase(it);
    elementBehavior_.erase(element);
    timeouts_.erase(element);
    removed.push_back(token);
    for (auto child : children) removeNodeLocked(child, removed);
}

// Replaces the whole bar. The new one gets new tokens even for identical menus, so elements
// obtained from the old bar no longer refer to anything, and each is announced as destroyed once
// the new bar is in place.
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

// Changes an added element from the application's side, so the settable list is not consulted. The
// three attributes below announce a change even if the new value equals the old one.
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

// Passing nullopt clears the focus and announces it on the application. The application element
// itself is accepted too: its token is 0 and has no node, hence the exception in the lookup.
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

std::optional<AccessibilityElement> VirtualAccessibility::elementWithIdentifier(ProcessID pid,
                                                                               const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    std::optional<std::uint64_t> found;
    for (const auto& [token, node] : nodes_) {
        if (node.pid != pid || node.kind != Node::Kind::added) continue;
        const auto it = node.spec.attributes.find("AXIdentifier");
        // An identifier that is not a string gives a null pointer and does not match.
        const std::string* value = it == node.spec.attributes.end() ? nullptr : it->second.asString();
        // The oldest element wins, so the answer does not depend on the table's order.
        if (value && *value == identifier && (!found || token < *found)) found = token;
    }
    if (!found) return std::nullopt;
    return AccessibilityElement{pid, *found};
}

// Goes through attributeValue and so reads the children the way a client would. A failed read
// gives an empty list, just like an element without children.
std::vector<AccessibilityElement> VirtualAccessibility::children(const AccessibilityElement& element) {
    auto names = attributeValue(element, "AXChildren");
    if (!names) return {};
    return names->asElements().value_or(std::vector<AccessibilityElement>{});
}

std::vector<PerformedAccessibilityAction> VirtualAccessibility::performedActions() const {
    std::lock_guard lock(mutex_);
    return performed_;
}

// Finds or creates the window's node. The two tables are filled together, and
// forgetApplicationLocked depends on each window token having a node.
std::uint64_t VirtualAccessibility::windowTokenLocked(WindowID window, ProcessID pid) {
    if (auto it = windowTokens_.find(window); it != windowTokens_.end()) return it->second;
    const std::uint64_t token = nextToken_++;
    nodes_.emplace(token, Node{.pid = pid, .parent = 0, .window = window, .kind = Node::Kind::window});
    windowTokens_.emplace(window, token);
    return token;
}

// The button names the window as its parent but is not entered in the window's children.
// windowState_ is what keeps track of it.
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
        // Removing the window's node does not reach its buttons, as they are not in its child
        // list, so they are removed one by one.
        for (const auto& [button, token] : it->second.buttons) removeNodeLocked(token, removed);
        windowState_.erase(it);
    }
    // Dropped as well, so that a later window with the same ID starts from the defaults.
    windowConfiguration_.erase(window);
}

void VirtualAccessibility::forgetApplicationLocked(ProcessID pid) {
    // The IDs are collected first, because forgetWindowLocked erases from windowTokens_ and would
    // invalidate the iterator of a loop over it.
    std::vector<WindowID> windows;
    for (const auto& [window, token] : windowTokens_)
        if (nodes_.at(token).pid == pid) windows.push_back(window);
    for (auto window : windows) forgetWindowLocked(window);
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, node] : nodes_)
        if (node.pid == pid) tokens.push_back(token);
    std::vector<std::uint64_t> removed;
    // The list holds parents and descendants alike, so a token may already have gone with its
    // parent, and the call then does nothing.
    for (auto token : tokens) removeNodeLocked(token, removed);
    applications_.erase(pid);
    applicationBehavior_.erase(pid);
}

} // namespace morvane::platform
