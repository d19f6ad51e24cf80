/*
 * Answers window-server queries by translating the desktop's windows into rows, ids and
 * decorations, and lets this process register, change and remove windows of its own. The desktop
 * holds the windows and is reached through a weak pointer locked in each call, so once it is gone
 * the queries return empty results and the changes fail. Only the window manager's facts and the
 * frame extents are stored here, under their own mutex. The calls that change an existing window
 * first pass through the ownership check in ownWindow.
 */
#include "Platform/Virtual/VirtualWindowServer.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <algorithm>
#include <climits>

namespace morvane::platform {

VirtualWindowServer::VirtualWindowServer(std::weak_ptr<VirtualDesktop> desktop) : desktop_(std::move(desktop)) {}

int VirtualWindowServer::levelForKey(WindowLevelKey key) {
    constexpr int minimum = INT_MIN + 1;
    constexpr int maximum = INT_MAX - 15;
    // This comes to INT_MIN + 21, and desktopIcon lies 20 higher at INT_MIN + 41, so both stay far
    // below the normal level 0. windowList relies on that gap to tell desktop elements from other
    // windows.
    constexpr int desktopLevel = minimum + 20;
    switch (key) {
    case WindowLevelKey::base: return INT_MIN;
    case WindowLevelKey::minimum: return minimum;
    case WindowLevelKey::desktop: return desktopLevel;
    case WindowLevelKey::backstopMenu: return -20;
    case WindowLevelKey::normal: return 0;
    case WindowLevelKey::floating: return 3;
    case WindowLevelKey::tornOffMenu: return 3;
    case WindowLevelKey::dock: return 20;
    case WindowLevelKey::mainMenu: return 24;
    case WindowLevelKey::status: return 25;
    case WindowLevelKey::modalPanel: return 8;
    case WindowLevelKey::popUpMenu: return 101;
    case WindowLevelKey::dragging: return 500;
    case WindowLevelKey::screenSaver: return 1000;
    case WindowLevelKey::maximum: return maximum;
    case WindowLevelKey::overlay: return 102;
    case WindowLevelKey::help: return 200;
    case WindowLevelKey::utility: return 19;
    case WindowLevelKey::desktopIcon: return desktopLevel + 20;
    case WindowLevelKey::cursor: return maximum - 1;
    case WindowLevelKey::assistiveTechHigh: return 1500;
    }
    // A key with no case above is treated as the normal level.
    return 0;
}

int VirtualWindowServer::windowLevel(WindowLevelKey key) const { return levelForKey(key); }

std::optional<WindowServer::WindowManagerFacts> VirtualWindowServer::windowManagerFacts() const {
    std::lock_guard lock(factsMutex_);
    return facts_;
}

void VirtualWindowServer::setWindowManagerFacts(std::optional<WindowManagerFacts> facts) {
    std::lock_guard lock(factsMutex_);
    facts_ = std::move(facts);
}

void VirtualWindowServer::setFrameExtents(std::optional<std::array<double, 4>> extents) {
    std::lock_guard lock(factsMutex_);
    extents_ = extents;
}

std::optional<WindowServer::WindowDecoration> VirtualWindowServer::decorationAt(Point point) const {
    std::optional<std::array<double, 4>> extents;
    {
        // The extents are copied out so that the desktop is not called with this mutex held.
        std::lock_guard lock(factsMutex_);
        extents = extents_;
    }
    auto desktop = desktop_.lock();
    if (!desktop || !extents) return std::nullopt;
    const auto window = desktop->windowAt(point);
    if (!window) return std::nullopt;
    const auto& e = *extents;
    // The extents go out in the order they were set and are the same for every window; the frame
    // is the window's own and is not enlarged by them.
    return WindowDecoration{window->frame, e[0], e[1], e[2], e[3], window->id, window->ownerPid};
}

WindowRow VirtualWindowServer::row(const VirtualWindow& window, bool onScreen, const std::string& ownerName, bool withName) const {
    WindowRow row;
    // Emplaced one by one: an initializer list would copy every value.
    row.emplace(WindowRowKey::number, WindowRowValue::integer(window.id));
    row.emplace(WindowRowKey::storeType, WindowRowValue::integer(1));
    row.emplace(WindowRowKey::layer, WindowRowValue::integer(window.layer));
    row.emplace(WindowRowKey::bounds, WindowRowValue::bounds(window.frame));
    row.emplace(WindowRowKey::sharingState, WindowRowValue::integer(window.sharingState));
    row.emplace(WindowRowKey::alpha, WindowRowValue::number(window.alpha));
    row.emplace(WindowRowKey::ownerPID, WindowRowValue::integer(window.ownerPid));
    row.emplace(WindowRowKey::memoryUsage, WindowRowValue::integer(window.memoryUsage));
    // An unknown owner leaves the key out, so readers must expect it to be absent.
    if (!ownerName.empty()) {
        row.emplace(WindowRowKey::ownerName, WindowRowValue::string(ownerName));
    }
    // The name is left out when the caller may not read it, but an empty title that may be read is
    // still present as an empty string. That keeps "not allowed" apart from "untitled".
    if (withName) {
        row.emplace(WindowRowKey::name, WindowRowValue::string(window.title));
    }
    // As on the real list, the on-screen flag is only present (and true) for windows on screen.
    if (onScreen) {
        row.emplace(WindowRowKey::isOnscreen, WindowRowValue::boolean(true));
    }
    return row;
}

std::vector<WindowRow> VirtualWindowServer::windowList(std::uint32_t options, WindowID relativeTo) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return {};
    }
    // The list runs front to back, so a smaller position means nearer the front; the above and
    // below tests depend on this order.
    const auto listed = desktop->listedWindows();
    const bool canReadTitles = desktop->virtualPermissions()->isGranted(PermissionKind::screenCapture);
    const bool above = options & WindowListOption::onScreenAboveWindow;
    const bool below = options & WindowListOption::onScreenBelowWindow;
    const bool including = options & WindowListOption::includingWindow;
    // Asking for windows above or below implies on-screen windows only, even without that option.
    const bool onScreenOnly = (options & WindowListOption::onScreenOnly) || above || below;
    const int desktopIconLevel = levelForKey(WindowLevelKey::desktopIcon);

    auto relative = std::find_if(listed.begin(), listed.end(), [&](const auto& l) { return l.window.id == relativeTo; });
    // A nonzero id that is not listed gives an empty result. With id 0 and no such window, above
    // and below skip the position filter and list all on-screen windows, while including alone
    // matches nothing.
    if ((above || below || including) && relativeTo != 0 && relative == listed.end()) {
        return {};
    }

    std::vector<WindowRow> rows;
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        const VirtualWindow& window = it->window;
        const bool isRelative = relative != listed.end() && it == relative;
        // Including on its own selects just the relative window.
        if (including && !above && !below) {
            if (!isRelative) continue;
        } else if ((above || below) && relative != listed.end()) {
            // With A, B, C from front to back and B as the relative window, above selects A and
            // below selects C; adding including also selects B.
            const bool wanted = (above && it < relative) || (below && it > relative) || (isRelative && including);
            if (!wanted) continue;
        }
        // The relative window is exempt from the on-screen filter when it was asked for by
        // including, so a hidden window can still be looked up by its id.
        if (onScreenOnly && !it->isOnScreen && !(isRelative && including)) continue;
        // This applies to the relative window too, so combining both options can leave out even
        // the window asked for.
        if ((options & WindowListOption::excludeDesktopElements) && window.layer <= desktopIconLevel) continue;
        // A process can read its own titles without the screen-capture permission; other windows'
        // titles need it.
        const bool own = window.ownerPid == desktop->ownPid();
        rows.push_back(row(window, it->isOnScreen, it->ownerName, own || canReadTitles));
    }
    return rows;
}

std::optional<WindowID> VirtualWindowServer::windowAt(Point point) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return std::nullopt;
    }
    auto window = desktop->windowAt(point);
    return window ? std::optional(window->id) : std::nullopt;
}

namespace {

// Copies only the fields a process may set on its own window. The id, owner, spaces and sharing
// state are left alone, so an update does not reset them.
void apply(VirtualWindow& target, const OwnWindow& window) {
    target.title = window.title;
    target.frame = window.frame;
    target.layer = window.layer;
    target.alpha = window.alpha;
    target.isVisible = window.isVisible;
    target.ignoresMouseEvents = window.ignoresMouseEvents;
    target.identifier = window.identifier;
}

} // namespace

WindowID VirtualWindowServer::registerOwnWindow(const OwnWindow& window) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        // Zero means that no window was registered.
        return 0;
    }
    VirtualWindow model;
    // The owner must be set here because apply does not touch it, and ownWindow later compares it
    // to recognise the window.
    model.ownerPid = desktop->ownPid();
    apply(model, window);
    return desktop->addWindow(model);
}

bool VirtualWindowServer::updateOwnWindow(WindowID id, const OwnWindow& window) {
    auto desktop = desktop_.lock();
    // Without this check, any valid id would let the process change another application's window.
    if (!desktop || !ownWindow(id)) {
        return false;
    }
    return desktop->updateWindow(id, [&](VirtualWindow& target) { apply(target, window); });
}

bool VirtualWindowServer::unregisterOwnWindow(WindowID id) {
    auto desktop = desktop_.lock();
    // The order matters: the removal is reached only once the window is known to be this process's
    // own.
    return desktop && ownWindow(id) && desktop->removeWindow(id);
}

std::optional<OwnWindow> VirtualWindowServer::ownWindow(WindowID id) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return std::nullopt;
    }
    auto window = desktop->window(id);
    // A missing window and one owned by another process give the same answer, so callers cannot
    // tell them apart.
    if (!window || window->ownerPid != desktop->ownPid()) {
        return std::nullopt;
    }
    return OwnWindow{.title = window->title,
                     .frame = window->frame,
                     .layer = window->layer,
                     .alpha = window->alpha,
                     .isVisible = window->isVisible,
                     .ignoresMouseEvents = window->ignoresMouseEvents,
                     .identifier = window->identifier};
}

SpaceID VirtualWindowServer::activeSpace() const {
    auto desktop = desktop_.lock();
    return desktop ? desktop->activeSpace() : 0;
}

std::vector<SpaceID> VirtualWindowServer::spacesOfWindow(WindowID id) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return {};
    }
    auto window = desktop->window(id);
    if (!window) {
        return {};
    }
    // A window with no spaces listed is reported on whichever space is active at the time of the
    // call, so an existing window has at least one space and an empty result means an unknown
    // window or no desktop.
    return window->spaces.empty() ? std::vector<SpaceID>{desktop->activeSpace()} : window->spaces;
}

} // namespace morvane::platform
