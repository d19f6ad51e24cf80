/*
 * Answers reads of an element from the desktop's current windows combined with the accessibility
 * state kept here, and turns writes and button presses on windows into changes of the desktop
 * model. The methods take a resolved target, which holds its own copies of the node, the
 * application and the window. Tokens, configurations and restore frames are shared state under
 * mutex_; calls into the desktop are made with that mutex released. Zoom and full screen both save
 * a window's frame before replacing it, and the saved full-screen frame is also what AXFullScreen
 * is read from.
 */
#include "Platform/Virtual/VirtualAccessibility.hpp"

#include "Platform/Virtual/VirtualAccessibilityDetail.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvane::platform {

using namespace virtual_accessibility;
using Value = AccessibilityValue;
using Error = AccessibilityError;

// ---- Attributes -------------------------------------------------------------------------------

std::map<std::string, AccessibilityValue> VirtualAccessibility::attributesOf(const Target& target) {
    // Handles the system-wide element first, because it may have no application, then the
    // application element, which has no node. Past those two returns the code dereferences
    // target.application and target.node without a check, so the order of the branches matters.
    std::map<std::string, Value> a;
    auto desktop = desktop_.lock();
    // The desktop is held weakly; once it is gone an element has no attributes at all, not even a
    // role.
    if (!desktop) return a;
    const auto frontmost = desktop->frontmostPid();

    if (target.element.isSystemWide()) {
        a["AXRole"] = Value::string("AXSystemWide");
        a["AXFocusedApplication"] = frontmost ? Value::element(AccessibilityElement::application(*frontmost)) : noValue();
        std::lock_guard lock(mutex_);
        // The end iterator stands both for no frontmost application and for one with no recorded
        // state, so a single test covers the two cases.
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
        // Minimized windows stay listed whichever space they belong to. With space 2 active, an
        // open window on space 1 is dropped, the same window minimized is kept, and a window that
        // names no space is kept too.
        std::erase_if(windows, [&](const VirtualWindow& w) { return !w.isMinimized && !isOnActiveSpace(w, space); });
        std::vector<AccessibilityElement> windowElements;
        std::optional<AccessibilityElement> focused;
        ApplicationState state;
        {
            std::lock_guard lock(mutex_);
            for (const auto& w : windows) {
                windowElements.push_back(element(windowTokenLocked(w.id, pid)));
                // Only listed windows are compared, so a focused window that was filtered out
                // above leaves AXFocusedWindow and AXMainWindow answering noValue.
                if (w.id == application.focusedWindow) focused = windowElements.back();
            }
            // Copied so that the rest of the map can be built after the mutex is released.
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
        // Runs last so that a value a caller has written replaces the computed one of the same
        // name, such as the false given to AXEnhancedUserInterface just above.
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
            // The helper needs mutex_ held. The buttons follow the configuration's order, which
            // the naming loop further down depends on.
            for (auto button : configuration.buttons) buttons.push_back(element(buttonTokenLocked(window.id, pid, button)));
            if (auto it = windowState_.find(window.id); it != windowState_.end()) state = it->second;
            // The child tokens come from the target's copy of the node, so a child may have been
            // removed since; a token no longer in nodes_ is skipped. Sheets are listed here in
            // addition to AXChildren, not instead of it.
            for (auto token : node.children)
                if (auto child = nodes_.find(token); child != nodes_.end() && child->second.spec.role == "AXSheet")
                    sheets.push_back(element(token));
        }
        // Main means focused within its own application, while AXFocused also requires that
        // application to be frontmost. A background application can therefore have a main window
        // that is not focused.
        const bool isMain = application.focusedWindow == window.id;
        a["AXRole"] = Value::string(configuration.role);
        if (!configuration.subrole.empty()) a["AXSubrole"] = Value::string(configuration.subrole);
        a["AXTitle"] = Value::string(window.title);
        a["AXPosition"] = Value::point(window.frame.origin);
        a["AXSize"] = Value::size(window.frame.size);
        a["AXMinimized"] = Value::boolean(window.isMinimized);
        // There is no separate full-screen flag: a window counts as full screen exactly while a
        // frame to return to is saved.
        a["AXFullScreen"] = Value::boolean(state.fullScreenRestore.has_value());
        a["AXMain"] = Value::boolean(isMain);
        a["AXFocused"] = Value::boolean(isMain && frontmost == pid);
        a["AXParent"] = Value::element(parent);
        a["AXSheets"] = Value::elements(sheets);
        // Pairs buttons[i] with configuration.buttons[i], so it must run before the added children
        // are appended to the same vector; afterwards the index would run past the end of the
        // configuration.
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
            // A window that was never configured has no entry, and its buttons count as enabled.
            if (auto it = windowConfiguration_.find(node.window); it != windowConfiguration_.end())
                enabled = !it->second.disabledButtons.contains(node.button);
        }
        // For a window at (100, 50) the minimize button, at (28, 4) inside it, is reported at
        // (128, 54) with its size of 14 by 14 unchanged.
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

    // The given attributes go in first and the computed ones overwrite them. A role, parent or
    // child list among them is thus always replaced, whereas a given AXPosition or AXSize survives
    // only when the spec has no frame.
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

// Title-bar buttons accept no writes and added elements accept just what their spec lists. For
// windows the answer depends on the configuration, and the default one applies when none was set.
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
    // Minimizing by attribute follows the button: without a minimize button, or with it disabled,
    // AXMinimized is read-only. A default window offers six settable attributes.
    if (has(TitleBarButton::minimize) && !configuration.disabledButtons.contains(TitleBarButton::minimize))
        settable.insert("AXMinimized");
    if (has(TitleBarButton::fullScreen)) settable.insert("AXFullScreen");
    return settable;
}

std::vector<std::string> VirtualAccessibility::actionsOf(const Target& target) {
    // Neither the system-wide element nor an application element has a node, so neither offers
    // actions.
    if (!target.node) return {};
    switch (target.node->kind) {
    case Node::Kind::window: {
        std::vector<std::string> actions{"AXRaise"};
        std::lock_guard lock(mutex_);
        if (auto it = windowConfiguration_.find(target.node->window); it != windowConfiguration_.end() && it->second.cancels)
            actions.push_back("AXCancel");
        return actions;
    }
    case Node::Kind::titleBarButton: return {"AXPress"};
    case Node::Kind::added: return target.node->spec.actions;
    }
    return {};
}

// Expects a target whose window is filled in, and does not check the name against settableOf.
// Position and size are parsed first since the remaining attributes share one boolean check.
AccessibilityError VirtualAccessibility::setWindowAttribute(const Target& target, std::string_view attribute,
                                                            const AccessibilityValue& value) {
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    const WindowID id = target.window->id;
    if (attribute == "AXPosition") {
        const auto point = value.asPoint();
        // NaN and infinity are refused before they can reach the model, where they would spoil
        // every later calculation on the frame.
        if (!point || !std::isfinite(point->x) || !std::isfinite(point->y)) return Error::illegalArgument;
        desktop->updateWindow(id, [&](VirtualWindow& w) { w.frame.origin = *point; });
        return Error::success;
    }
    if (attribute == "AXSize") {
        auto size = value.asSize();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // sizes, since any ordering test on NaN is false. Infinity passes that test and needs the
        // finite check.
        if (!size || !(size->width > 0) || !(size->height > 0) || !std::isfinite(size->width) ||
            !std::isfinite(size->height))
            return Error::illegalArgument;
        {
            std::lock_guard lock(mutex_);
            // A size that is too small is enlarged, not refused, one dimension at a time: asking
            // for 100 by 300 with a minimum of 200 by 150 gives 200 by 300 and still reports
            // success.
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
        // Writing false succeeds but moves focus nowhere, as there is no other window named to
        // receive it.
        if (*on) desktop->focusWindow(id);
    } else if (attribute == "AXFullScreen") {
        // Stays empty when the window is already in the requested state, or when there is no
        // display to fill; the model is then left untouched.
        std::optional<Rect> next;
        const auto display = displayFor(desktop->displays(), target.window->frame);
        {
            std::lock_guard lock(mutex_);
            auto& state = windowState_[id];
            // The test for a saved frame keeps a repeated true from overwriting it with the
            // full-screen frame. A window at (100, 50) sized 800 by 600 takes the display's
            // bounds, and false later brings those numbers back.
            if (*on && !state.fullScreenRestore && display) {
                state.fullScreenRestore = target.window->frame;
                next = display->bounds;
            } else if (!*on && state.fullScreenRestore) {
                // Taking the frame out also clears it, which is what ends the full-screen state.
                next = std::exchange(state.fullScreenRestore, std::nullopt);
            }
        }
        if (next) desktop->updateWindow(id, [&](VirtualWindow& w) { w.frame = *next; });
    }
    return Error::success;
}

AccessibilityError VirtualAccessibility::pressTitleBarButton(const Target& target) {
    auto desktop = desktop_.lock();
    if (!desktop) return Error::cannotComplete;
    // The window is the target's own copy, so its id and frame stay readable whatever happens to
    // the window in the desktop.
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
            // Zoom is a toggle with its own saved frame, separate from the full-screen one. A
            // saved frame means this press restores it; otherwise the current frame is saved and
            // the display's visible area is used, or its full bounds when no visible area is
            // known.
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
            // The lock must end before setWindowAttribute is called, because that method locks the
            // same non-recursive mutex and would deadlock.
            std::lock_guard lock(mutex_);
            isFull = windowState_[window.id].fullScreenRestore.has_value();
        }
        return setWindowAttribute(target, "AXFullScreen", Value::boolean(!isFull));
    }
    }
    return Error::success;
}

} // namespace morvane::platform
