/*
 * Answers which window, menu or tool surface lies at a point, using a captured list of window
 * rows. parse derives two lists from the rows, one of parsed windows that refer back to their raw
 * row by index and one of layers with bounds; sharing joins them with displays, a pointer position
 * and the pass-through sets. Row order matters, since several queries let the first match decide.
 * Pop-up questions about captured windows meet in popUpSurface, and isTargetFamilyFront widens the
 * answer of isCapturedSurfaceCurrent. The static queries also read separate unmanaged rows and
 * accept a null snapshot.
 */
#include "MorvaneCore/Windows/CachedInputWindows.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Windows/WindowHit.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "MorvaneCore/Windows/OverlayCatalogs.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

using platform::Point;
using platform::Rect;

// Lets point queries answer "nothing there" for a NaN or infinite coordinate before any comparison
// is made.
bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch do not intersect: spans 0 to 100 and 100 to 200 give x0 = x1 =
    // 100 and no result. A returned rectangle therefore has positive width and height.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

int popUpMenuLevel() {
    const auto services = platform::services();
    // Without a window server 101 is used, so the level tests still have a base.
    return services->windowServer ? services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu) : 101;
}

// Equal pids are settled first, which spares the relationship lookup.
bool related(platform::ProcessID a, platform::ProcessID b) { return a == b || ProcessRelationship::isRelated(a, b); }

// The view borrows the characters, so callers keep the string in a local for as long as the view
// is used.
std::optional<std::string_view> view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

} // namespace

CachedInputWindows::Rows CachedInputWindows::parse(std::vector<platform::WindowRow> rows) {
    // This must happen before rows is moved away in the return. The parsed entries index into that
    // same list, so the lists have to stay together and in order.
    std::vector<Parsed> parsed = parseWindowRows(rows);
    std::vector<LayeredRow> layered;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto layer = rows[i].find(platform::WindowRowKey::layer);
        // A row needs only a numeric layer to be listed here, whether or not it reads as a window.
        // One without bounds is kept: it counts for hasRowAtLayer but cannot match in
        // rowAtLayerContains.
        if (layer == rows[i].end()) continue;
        const auto number = layer->second.asNumber();
        if (!number) continue;
        const auto bounds = rows[i].find(platform::WindowRowKey::bounds);
        layered.push_back(LayeredRow{*number, bounds == rows[i].end() ? std::nullopt : bounds->second.asRect()});
    }
    return {SharedList<platform::WindowRow>(std::move(rows)), SharedList<Parsed>(std::move(parsed)), SharedList<LayeredRow>(std::move(layered))};
}

// Builds a snapshot from rows that are already parsed, so one parse can serve several snapshots
// with different points or overlay sets.
CachedInputWindows CachedInputWindows::sharing(const Rows& rows, std::vector<Rect> displays, Point point,
                                            std::optional<PointerWindowIdentity> pointerHit,
                                            std::set<platform::ProcessID> knownPassThroughOverlayPIDs,
                                            std::set<platform::WindowID> confirmedPassThroughWindowIDs) {
    CachedInputWindows value;
    value.rows = rows.rows;
    value.parsed = rows.parsed;
    value.layered = rows.layered;
    value.displays = std::move(displays);
    value.point = point;
    value.pointerHit = pointerHit;
    value.knownPassThroughOverlayPIDs = std::move(knownPassThroughOverlayPIDs);
    value.confirmedPassThroughWindowIDs = std::move(confirmedPassThroughWindowIDs);
    return value;
}

// Parses the rows afresh at each call; parse once and use sharing when the same rows are needed
// again.
CachedInputWindows CachedInputWindows::make(std::vector<platform::WindowRow> rows, std::vector<Rect> displays, Point point,
                                            std::optional<PointerWindowIdentity> pointerHit,
                                            std::set<platform::ProcessID> knownPassThroughOverlayPIDs,
                                            std::set<platform::WindowID> confirmedPassThroughWindowIDs) {
    return sharing(parse(std::move(rows)), std::move(displays), point, pointerHit, std::move(knownPassThroughOverlayPIDs),
                std::move(confirmedPassThroughWindowIDs));
}

bool CachedInputWindows::hasRowAtLayer(int level) const {
    // Layers are stored as doubles, and an int converts to double exactly, so plain equality is
    // enough.
    const double wanted = level;
    return std::any_of(layered.begin(), layered.end(), [wanted](const LayeredRow& row) { return row.layer == wanted; });
}

bool CachedInputWindows::rowAtLayerContains(int level, Point p, double margin) const {
    if (!finite(p)) return false;
    const double wanted = level;
    return std::any_of(layered.begin(), layered.end(), [&](const LayeredRow& row) {
        return row.layer == wanted && row.bounds && row.bounds->grown(margin).contains(p);
    });
}

std::vector<CachedInputWindows::Surface> CachedInputWindows::surfaces(Point p) const {
    std::vector<Surface> out;
    if (!finite(p)) return out;
    for (const auto& entry : parsed) {
        const Rect& f = entry.window.frame;
        // The frame is widened by 2 on each side and stays half-open: a frame from x 100 to 200
        // takes 98 up to just below 202, but not 202 itself. Windows that merely border the point
        // can thus appear together.
        if (p.x >= f.minX() - 2 && p.x < f.maxX() + 2 && p.y >= f.minY() - 2 && p.y < f.maxY() + 2) {
            out.push_back(Surface{entry.window, entry.layer});
        }
    }
    return out;
}

std::vector<CachedInputWindows::Surface> CachedInputWindows::surfacesExcludingPassThrough(Point p) const {
    auto all = surfaces(p);
    if (confirmedPassThroughWindowIDs.empty()) return all;
    // Only windows confirmed by id are removed; knownPassThroughOverlayPIDs plays no part here.
    std::erase_if(all, [&](const Surface& s) { return confirmedPassThroughWindowIDs.contains(s.window.id); });
    return all;
}

// Gives the windows at the point from the first in the list down to the wanted one, which is kept.
// With 7, 4, 9 at the point, asking for 4 gives 7, 4. A window that is not at the point gives
// nullopt rather than an empty list, so the caller can tell the cases apart.
std::optional<std::vector<CachedInputWindows::Surface>> CachedInputWindows::surfacesThrough(platform::WindowID window,
                                                                                            Point p) const {
    auto all = surfaces(p);
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].window.id == window) {
            all.resize(i + 1);
            return all;
        }
    }
    return std::nullopt;
}

namespace {

// The hit among the windows at the point that are not confirmed to let the pointer through (and,
// given a process, not that process's), taken from the parsed rows: copying the rows there to read
// each of them again cost a hit some thousands of instructions a window, and every press and every
// hand-back asks for one.
std::optional<WindowHitResult> hitAmongWindowsAt(const CachedInputWindows& s, Point p, std::optional<platform::ProcessID> leaveOut,
                                                 const FocusRecoveryProcess& front) {
    if (!finite(p)) return std::nullopt;
    // This thread's list, emptied and filled again at every hit: it keeps its room, so a hit
    // allocates nothing once the list has grown to the windows a point lies in.
    thread_local std::vector<WindowServerWindow> candidates;
    candidates.clear();
    for (const auto& entry : s.parsed) {
        if ((leaveOut && entry.window.pid == *leaveOut) || s.confirmedPassThroughWindowIDs.contains(entry.window.id)) continue;
        // An entry whose index lies past the raw rows is passed over, as is a window whose widened
        // frame misses the point.
        if (entry.row >= s.rows.size() || !entry.window.frame.grown(2).contains(p)) continue;
        candidates.push_back(entry.window);
    }
    return windowHitAmong(candidates, p, front);
}

} // namespace

std::optional<WindowHitResult> CachedInputWindows::rankedHit(Point p, const FocusRecoveryProcess& front) const {
    // The windows the pointer's hit keeps at the point (PointerWindowIdentity::resolveHit).
    const auto services = platform::services();
    // Our own windows are left out of the ranking. Without a workspace the pid is 0, which leaves
    // out no window with a positive pid.
    const platform::ProcessID ownPid = services->workspace ? services->workspace->currentProcessID() : 0;
    return hitAmongWindowsAt(*this, p, ownPid, front);
}

std::optional<Rect> CachedInputWindows::windowFrame(platform::WindowID window) const {
    for (const auto& entry : parsed) {
        if (entry.window.id == window) return entry.window.frame;
    }
    return std::nullopt;
}

// Walks the raw rows, so a window can be named even when its row did not parse. The first row with
// the number decides: a missing or blank name ends the search with nullopt.
std::optional<std::string> CachedInputWindows::ownerName(platform::WindowID window) const {
    for (const auto& row : rows) {
        if (WindowRowRead::windowNumber(row) != window) continue;
        auto name = WindowRowRead::string(row, platform::WindowRowKey::ownerName);
        if (!name) return std::nullopt;
        auto trimmed = ConflictText::trimmed(*name);
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

std::optional<std::string> CachedInputWindows::windowTitle(Point p, bool pidMode, platform::ProcessID frontPid,
                                                           double frontLaunched) const {
    const FocusRecoveryProcess front{frontPid, frontLaunched};
    WindowHitResult hit;
    // In pid mode the hit is sought in the raw rows; otherwise the rows are first reduced to those
    // the pointer can meet, and no title is given when that reduction yields nothing.
    if (pidMode) {
        hit = windowHit(&rows.get(), p, true, front);
    } else {
        // The distance flag tells whether the point is within 56 of the one the snapshot was taken
        // for: 40 to the right is near, 60 is not, and exactly 56 still is.
        auto candidates = PointerWindowIdentity::interactiveRows(rows, parsed, displays, knownPassThroughOverlayPIDs,
                                                                 confirmedPassThroughWindowIDs, std::nullopt,
                                                                 distance(p, point) <= 56, p);
        if (!candidates) return std::nullopt;
        hit = windowHit(&*candidates, p, false, front);
    }
    const auto* window = hit.window();
    if (window == nullptr) return std::nullopt;
    // The hit window came from a parsed row: its number is found among those.
    for (const auto& entry : parsed) {
        if (entry.window.id != window->id) continue;
        auto name = WindowRowRead::string(rows[entry.row], platform::WindowRowKey::name);
        if (!name) return std::nullopt;
        auto trimmed = ConflictText::trimmed(*name);
        // A title made only of blanks counts as no title.
        if (trimmed.empty()) return std::nullopt;
        return trimmed;
    }
    return std::nullopt;
}

std::optional<WindowServerWindow> CachedInputWindows::popUpSurface(const platform::WindowRow& row) const {
    return popUpSurface(row, [](platform::ProcessID pid) { return bundleIdentifierOfProcess(pid); });
}

// Returns the row's window if it passes as a pop-up, else nullopt. The cheap tests of layer and
// size come first, so the owner's bundle is looked up only for the few rows that survive them.
std::optional<WindowServerWindow> CachedInputWindows::popUpSurface(const platform::WindowRow& row,
                                                                   const BundleLookup& bundleOf) const {
    const int level = popUpMenuLevel();
    auto layerIt = row.find(platform::WindowRowKey::layer);
    // A layer held as a boolean is refused before it can be read as a number.
    if (layerIt == row.end() || layerIt->second.isBoolean()) return std::nullopt;
    const auto layer = WindowRowRead::layer(row);
    // Five levels are accepted: with a base of 101 these are 101 to 105, while 100 and 106 fail.
    if (!layer || *layer < level || *layer > level + 4) return std::nullopt;
    auto window = WindowServerWindow::fromRow(row, {}, 0);
    if (!window) return std::nullopt;
    // Both sides must reach 16: a strip of 300 by 12 is refused, a square of 16 by 16 is kept.
    if (window->frame.size.width < 16 || window->frame.size.height < 16) return std::nullopt;
    const auto owner = WindowRowRead::string(row, platform::WindowRowKey::ownerName);
    // With no lookup function or no bundle found, the catalogs that also take an owner name have
    // that name to go by.
    const auto bundle = bundleOf ? bundleOf(window->pid) : std::nullopt;
    // Overlays, input methods, shell chrome and capture tools may sit at these same levels without
    // being a menu, so each is ruled out by its owner.
    if (DisplayOverlayCatalog::isKnownDisplayOverlayApp(view(bundle), view(owner))) return std::nullopt;
    if (PassThroughOverlayCatalog::isKnownPassThroughOverlayApp(view(bundle), view(owner))) return std::nullopt;
    if (InputMethodSurfaceCatalog::isInputMethod(view(bundle), view(owner))) return std::nullopt;
    if (SystemShellChrome::isSystemShellChrome(bundle)) return std::nullopt;
    if (ScreenshotToolCatalog::isScreenshotTool(view(bundle), view(owner))) return std::nullopt;
    for (const auto& display : displays) {
        if (!isValidWindowFrame(display)) continue;
        const double area = display.size.width * display.size.height;
        if (!(area > 0)) continue;
        if (auto overlap = intersection(window->frame, display)) {
            // A surface that covers three quarters or more of one display is not taken for a
            // pop-up. On a display of 1000 by 800 the limit is 600000: a surface of 1000 by 600
            // inside it is refused, one of 1000 by 500 is kept. Displays are compared one at a
            // time, so coverage is not summed across them.
            if (overlap->size.width * overlap->size.height >= 0.75 * area) return std::nullopt;
        }
    }
    return window;
}

// The unmanaged rows are asked before the snapshot, and within each list the first window at the
// point that is not ours decides. An unmanaged window there settles the answer even when it
// belongs to no capture tool.
bool CachedInputWindows::screenshotToolAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged,
                                          Point p, platform::ProcessID ownPid, const BundleLookup& bundleOf) {
    if (!finite(p)) return false;
    const auto isTool = [&](const platform::WindowRow& row, platform::ProcessID pid) {
        const auto owner = WindowRowRead::string(row, platform::WindowRowKey::ownerName);
        const auto bundle = bundleOf ? bundleOf(pid) : std::nullopt;
        return ScreenshotToolCatalog::isScreenshotTool(view(bundle), view(owner));
    };
    for (const auto& row : unmanaged) {
        const auto window = WindowServerWindow::fromRow(row, {}, 0);
        // Our own windows are stepped over, so a capture tool behind one of them is still found.
        if (!window || window->pid == ownPid || !window->frame.grown(2).contains(p)) continue;
        // The front unmanaged window decides: a menu over a capture tool's selection is the menu.
        return isTool(row, window->pid);
    }
    // Asked at every press: the rows are walked in place, and only a window above the normal
    // level has its owner looked up.
    if (!snapshot) return false;
    for (const auto& entry : snapshot->parsed) {
        const Rect& f = entry.window.frame;
        if (!(p.x >= f.minX() - 2 && p.x < f.maxX() + 2 && p.y >= f.minY() - 2 && p.y < f.maxY() + 2)) continue;
        if (entry.window.pid == ownPid) continue;
        // An ordinary window, or one without a layer, ends the walk with false: a tool further
        // back is covered by it and does not receive the press.
        if (!entry.layer || *entry.layer <= 0 || entry.row >= snapshot->rows.size()) return false;
        return isTool(snapshot->rows[entry.row], entry.window.pid);
    }
    return false;
}

namespace {

// The unmanaged rows are few (what is open over the desktop), and their layer is read in place.
bool unmanagedRowAtLevel(const std::vector<platform::WindowRow>& unmanaged, int level, const std::optional<Point>& p, double margin) {
    const double wanted = level;
    return std::ranges::any_of(unmanaged, [&](const platform::WindowRow& row) {
        // A row without a readable layer compares unequal to the wanted level and is passed over.
        if (WindowRowRead::layerNumber(row) != wanted) return false;
        // Without a point the level alone is enough, which is how popUpMenuOpen asks.
        if (!p) return true;
        const auto it = row.find(platform::WindowRowKey::bounds);
        const auto bounds = it == row.end() ? std::nullopt : it->second.asRect();
        return bounds && bounds->grown(margin).contains(*p);
    });
}

} // namespace

// Goes by the exact level anywhere on the screen, without the five-level band and owner exclusions
// of popUpSurface. It needs no bundle lookup, but any surface at that level counts.
bool CachedInputWindows::popUpMenuOpen(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, int level) {
    return (snapshot && snapshot->hasRowAtLayer(level)) || unmanagedRowAtLevel(unmanaged, level, std::nullopt, 0);
}

bool CachedInputWindows::popUpMenuAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, int level,
                                     Point p, double margin) {
    if (!finite(p)) return false;
    return (snapshot && snapshot->rowAtLayerContains(level, p, margin)) || unmanagedRowAtLevel(unmanaged, level, p, margin);
}

// Needs our pid, the exact level and the bare bounds: there is no margin, so a point just outside
// the menu does not count.
bool CachedInputWindows::ownUnmanagedMenuAt(const std::vector<platform::WindowRow>& unmanaged, platform::ProcessID ownPid, int level, Point p) {
    if (!finite(p)) return false;
    return std::ranges::any_of(unmanaged, [&](const platform::WindowRow& row) {
        if (WindowRowRead::ownerPID(row) != ownPid || WindowRowRead::layerNumber(row) != double(level)) return false;
        const auto it = row.find(platform::WindowRowKey::bounds);
        const auto bounds = it == row.end() ? std::nullopt : it->second.asRect();
        return bounds && bounds->contains(p);
    });
}

bool CachedInputWindows::popUpSurfaceAt(const CachedInputWindows* snapshot, const std::vector<platform::WindowRow>& unmanaged, Point p,
                                        double margin) {
    if (!finite(p)) return false;
    if (snapshot && snapshot->containsWindow(p, margin)) return true;
    // popUpSurface reads the displays of the object it is called on. With no snapshot an empty
    // object serves, and as it has no displays, the coverage test refuses nothing.
    static const CachedInputWindows none;
    const CachedInputWindows& judge = snapshot ? *snapshot : none;
    return std::ranges::any_of(unmanaged, [&](const platform::WindowRow& row) {
        const auto window = judge.popUpSurface(row);
        return window && window->frame.grown(margin).contains(p);
    });
}

bool CachedInputWindows::hasPopUpSurface() const {
    const auto bundleOf = [](platform::ProcessID pid) { return bundleIdentifierOfProcess(pid); };
    // The callback accepts the first surface it is given, so the walk ends at once and true means
    // that at least one exists.
    return forEachPopUpSurface(bundleOf, [](const WindowServerWindow&) { return true; });
}

// Returns true when stop accepted a surface and false when the rows ran out, so callers can use it
// as an "any of" test.
bool CachedInputWindows::forEachPopUpSurface(const BundleLookup& bundleOf, const std::function<bool(const WindowServerWindow&)>& stop) const {
    // Only a row that reads as a window can be a pop-up surface, and only one at a pop-up level:
    // the parsed rows' layers pick the few to look at closely.
    const int level = popUpMenuLevel();
    for (const auto& entry : parsed) {
        // The band must agree with the one in popUpSurface: a narrower one here would hide
        // surfaces, a wider one would only cost extra lookups.
        if (!entry.layer || *entry.layer < level || *entry.layer > level + 4) continue;
        if (auto window = popUpSurface(rows[entry.row], bundleOf); window && stop(*window)) return true;
    }
    return false;
}

bool CachedInputWindows::containsWindow(Point p, double margin) const {
    return containsWindow(p, margin, [](platform::ProcessID pid) { return bundleIdentifierOfProcess(pid); });
}

bool CachedInputWindows::containsWindow(Point p, double margin, const BundleLookup& bundleOf) const {
    // The point is checked before the walk, so a bad one costs no bundle lookups.
    if (!finite(p) || rows.empty()) return false;
    return forEachPopUpSurface(bundleOf, [&](const WindowServerWindow& window) { return window.frame.grown(margin).contains(p); });
}

// Tells whether a window captured earlier still holds the point. This object is the present state
// and captured the earlier one; frontPid and frontLaunched describe the front process for the
// ranking.
bool CachedInputWindows::isCapturedSurfaceCurrent(const CachedInputWindows& captured, platform::WindowID window, Point p,
                                                  bool pidMode, platform::ProcessID frontPid, double frontLaunched) const {
    const FocusRecoveryProcess front{frontPid, frontLaunched};
    if (pidMode) {
        const auto hit = windowHit(&rows.get(), p, true, front);
        if (hit.isInvalid()) return false;
        if (const auto* w = hit.window(); w && w->id == window) return true;
        for (const auto& entry : parsed) {
            // Another window of the front process may now rank first in pid mode. The captured one
            // still counts while it is listed and its owner is the front process or related to it;
            // a window gone from the list does not.
            if (entry.window.id == window) return related(entry.window.pid, frontPid);
        }
        return false;
    }
    // The windows at the point as the pointer meets them (PointerWindowIdentity::interactiveRows),
    // ours among them.
    const double d = distance(p, point);
    if (const auto hit = hitAmongWindowsAt(*this, p, std::nullopt, front); hit && !hit->isInvalid()) {
        if (const auto* w = hit->window(); w && w->id == window) return true;
        // Near the snapshot's own point a valid hit that is not the wanted window is final. Beyond
        // 56 it is not, and the comparison with the captured state below decides.
        if (d <= 56) return false;
    }
    // Frames from two display arrangements cannot be compared, so a changed arrangement ends the
    // fallback.
    if (displays != captured.displays) return false;
    const auto capturedHit = hitAmongWindowsAt(captured, p, std::nullopt, front);
    if (!capturedHit) return false;
    const auto* cw = capturedHit->window();
    // The window must have been the hit at capture time; merely lying somewhere under the point
    // then is not enough.
    if (cw == nullptr || cw->id != window) return false;
    const auto now = surfacesThrough(window, p);
    const auto then = captured.surfacesThrough(window, p);
    // Compares what lay over the window then and now, the window included. With 7, 4 captured for
    // window 4, a present 7, 4 matches, while 8, 7, 4 does not because something came in front.
    // Windows behind the wanted one play no part.
    return now && then && *now == *then;
}

// Looks for a layer 0 window, within 2 of the point, whose process is the target or related to it.
// A missing layer counts as 0. Pid mode has no use for the point, and an earlier find makes the
// search needless, so both give false.
bool familyBaseWindowContains(bool alreadyFound, Point p, bool pidMode, const std::vector<CachedInputWindows::Surface>& family,
                              platform::ProcessID targetPid) {
    if (pidMode || alreadyFound) return false;
    for (const auto& entry : family) {
        if (entry.layer.value_or(0) != 0) continue;
        if (entry.window.pid <= 0 || !related(entry.window.pid, targetPid)) continue;
        if (entry.window.frame.grown(2).contains(p)) return true;
    }
    return false;
}

// Accepts more than the captured window itself: another window of the target's process family at
// the point will do, provided no pop-up is in the way. Without a valid target pid only the exact
// check can succeed.
bool CachedInputWindows::isTargetFamilyFront(const CachedInputWindows& captured, platform::WindowID window,
                                             std::optional<platform::ProcessID> targetPid, Point p, bool pidMode,
                                             platform::ProcessID frontPid, double frontLaunched) const {
    if (isCapturedSurfaceCurrent(captured, window, p, pidMode, frontPid, frontLaunched)) return true;
    if (!targetPid || *targetPid < 1) return false;
    const auto bundleOf = [](platform::ProcessID pid) { return bundleIdentifierOfProcess(pid); };
    // In pointer mode any pop-up within 4 of the point blocks the answer, whoever owns it.
    if (!pidMode && containsWindow(p, 4, bundleOf)) return false;
    // In both modes an open pop-up of the target's own family blocks it too, wherever on the
    // screen it is.
    if (forEachPopUpSurface(bundleOf, [&](const WindowServerWindow& popUp) { return popUp.pid > 0 && related(popUp.pid, *targetPid); }))
        return false;
    std::vector<Surface> family;
    bool found = false;
    for (const auto& entry : parsed) {
        // The list takes the windows of all processes; relation to the target is tested
        // afterwards, in familyBaseWindowContains.
        family.push_back(Surface{entry.window, entry.layer.value_or(0)});
        if (entry.window.id == window && entry.window.pid > 0 && related(entry.window.pid, *targetPid)) found = true;
    }
    // When the captured window is gone, or no longer belongs to the family, a base window of the
    // family at the point can take its place. In pid mode that search gives false, so the window
    // itself must still exist.
    if (!found && !familyBaseWindowContains(found, p, pidMode, family, *targetPid)) return false;
    // Pid mode is settled by the front process alone; the rows at the point are not consulted.
    if (pidMode) return frontPid > 0 && related(frontPid, *targetPid);
    // Both snapshots' pass-through sets are joined, so an overlay learned at either time is
    // treated as one now.
    auto pids = knownPassThroughOverlayPIDs;
    pids.insert(captured.knownPassThroughOverlayPIDs.begin(), captured.knownPassThroughOverlayPIDs.end());
    auto confirmed = confirmedPassThroughWindowIDs;
    confirmed.insert(captured.confirmedPassThroughWindowIDs.begin(), captured.confirmedPassThroughWindowIDs.end());
    auto candidates = PointerWindowIdentity::interactiveRows(rows, parsed, displays, pids, confirmed, std::nullopt,
                                                             distance(p, point) <= 56, p);
    // If the reduction yields nothing, the raw rows are walked instead, unlike windowTitle, which
    // gives up there.
    const auto& walk = candidates ? *candidates : rows.get();
    for (const auto& row : walk) {
        auto w = WindowServerWindow::fromRow(row, {}, 0);
        if (!w || !w->frame.grown(2).contains(p)) continue;
        const auto owner = WindowRowRead::string(row, platform::WindowRowKey::ownerName);
        const auto bundle = bundleIdentifierOfProcess(w->pid);
        // Display overlays and input method surfaces are looked through, and the next row behind
        // them is asked.
        if (DisplayOverlayCatalog::isKnownDisplayOverlayApp(view(bundle), view(owner))) continue;
        if (InputMethodSurfaceCatalog::isInputMethod(view(bundle), view(owner))) continue;
        if (w->pid < 1) return false;
        // The first row left at the point decides. A foreign window gives false even when one of
        // the target's family lies right behind it.
        return related(w->pid, *targetPid);
    }
    return false;
}

} // namespace morvane
