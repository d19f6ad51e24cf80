/*
 * Supplies the data the catalog is built from and packs it into an environment of callbacks.
 * Server rows, running applications, accessibility windows and display lookups each have a reader
 * here, with separate routes for the main thread and others. overPlatform wires the readers
 * together and, where the platform offers a complete window listing, replaces both window sources
 * with one shared listing. live adds a guard for test processes on top, and preCapturedOnMain then
 * replaces the frontmost process, displays and applications with captured or thread-independent
 * sources, so that a collection can run off the main thread.
 */
#include "MorvaneCore/Windows/WindowCatalogRecords.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowServerSpaces.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/WindowSwitching.hpp"

#include <mutex>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

// Both conversions below read this one table, and the collector's debug log prints its names.
constexpr RawStringCatalog<WindowCatalogSpaceClassification, 4> classifications{
    {{{"activeSpace", ""}, {"inactiveSpaceOnly", ""}, {"notOrderedIn", ""}, {"unknown", ""}}}};

namespace K = platform::WindowRowKey;

// A boolean under a numeric key is treated as missing instead of being converted to a number.
std::optional<double> numberOf(const platform::WindowRow& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->second.isBoolean()) return std::nullopt;
    return it->second.asNumber();
}

std::optional<std::string> textOf(const platform::WindowRow& row, const char* key) {
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : it->second.asString();
}

// Converts one raw row, or yields nothing when the window number, owner, alpha or a valid frame is
// missing. Layer falls back to 0 and on-screen to false, while the two names may stay empty.
std::optional<WindowCatalogServerRow> serverRow(const platform::WindowRow& row, const WindowServerSpaceSnapshot& snapshot) {
    const auto number = numberOf(row, K::number);
    const auto owner = numberOf(row, K::ownerPID);
    const auto alpha = numberOf(row, K::alpha);
    const auto bounds = row.find(K::bounds);
    if (!number || !owner || !alpha || bounds == row.end()) return std::nullopt;
    const auto frame = bounds->second.asRect();
    if (!frame || !isValidWindowFrame(*frame)) return std::nullopt;
    WindowCatalogServerRow out;
    out.windowID = static_cast<platform::WindowID>(*number);
    out.ownerPID = static_cast<platform::ProcessID>(*owner);
    out.frame = *frame;
    out.alpha = *alpha;
    out.layer = static_cast<std::int64_t>(numberOf(row, K::layer).value_or(0));
    const auto onScreen = row.find(K::isOnscreen);
    out.isOnScreen = onScreen != row.end() && onScreen->second.asBoolean().value_or(false);
    out.title = textOf(row, K::name);
    out.ownerName = textOf(row, K::ownerName);
    // Classification takes the window ID and on-screen flag from the finished fields, so they must
    // be set first.
    out.spaceClassification = WindowServerSpaceInspector::classify(out.windowID, out.isOnScreen, snapshot);
    return out;
}

// The caller decides switchable because the main thread and the other routes apply different
// rules.
WindowCatalogAppInfo appInfo(const platform::RunningApplication& app, bool switchable) {
    return {app.pid, app.bundleIdentifier, app.localizedName, app.activationPolicy, app.isHidden, app.isTerminated, switchable};
}

std::vector<WindowCatalogAppInfo> runningAppsOnMain() {
    const auto services = platform::services();
    std::vector<WindowCatalogAppInfo> out;
    if (!services->workspace) return out;
    for (const auto& app : services->workspace->runningApplications()) {
        out.push_back(appInfo(app, SystemCommands::isSwitchCandidateApp(app, false)));
    }
    return out;
}

// The same rules as the process-table route, for a table read off the main thread.
bool switchableFromTable(bool terminated, platform::ActivationPolicy policy, const std::optional<std::string>& bundle) {
    return !terminated && policy == platform::ActivationPolicy::regular && !SystemShellChrome::isSystemShellChrome(bundle);
}

// The workspace's applications read on the collector's thread (the workspace is thread-safe),
// with the table route's rules, which ask the main thread nothing.
std::vector<WindowCatalogAppInfo> runningAppsOffMain() {
    const auto services = platform::services();
    std::vector<WindowCatalogAppInfo> out;
    if (!services->workspace) return out;
    for (const auto& app : services->workspace->runningApplications()) {
        out.push_back(appInfo(app, switchableFromTable(app.isTerminated, app.activationPolicy, app.bundleIdentifier)));
    }
    return out;
}

std::vector<WindowCatalogEnvironment::DisplayFrame> displayFramesOf(const std::vector<CachedDisplaySnapshot>& displays) {
    std::vector<WindowCatalogEnvironment::DisplayFrame> out;
    out.reserve(displays.size());
    for (const auto& d : displays) out.push_back({d.displayID, d.quartzFrame});
    return out;
}

std::vector<WindowCatalogEnvironment::DisplayFrame> liveDisplayFrames() {
    const auto& cache = MainThreadUISnapshotCache::shared();
    // The cached frames need no conversion; only the direct reading below has to be flipped.
    if (cache.hasInitializedSnapshot()) return displayFramesOf(cache.displaySnapshots());
    std::vector<WindowCatalogEnvironment::DisplayFrame> out;
    const auto services = platform::services();
    if (!services->displays) return out;
    const auto screens = services->displays->screens();
    // Interface coordinates grow upward from the main display's bottom; the window server's grow
    // downward from its top.
    const double mainHeight = screens.empty() ? 0 : screens.front().frame.size.height;
    for (const auto& screen : screens) {
        // A screen without an ID could never be returned as a match, so it is left out.
        if (!screen.displayID) continue;
        const auto& f = screen.frame;
        // With a main height of 1000, a screen of height 800 whose origin is at y 1000 sits above
        // the main one and becomes 1000 - 1000 - 800 = -800.
        out.push_back({*screen.displayID, {{f.origin.x, mainHeight - f.origin.y - f.size.height}, f.size}});
    }
    return out;
}

// Zero inside or on the edge, otherwise the straight distance to the nearest edge or corner: for a
// square from 0 to 100, the point (103, 104) is 3 and 4 outside, which gives 5.
double distanceOutside(platform::Point p, const platform::Rect& r) {
    const double dx = p.x < r.minX() ? r.minX() - p.x : (p.x > r.maxX() ? p.x - r.maxX() : 0);
    const double dy = p.y < r.minY() ? r.minY() - p.y : (p.y > r.maxY() ? p.y - r.maxY() : 0);
    return std::hypot(dx, dy);
}

// The right and bottom edges are excluded, so a point on the border between two adjacent displays
// belongs to one of them.
bool contains(const platform::Rect& r, platform::Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

double intersectionArea(const platform::Rect& a, const platform::Rect& b) {
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    // Both extents are tested because two negative ones, as for rectangles apart in both
    // directions, would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

std::string_view toString(WindowCatalogSpaceClassification value) { return classifications.raw(value); }
std::optional<WindowCatalogSpaceClassification> windowCatalogSpaceClassificationFromString(std::string_view raw) {
    return classifications.parse(raw);
}

// Tries three stages: the display containing the point, the nearest one within a small margin,
// then the first with a nonzero ID. It yields nothing only when no display has such an ID.
std::optional<platform::DisplayID> WindowCatalogEnvironment::displayIDForPoint(platform::Point point,
                                                                                const std::vector<DisplayFrame>& displays) {
    if (displays.empty()) return std::nullopt;
    for (const auto& d : displays) {
        if (contains(d.quartzFrame, point)) {
            // A containing display with ID 0 cannot be returned, so the exact search stops and the
            // margin search takes over.
            if (d.displayID != 0) return d.displayID;
            break;
        }
    }
    std::optional<std::pair<double, platform::DisplayID>> best;
    for (const auto& d : displays) {
        // The margin catches points on an excluded edge. On a display from 0 to 1440, x = 1440 is
        // not contained, yet lies within the grown frame at distance 0.
        if (d.displayID == 0 || !contains(d.quartzFrame.grown(2), point)) continue;
        const double distance = distanceOutside(point, d.quartzFrame);
        // The strict comparison keeps the earlier display when distances are equal.
        if (!best || distance < best->first) best = {distance, d.displayID};
    }
    if (best) return best->second;
    for (const auto& d : displays) {
        if (d.displayID != 0) return d.displayID;
    }
    return std::nullopt;
}

// Picks the display with the largest overlap. A 600 by 300 window with 200 points of its width on
// the first display and 400 on the second scores 60000 against 120000 and goes to the second.
std::optional<platform::DisplayID> WindowCatalogEnvironment::displayIDForFrame(const platform::Rect& frame,
                                                                                const std::vector<DisplayFrame>& displays) {
    if (displays.empty()) return std::nullopt;
    std::optional<std::pair<double, platform::DisplayID>> best;
    for (const auto& d : displays) {
        if (d.displayID == 0) continue;
        const double area = intersectionArea(frame, d.quartzFrame);
        if (!best || area > best->first) best = {area, d.displayID};
    }
    // Without any overlap the frame's centre is looked up as a point, whose fallbacks still find a
    // display for a window lying outside them all.
    if (best && best->first > 0) return best->second;
    return displayIDForPoint({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2}, displays);
}

std::vector<WindowCatalogServerRow> WindowCatalogEnvironment::readServerWindows(std::optional<WindowServerSpaceSnapshot> snapshot) {
    const auto services = platform::services();
    std::vector<WindowCatalogServerRow> out;
    if (!services->windowServer) return out;
    const auto rows = services->windowServer->windowList(platform::WindowListOption::excludeDesktopElements);
    // One space snapshot serves all rows, so they are classified against the same state; a caller
    // that already has one can pass it in.
    const auto spaces = snapshot ? *snapshot : WindowServerSpaceInspector::snapshot();
    out.reserve(rows.size());
    for (const auto& row : rows) {
        // Rows that cannot be converted are skipped, so the result may be shorter than the
        // server's list while keeping its order.
        if (auto r = serverRow(row, spaces)) out.push_back(std::move(*r));
    }
    return out;
}

std::vector<WindowCatalogAppInfo> WindowCatalogEnvironment::readRunningApps() {
    // The main thread reads the workspace directly. Other threads prefer the cached process table
    // and its simpler switchable rule.
    if (platform::MainLoop::isMainThread()) return runningAppsOnMain();
    const auto& cache = MainThreadUISnapshotCache::shared();
    std::vector<WindowCatalogAppInfo> out;
    if (cache.hasInitializedSnapshot()) {
        for (const auto& [pid, p] : cache.processesByPID()) {
            // The hidden flag is filled with false on this route, so the collector's
            // hidden-application filter does not act on these entries.
            out.push_back({p.pid, p.bundleIdentifier, p.localizedName, p.activationPolicy, false, p.isTerminated,
                           switchableFromTable(p.isTerminated, p.activationPolicy, p.bundleIdentifier)});
        }
        // The table has no order of its own: a fixed one keeps the catalog deterministic.
        std::ranges::sort(out, {}, &WindowCatalogAppInfo::pid);
        return out;
    }
    // Before the first snapshot the workspace is read directly (it is thread-safe here), with the
    // table route's rules, rather than waiting for the main thread.
    const auto services = platform::services();
    if (!services->workspace) return out;
    for (const auto& app : services->workspace->runningApplications()) {
        out.push_back(appInfo(app, switchableFromTable(app.isTerminated, app.activationPolicy, app.bundleIdentifier)));
    }
    return out;
}

WindowCatalogAXQueryResult WindowCatalogEnvironment::queryAXWindows(platform::ProcessID pid, double timeout) {
    // In a test process no real application is asked; the answer is the default one.
    if (RuntimeStorage::isTestProcess()) return {};
    return readAXWindows(pid, timeout);
}

// Reads one application's windows within a time budget and reports whether the answer is complete.
// Elements are gathered first, from the focused window, the main window and the window list, then
// read one by one until the budget is spent. Running out of time keeps the windows read so far.
WindowCatalogAXQueryResult WindowCatalogEnvironment::readAXWindows(platform::ProcessID pid, double timeout) {
    WindowCatalogAXQueryResult result;
    const double start = monotonicNowSeconds();
    // The budget has a floor, so a timeout of 0.05 still allows 0.12 seconds in total.
    const double budget = std::max(0.12, timeout);
    const auto remaining = [&] { return budget - (monotonicNowSeconds() - start); };
    // Limit for a single request: the time left, but no more than the timeout and no less than
    // 0.01. With a timeout of 0.5 and 0.45 already spent, the next request gets 0.05.
    const auto clamped = [&] { return std::max(0.01, std::min(remaining(), timeout)); };

    const auto app = platform::Accessibility::applicationElement(pid);
    AXLive::setTimeout(app, timeout);
    std::vector<platform::AccessibilityElement> candidates;
    // The focused and main windows normally appear in the window list again; the search keeps each
    // element once, at its first position.
    const auto add = [&candidates](const platform::AccessibilityElement& e) {
        if (std::ranges::find(candidates, e) == candidates.end()) candidates.push_back(e);
    };
    std::optional<platform::WindowID> focusedNumber;
    // The focused window is fetched first so that it is read even when time runs short later. Its
    // number is kept for marking the matching window as focused.
    if (const auto focused = AXLive::copy(app, "AXFocusedWindow")) {
        if (const auto element = focused->asElement()) {
            focusedNumber = AccessibilityWindowHelper::getWindowId(*element);
            add(*element);
        }
    }
    // Stays true until the window list itself arrives. An empty list clears it, since that is a
    // valid answer.
    bool listFailed = true;
    if (remaining() > 0) {
        if (const auto main = AXLive::copy(app, "AXMainWindow", clamped())) {
            if (const auto element = main->asElement()) add(*element);
        }
    }
    if (remaining() > 0) {
        const auto windows = AXLive::copy(app, "AXWindows", clamped());
        if (windows) {
            if (const auto list = windows->asElements()) {
                listFailed = false;
                // Caps how many list entries are taken, which bounds the work for an application
                // with very many windows.
                for (std::size_t i = 0; i < list->size() && i < 64; ++i) add((*list)[i]);
            }
        }
    }
    bool missed = false;
    bool ranToEnd = true;
    static const std::vector<std::string> attributes{"AXTitle", "AXRole", "AXSubrole", "AXMinimized", "AXFullScreen", "AXMain", "AXPosition", "AXSize"};
    for (const auto& element : candidates) {
        if (remaining() <= 0) {
            ranToEnd = false;
            break;
        }
        AXLive::setTimeout(element, clamped());
        const auto number = AccessibilityWindowHelper::getWindowId(element);
        if (!number || *number == 0) {
            const auto role = AXLive::copy(element, "AXRole");
            // An element that calls itself a window but has no usable number cannot be listed, so
            // the answer must not count as complete.
            if (role && role->asString() && *role->asString() == "AXWindow") missed = true;
            // An unreadable role leaves open whether this was a window, so it counts as missed as
            // well. An element reported as invalid does not.
            if (!role && role.error() != platform::AccessibilityError::invalidUIElement && !number) missed = true;
            continue;
        }
        CrossSpaceAXWindowCache::shared().store(pid, *number, element);
        // The attribute batch gets its own fixed limit instead of the remaining time, so a read
        // begun near the end of the budget may overrun it slightly.
        AXLive::setTimeout(element, 0.12);
        const auto map = WindowLookup::readAttributes(attributes, element);
        WindowCatalogAXWindow w;
        w.windowID = *number;
        const auto text = [&map](const char* name) -> std::optional<std::string> {
            const auto a = WindowLookup::stringAttribute(name, map);
            return a.get() ? std::optional(*a.get()) : std::nullopt;
        };
        // An attribute that could not be read becomes false, so a window counts as minimized or
        // fullscreen only on a positive answer.
        const auto flag = [&map](const char* name) {
            const auto a = WindowLookup::boolAttribute(name, map);
            return a.get() ? *a.get() : false;
        };
        const auto frame = WindowLookup::frameAttribute(map);
        if (frame.get()) w.frame = *frame.get();
        w.title = text("AXTitle");
        w.role = text("AXRole");
        w.subrole = text("AXSubrole");
        w.isMinimized = flag("AXMinimized");
        w.isFullscreen = flag("AXFullScreen");
        w.isMain = flag("AXMain");
        // This needs a further request per window, so it is made just for dialogs; the collector
        // uses the value to tell auxiliary system dialogs apart.
        if (w.subrole == "AXSystemDialog" || w.subrole == "AXDialog") {
            if (const auto settable = AXLive::isSettable(element, "AXMain", 0.12)) w.isMainSettable = *settable;
        }
        w.isFocused = focusedNumber && *focusedNumber == *number;
        result.windows.push_back(std::move(w));
    }
    // Complete means the list arrived, no window was missed and time sufficed. If the budget ends
    // after 3 of 5 windows, the 3 are returned without this mark and the collector may add the
    // others from server rows.
    result.isAuthoritativeOnActiveSpace = !listFailed && !missed && ranToEnd;
    return result;
}

namespace {

// The last one-pass listing, shared by the window list and the per-application queries of one
// collection.
struct OnePassListing {
    // Guards the two fields below, because several query workers share one listing.
    std::mutex lock;
    std::optional<std::vector<platform::CatalogWindow>> windows;
    double takenAt = -1;
};

// In seconds: long enough for the queries of one collection to share a listing, short enough that
// a later one does not work from old windows.
constexpr double listingReuse = 0.5;

// Returns the stored listing while it is fresh, or reads a new one when forced, when none is
// stored or when it is too old.
std::optional<std::vector<platform::CatalogWindow>> freshListing(OnePassListing& listing, bool forceRead) {
    {
        std::lock_guard guard(listing.lock);
        if (!forceRead && listing.windows && monotonicNowSeconds() - listing.takenAt < listingReuse) return listing.windows;
    }
    // The platform is read without holding the lock, so a slow reading does not block other
    // threads. Two may then read at once, and the later store wins.
    const auto services = platform::services();
    if (!services->windowSwitching) return std::nullopt;
    auto windows = services->windowSwitching->catalogWindows();
    std::lock_guard guard(listing.lock);
    // A failed reading is stored too, as an empty optional, which makes the next call try again.
    listing.windows = windows;
    listing.takenAt = monotonicNowSeconds();
    return windows;
}

} // namespace

WindowCatalogEnvironment WindowCatalogEnvironment::live() {
    auto e = overPlatform();
    // A copy of the original callback; both wrappers call it, and capturing it by value keeps the
    // new axQuery from calling itself.
    auto query = e.axQuery;
    e.axQuery = [query](platform::ProcessID pid, double timeout) {
        return RuntimeStorage::isTestProcess() ? WindowCatalogAXQueryResult{} : query(pid, timeout);
    };
    e.axWindows = [query](platform::ProcessID pid, double timeout) {
        return RuntimeStorage::isTestProcess() ? std::vector<WindowCatalogAXWindow>{} : query(pid, timeout).windows;
    };
    return e;
}

WindowCatalogEnvironment WindowCatalogEnvironment::overPlatform() {
    WindowCatalogEnvironment e;
    e.serverWindows = [] { return readServerWindows(); };
    e.runningApps = [] { return readRunningApps(); };
    // Off the main thread the cached process ID is used, and a value below 1 there means that none
    // is known.
    e.frontmostPID = []() -> std::optional<platform::ProcessID> {
        if (platform::MainLoop::isMainThread()) {
            const auto services = platform::services();
            if (!services->workspace) return std::nullopt;
            const auto front = services->workspace->frontmostApplication();
            return front ? std::optional(front->pid) : std::nullopt;
        }
        const auto pid = MainThreadUISnapshotCache::shared().snapshotFrontPID();
        return pid >= 1 ? std::optional(pid) : std::nullopt;
    };
    e.mouseLocation = []() -> std::optional<platform::Point> {
        const auto services = platform::services();
        if (!services->inputEvents) return std::nullopt;
        return services->inputEvents->pointerLocation();
    };
    // The display frames are fetched anew for each lookup here; preCapturedOnMain replaces both
    // lookups with fixed frames.
    e.screenIDForPoint = [](platform::Point p) { return displayIDForPoint(p, liveDisplayFrames()); };
    e.screenIDForFrame = [](const platform::Rect& r) { return displayIDForFrame(r, liveDisplayFrames()); };
    e.axWindows = [](platform::ProcessID pid, double timeout) { return readAXWindows(pid, timeout).windows; };
    e.axQuery = [](platform::ProcessID pid, double timeout) { return readAXWindows(pid, timeout); };
    const auto services = platform::services();
    // The listing is read once just to learn whether the platform provides it; otherwise the
    // separate readers set above stay in place.
    if (services->windowSwitching && services->windowSwitching->catalogWindows()) {
        auto listing = std::make_shared<OnePassListing>();
        // Forces a reading, so a collection starts from current windows. The collector asks for
        // server rows before it queries applications, and those queries then reuse this same
        // listing.
        e.serverWindows = [listing] {
            std::vector<WindowCatalogServerRow> rows;
            const auto windows = freshListing(*listing, true);
            if (!windows) return readServerWindows();
            for (const auto& w : *windows) {
                const bool onScreen = !w.isMinimized && w.isOnCurrentSpace;
                // The listing brings no alpha, so 1.0 is filled in to pass the collector's
                // visibility limit, and the owner name stays empty. A window is placed on either
                // the active or an inactive space.
                rows.push_back({w.id, w.pid, w.layer, 1.0, w.frame, w.title.empty() ? std::nullopt : std::optional(w.title), std::nullopt, onScreen,
                                w.isOnCurrentSpace ? WindowCatalogSpaceClassification::activeSpace
                                                   : WindowCatalogSpaceClassification::inactiveSpaceOnly});
            }
            return rows;
        };
        e.axQuery = [listing](platform::ProcessID pid, double timeout) {
            const auto windows = freshListing(*listing, false);
            // Without a listing the query falls back to asking the application itself.
            if (!windows) return readAXWindows(pid, timeout);
            // The window manager's list is complete: the answer is authoritative.
            WindowCatalogAXQueryResult result{{}, true};
            for (const auto& w : *windows) {
                if (w.pid != pid) continue;
                // Windows are presented as standard ones so that they pass the collector's role
                // and subrole checks, and the focused window also serves as the main one.
                result.windows.push_back({.windowID = w.id, .title = w.title, .role = "AXWindow", .subrole = "AXStandardWindow",
                                          .frame = w.frame, .isMinimized = w.isMinimized, .isMain = w.isFocused, .isFocused = w.isFocused});
            }
            return result;
        };
        // Captures the callback just assigned above, so both forms answer from the same listing.
        e.axWindows = [query = e.axQuery](platform::ProcessID pid, double timeout) { return query(pid, timeout).windows; };
    }
    e.isRelatedProcess = [](platform::ProcessID a, platform::ProcessID b) { return ProcessRelationship::isRelated(a, b); };
    // Without a workspace the own process ID is 0, which matches no accepted window since their
    // owners are above 0.
    e.ownPID = services->workspace ? services->workspace->currentProcessID() : 0;
    return e;
}

// Builds an environment whose frontmost process and displays are fixed at the moment of the call,
// so activations during the collection do not shift what it sees.
WindowCatalogEnvironment WindowCatalogEnvironment::preCapturedOnMain() {
    auto& cache = MainThreadUISnapshotCache::shared();
    // A cache that follows the notices is current already: the hotkey does not wait on the main
    // thread for a reading of every window and application. The applications are then read with
    // the windows, on the collector's thread.
    const bool current = cache.isObserving() && cache.hasInitializedSnapshot();
    if (!current) {
        // Both refreshes must come before the displays are copied out of the cache below.
        cache.refreshProcessTableNow();
        cache.refreshGeometryAndFrontmostNow(std::nullopt);
    }
    std::optional<std::vector<WindowCatalogAppInfo>> apps;
    if (!current) apps = readRunningApps();
    std::optional<platform::ProcessID> front;
    // Read directly from the workspace, not from the cache, so it is up to date even when the
    // refresh was skipped.
    if (const auto services = platform::services(); services->workspace) {
        if (const auto app = services->workspace->frontmostApplication()) front = app->pid;
    }
    const auto displays = displayFramesOf(cache.displaySnapshots());
    // Starts from the live callbacks and replaces those that would otherwise depend on the main
    // thread or on changing state.
    WindowCatalogEnvironment e = live();
    if (apps) {
        // The list captured above is handed out unchanged on every call.
        e.runningApps = [apps = std::move(*apps)] { return apps; };
    } else {
        e.runningApps = [] { return runningAppsOffMain(); };
    }
    e.frontmostPID = [front] { return front; };
    e.screenIDForPoint = [displays](platform::Point p) { return displayIDForPoint(p, displays); };
    e.screenIDForFrame = [displays](const platform::Rect& r) { return displayIDForFrame(r, displays); };
    return e;
}

} // namespace morvane
