/*
 * Answers window queries by turning X11Window values into rows, hit tests and spaces. Managed
 * windows come from the connection's shared table on each call. Unmanaged ones come from a list
 * that a background queue rebuilds when onEvent sees a root child of that kind change. The
 * program's own windows live in a separate registry under mutex_, while the unmanaged list and its
 * ids have unmanagedMutex_. Changes to the registry raise ownChanges_, which windowsGeneration
 * adds to the connection's count.
 */
#include "Platform/X11/X11WindowServer.hpp"

#include "Platform/Host/HostedWorkQueue.hpp"
#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <algorithm>

namespace morvane::platform::x11 {

X11WindowServer::X11WindowServer(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    // Set before the first read is queued, so an event that arrives in between does not queue a
    // second one.
    unmanagedReadPending_.store(true);
    unmanagedQueue_.async([this] { refreshUnmanaged(); });
}

// The queue runs what is queued, then joins, before the members it reads go.
X11WindowServer::~X11WindowServer() = default;

WindowRow X11WindowServer::row(const X11Window& window, bool onScreen, const std::string& ownerName) {
    WindowRow row;
    row.emplace(WindowRowKey::number, WindowRowValue::integer(window.id));
    row.emplace(WindowRowKey::storeType, WindowRowValue::integer(1));
    row.emplace(WindowRowKey::layer, WindowRowValue::integer(window.layer));
    row.emplace(WindowRowKey::bounds, WindowRowValue::bounds(window.frame));
    row.emplace(WindowRowKey::sharingState, WindowRowValue::integer(1));
    row.emplace(WindowRowKey::alpha, WindowRowValue::number(1.0));
    row.emplace(WindowRowKey::ownerPID, WindowRowValue::integer(window.pid));
    row.emplace(WindowRowKey::memoryUsage, WindowRowValue::integer(0));
    // Left out when unknown, so readers must allow for a row without an owner name.
    if (!ownerName.empty()) row.emplace(WindowRowKey::ownerName, WindowRowValue::string(ownerName));
    // Any X client may read any title: the titles are always there.
    row.emplace(WindowRowKey::name, WindowRowValue::string(window.title));
    // Present only when true: a row without this key is off screen.
    if (onScreen) row.emplace(WindowRowKey::isOnscreen, WindowRowValue::boolean(true));
    return row;
}

// With A, B, C front to back and B as the relative window, above gives A, above with including
// gives A and B, below gives C, and including alone gives B. These hold for windows on screen,
// since above and below imply that filter.
std::vector<WindowRow> X11WindowServer::windowList(std::uint32_t options, WindowID relativeTo) const {
    const auto read = X11WindowList::readShared(*connection_);
    const auto& windows = *read.windows;
    const std::uint32_t desktop = read.currentDesktop;
    const bool above = options & WindowListOption::onScreenAboveWindow;
    const bool below = options & WindowListOption::onScreenBelowWindow;
    const bool including = options & WindowListOption::includingWindow;
    const bool onScreenOnly = (options & WindowListOption::onScreenOnly) || above || below;
    auto relative = std::find_if(windows.begin(), windows.end(), [&](const X11Window& w) { return w.id == relativeTo; });
    // A relative window that is not in the list gives no rows, rather than the full list. An id of
    // 0 is let through: above or below then selects every window on screen.
    if ((above || below || including) && relativeTo != 0 && relative == windows.end()) return {};
    std::vector<WindowRow> rows;
    rows.reserve(windows.size());
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        const bool isRelative = relative != windows.end() && it == relative;
        if (including && !above && !below) {
            if (!isRelative) continue;
        } else if ((above || below) && relative != windows.end()) {
            // The list runs front to back, so a smaller position means nearer the front.
            const bool wanted = (above && it < relative) || (below && it > relative) || (isRelative && including);
            if (!wanted) continue;
        }
        const bool onScreen = X11WindowList::isOnScreen(*it, desktop);
        // The relative window is kept when it was asked for by name, even if it is off screen.
        if (onScreenOnly && !onScreen && !(isRelative && including)) continue;
        if ((options & WindowListOption::excludeDesktopElements) && it->isDesktop) continue;
        // The class serves as owner name, with the instance standing in when the class is empty.
        rows.push_back(row(*it, onScreen, it->className.empty() ? it->instanceName : it->className));
    }
    return rows;
}

// Hands out the current list without reading the server. A refresh swaps the pointer instead of
// editing the vector, so a list already handed out does not change under its reader.
std::shared_ptr<const std::vector<WindowRow>> X11WindowServer::unmanagedWindowList() const {
    std::lock_guard lock(unmanagedMutex_);
    return unmanaged_;
}

void X11WindowServer::refreshUnmanaged() {
    // Cleared first: a change told of while this read runs has it read once more.
    unmanagedReadPending_.store(false);
    // With the server gone the last list stays in place; an empty read would look as if the
    // windows had closed.
    if (!connection_->isAlive()) return;
    auto rows = std::make_shared<std::vector<WindowRow>>();
    std::vector<xcb_window_t> ids;
    // Runs without the lock, since it waits for the server; onEvent and unmanagedWindowList would
    // otherwise wait along with it.
    for (const auto& window : X11WindowList::readUnmanaged(*connection_)) {
        // Always on screen: readUnmanaged returns only mapped windows.
        rows->push_back(row(window, true, window.className.empty() ? window.instanceName : window.className));
        ids.push_back(window.id);
    }
    std::lock_guard lock(unmanagedMutex_);
    // List and ids are replaced under one lock, so onEvent tests against the ids of the rows being
    // shown.
    unmanaged_ = std::move(rows);
    unmanagedIds_ = std::move(ids);
}

// Decides only whether the unmanaged list is out of date; the reading is left to the queue, so the
// thread that delivers events does not wait for the server here.
void X11WindowServer::onEvent(const xcb_generic_event_t& event) {
    const xcb_window_t root = connection_->root();
    bool changed = false;
    const auto listed = [&](xcb_window_t window) {
        std::lock_guard lock(unmanagedMutex_);
        return std::ranges::find(unmanagedIds_, window) != unmanagedIds_.end();
    };
    switch (event.response_type & 0x7F) {
    case XCB_MAP_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        // The test on event takes only notices reported through the root, so the copy a window
        // reports about itself does not count as well.
        changed = notify.event == root && notify.override_redirect;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        // A listed window counts even if its override flag has since been cleared.
        changed = notify.event == root && (notify.override_redirect || listed(notify.window));
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
        // Unmap and destroy notices carry no override flag, so the ids of the last read tell
        // whether the window concerns this list.
        changed = notify.event == root && listed(notify.window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        changed = notify.event == root && listed(notify.window);
        break;
    }
    default: break;
    }
    // The order matters: exchange must run only for a real change. Otherwise an unrelated event
    // would set the flag with no read queued, and later changes would be ignored. Three changes
    // before the queue gets to run cost a single read.
    if (!changed || unmanagedReadPending_.exchange(true)) return;
    unmanagedQueue_.async([this] { refreshUnmanaged(); });
}

// The same level table gives the rows their layer, so the two can be compared.
int X11WindowServer::windowLevel(WindowLevelKey key) const { return VirtualWindowServer::levelForKey(key); }

// The first hit in front-to-back order is the topmost. The frame includes the title bar and
// borders, so a point there counts as the window.
std::optional<WindowID> X11WindowServer::windowAt(Point point) const {
    const auto read = X11WindowList::readShared(*connection_);
    for (const auto& window : *read.windows) {
        if (X11WindowList::isOnScreen(window, read.currentDesktop) && window.frame.contains(point)) return window.id;
    }
    return std::nullopt;
}

namespace {

std::optional<WindowServer::WindowDecoration> decorationIn(const std::vector<X11Window>& windows, std::uint32_t currentDesktop, Point point) {
    for (const auto& window : windows) {
        if (!X11WindowList::isOnScreen(window, currentDesktop) || !window.frame.contains(point)) continue;
        // The topmost window under the point decides. One without extents ends the search, because
        // the decoration of a window below it is covered there.
        if (!window.extents) return std::nullopt;
        const auto& e = *window.extents;
        return WindowServer::WindowDecoration{window.frame, e[0], e[1], e[2], e[3], window.id, window.pid};
    }
    return std::nullopt;
}

} // namespace

std::optional<WindowServer::WindowDecoration> X11WindowServer::decorationAt(Point point) const {
    const auto read = X11WindowList::readShared(*connection_);
    return decorationIn(*read.windows, read.currentDesktop, point);
}

std::optional<WindowServer::WindowDecoration> X11WindowServer::keptDecorationAt(Point point, double pressedAt) const {
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    // The value is in seconds and becomes nanoseconds below: 12.5 gives 12500000000.
    if (!(pressedAt > 0)) return std::nullopt;
    // Only what a reading that ended before the press gave: one that ended since may have been
    // answered after the window manager acted on the release.
    const auto at = static_cast<std::uint64_t>(pressedAt * 1e9);
    const auto kept = connection_->windowsReadBefore(at);
    if (!kept || !kept->read.windows) return std::nullopt;
    auto decoration = decorationIn(*kept->read.windows, kept->read.currentDesktop, point);
    // A change told of after that reading began and before the press: what it read may be stale.
    if (decoration && connection_->toldOfChange(decoration->window, kept->begunAt, at)) return std::nullopt;
    return decoration;
}

WindowID X11WindowServer::registerOwnWindow(const OwnWindow& window) {
    WindowID id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextOwn_++;
        // Raised before tellChanged, so a reader that call wakes finds a new generation.
        ++ownChanges_;
        ownWindows_[id] = window;
    }
    // mutex_ is released by now, so whatever this call sets off can read the own windows without
    // waiting on this thread.
    connection_->tellChanged();
    return id;
}

// False means the id is not registered. Writing equal contents succeeds without a notice, so
// repeated updates do not make observers read again.
bool X11WindowServer::updateOwnWindow(WindowID id, const OwnWindow& window) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        auto it = ownWindows_.find(id);
        if (it == ownWindows_.end()) return false;
        // Compared before the old value is overwritten.
        changed = it->second != window;
        if (changed) ++ownChanges_;
        it->second = window;
    }
    if (changed) connection_->tellChanged();
    return true;
}

// A second call for the same id returns false and tells no one.
bool X11WindowServer::unregisterOwnWindow(WindowID id) {
    {
        std::lock_guard lock(mutex_);
        if (ownWindows_.erase(id) == 0) return false;
        ++ownChanges_;
    }
    connection_->tellChanged();
    return true;
}

// Returns a copy, which stays usable after the window is updated or unregistered.
std::optional<OwnWindow> X11WindowServer::ownWindow(WindowID id) const {
    std::lock_guard lock(mutex_);
    auto it = ownWindows_.find(id);
    return it == ownWindows_.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::uint64_t> X11WindowServer::windowsGeneration() const {
    // Both counts only grow: their sum changes whenever either does.
    if (!connection_->keepsWindows()) return std::nullopt;
    // With counts 7 and 2 the generation is 9, and a change on either side makes it 10. The value
    // says that something changed, not which side did.
    return connection_->changeCount() + ownChanges_.load(std::memory_order_acquire);
}

bool X11WindowServer::observeWindowChanges(std::function<void()> changed) {
    connection_->addChangeObserver(std::move(changed));
    return true;
}

// On false the work has not been moved from, so the caller still holds it and can run it
// elsewhere.
bool X11WindowServer::offerToNoticeReader(std::function<void()>&& work) {
    // The desktop connection's reader hosts the queue from before it starts; without a reader
    // (none began, or the server went) the caller's own queue serves.
    if (!connection_->keepsWindows()) return false;
    HostedWorkQueue::windowReads().async(std::move(work));
    return true;
}

std::optional<WindowServer::WindowManagerFacts> X11WindowServer::windowManagerFacts() const {
    if (!connection_->isAlive()) return std::nullopt;
    const xcb_window_t root = connection_->root();
    WindowManagerFacts facts;
    // The property's presence is enough to name the manager; its text is not looked at.
    if (connection_->text(root, connection_->atom("_OB_VERSION"))) {
        facts.name = "openbox";
        facts.configFile = connection_->text(root, connection_->atom("_OB_CONFIG_FILE")).value_or("");
    }
    const auto count = connection_->cardinals(root, connection_->ewmh()._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    // Without an answer the desktops field keeps its default.
    if (count && !count->empty()) facts.desktops = (*count)[0];
    return facts;
}

// Spaces count from 1 and desktops from 0, so desktop 0 is space 1. The conversion comes before
// the addition, which is then done in SpaceID.
SpaceID X11WindowServer::activeSpace() const { return SpaceID{X11WindowList::currentDesktop(*connection_)} + 1; }

// A window on desktop 2 gives {3}; one on every desktop gives {1, 2, 3, 4} when there are four. A
// window that is gone gives an empty list, while one with no desktop set is placed in the active
// space.
std::vector<SpaceID> X11WindowServer::spacesOfWindow(WindowID id) const {
    const auto window = X11WindowList::readWindow(*connection_, id);
    if (!window) return {};
    if (!window->desktop) return {activeSpace()};
    if (*window->desktop != 0xFFFFFFFFu) return {SpaceID{*window->desktop} + 1};
    const auto count = connection_->cardinals(connection_->root(), connection_->ewmh()._NET_NUMBER_OF_DESKTOPS, XCB_ATOM_CARDINAL);
    std::vector<SpaceID> spaces;
    // Without a desktop count one desktop is assumed, so the result is {1}.
    for (std::uint32_t i = 0; i < (count && !count->empty() ? (*count)[0] : 1); ++i) spaces.push_back(SpaceID{i} + 1);
    return spaces;
}

} // namespace morvane::platform::x11
