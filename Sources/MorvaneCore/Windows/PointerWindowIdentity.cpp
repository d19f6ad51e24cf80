/*
 * Works out which window the pointer really reaches when overlays lie above it in the window
 * server's front-to-back list. Rows under the point become candidates, and decideHit judges them
 * by layer, size, owner and confirmed ids, asking a hit source only when the top candidate looks
 * like an overlay. The live source uses a cached window server answer, which the main loop
 * refreshes, and otherwise asks accessibility. Rows must stay in front-to-back order, and parsed
 * rows must come from the same list, since they refer to it by index. The hit cache and the
 * reporting memo are shared state, each under its own mutex, which is not held while the platform
 * is asked.
 */
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/OverlayCatalogs.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace morvane {

// Keeps the index of the source row, because rows that cannot be parsed leave gaps. If row 1 of
// three cannot be parsed, the result holds two entries with the indices 0 and 2.
std::vector<ParsedWindowRow> parseWindowRows(const std::vector<platform::WindowRow>& rows) {
    std::vector<ParsedWindowRow> parsed;
    parsed.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (auto window = WindowServerWindow::fromRow(rows[i], {}, 0)) parsed.push_back(ParsedWindowRow{i, *window, WindowRowRead::layer(rows[i])});
    }
    return parsed;
}
namespace {

// A longer list makes onScreenRows give none.
constexpr std::size_t rowLimit = 10'000;
// Above this count the displays are not read: windowUnderPoint goes on without displays, so
// nothing counts as covering one, and onScreenRows returns its rows unfiltered.
constexpr std::size_t displayLimit = 128;

// The numbers here are fallbacks for when there is no window server; currentLevels replaces them
// with the levels the running system reports.
struct Levels {
    double popUpMenu = 101;
    double mainMenu = 24;
    double dock = 20;
};

Levels currentLevels() {
    Levels levels;
    const auto services = platform::services();
    if (services->windowServer) {
        levels.popUpMenu = services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu);
        levels.mainMenu = services->windowServer->windowLevel(platform::WindowLevelKey::mainMenu);
        levels.dock = services->windowServer->windowLevel(platform::WindowLevelKey::dock);
    }
    return levels;
}

// A parsed window with the index of its row, so that the layer and owner name can still be read
// from the raw row.
struct Candidate {
    std::size_t rowIndex = 0;
    WindowServerWindow window;
};

// The layer as a number that is not a Boolean.
std::optional<double> layerValue(const platform::WindowRow& row) {
    const auto it = row.find(platform::WindowRowKey::layer);
    // A Boolean is ruled out before the number is read, so that a true value cannot pass as layer
    // 1.
    if (it == row.end() || it->second.asBoolean()) return std::nullopt;
    return it->second.asNumber();
}

// A missing or non-text name becomes an empty string, which the callers test for before they ask a
// catalog.
std::string ownerNameOf(const platform::WindowRow& row) {
    const auto it = row.find(platform::WindowRowKey::ownerName);
    if (it == row.end()) return {};
    const auto name = it->second.asString();
    return name ? *name : std::string();
}

double area(const platform::Rect& r) { return r.size.width * r.size.height; }

// Rectangles that merely touch give an overlap of zero width or height, not none: 0 to 100 and 100
// to 200 meet in a strip of width 0. Callers therefore compare areas.
std::optional<platform::Rect> intersection(const platform::Rect& a, const platform::Rect& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (!(x1 >= x0) || !(y1 >= y0)) return std::nullopt;
    return platform::Rect{{x0, y0}, {x1 - x0, y1 - y0}};
}

// True when the frame covers at least 95 percent of some display, so a small strip left free does
// not matter. On a 1000 by 800 display a window of 1000 by 770 covers it, one of 1000 by 750 does
// not.
bool coversDisplay(const std::vector<platform::Rect>& displays, const platform::Rect& frame) {
    for (const auto& d : displays) {
        // A display without area is skipped, because an overlap of 0 would reach 95 percent of 0
        // and make a frame that touches it look covering.
        if (!isValidWindowFrame(d) || !(area(d) > 0)) continue;
        const auto overlap = intersection(frame, d);
        if (overlap && area(*overlap) >= 0.95 * area(d)) return true;
    }
    return false;
}

platform::ProcessID ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

// Keeps the rows whose window is near the point, in their order, and leaves out confirmed
// pass-through windows and, if asked, one process. Rows that cannot be parsed are dropped, as they
// have no frame to test.
std::vector<platform::WindowRow> rowsAt(const std::vector<platform::WindowRow>& rows,
                                        const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point,
                                        std::optional<platform::ProcessID> leaveOutPid) {
    std::vector<platform::WindowRow> out;
    for (const auto& row : rows) {
        auto window = WindowServerWindow::fromRow(row, {}, 0);
        if (!window) continue;
        if (leaveOutPid && window->pid == *leaveOutPid) continue;
        if (confirmedPassThrough.contains(window->id)) continue;
        if (!window->frame.grown(2).contains(point)) continue;
        out.push_back(row);
    }
    return out;
}

// The same filter over rows parsed earlier, which saves parsing them again for each point. The
// index check guards against a parsed list that is longer than the rows given.
std::vector<platform::WindowRow> rowsAt(const std::vector<platform::WindowRow>& rows, const std::vector<ParsedWindowRow>& parsed,
                                        const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point,
                                        std::optional<platform::ProcessID> leaveOutPid) {
    std::vector<platform::WindowRow> out;
    for (const auto& entry : parsed) {
        if (leaveOutPid && entry.window.pid == *leaveOutPid) continue;
        if (confirmedPassThrough.contains(entry.window.id)) continue;
        if (!entry.window.frame.grown(2).contains(point) || entry.row >= rows.size()) continue;
        out.push_back(rows[entry.row]);
    }
    return out;
}

} // namespace

// The layer if it lies strictly between 0 and the bound, else none. With a bound of 101, layer 24
// is returned, while 0 and 101 give none. The negated comparisons also turn a NaN layer into none.
std::optional<double> PointerWindowIdentity::overlayLayer(std::size_t index, const std::vector<platform::WindowRow>& rows,
                                                          double bound) {
    if (index >= rows.size()) return std::nullopt;
    const auto layer = layerValue(rows[index]);
    if (!layer || !(*layer > 0) || !(*layer < bound)) return std::nullopt;
    return layer;
}

// Unlike coversDisplay, this looks just at displays that hold the point, so an overlay filling the
// second screen does not count while the pointer is on the first.
bool PointerWindowIdentity::coversDisplayAtPoint(const std::vector<platform::Rect>& displays, const platform::Rect& frame,
                                                 platform::Point point) {
    for (const auto& d : displays) {
        if (!isValidWindowFrame(d) || !d.grown(2).contains(point)) continue;
        const auto overlap = intersection(frame, d);
        if (overlap && area(*overlap) >= 0.95 * area(d)) return true;
    }
    return false;
}

namespace {

// What the pointer's hit at a point does with the rows: all stay, a display-wide overlay that
// cannot be looked through covers the point, or the first `count` windows under the point are
// looked through.
struct HitDecision {
    // The count has a meaning for lookThrough alone. It counts candidates, not rows, so rows
    // elsewhere on the screen do not enter into it.
    enum class Kind { keep, covered, lookThrough };
    Kind kind = Kind::keep;
    std::size_t count = 0;
};

// `candidates`: the windows whose frame grown by 2 pt contains the point, front to back, with
// their rows' indices.
HitDecision decideHit(const std::vector<platform::WindowRow>& rows, const std::vector<Candidate>& candidates,
                      const std::vector<platform::Rect>& displays, const std::set<platform::ProcessID>& passThroughPIDs,
                      const std::set<platform::WindowID>& confirmed, platform::Point point, const PointerWindowIdentity::HitSource& hitSource) {
    using Kind = HitDecision::Kind;
    // No window under the point leaves the rows as they are, and the hit source is not asked.
    if (candidates.empty()) return {};
    const Levels levels = currentLevels();
    const auto overlayLayer = [&](std::size_t index) { return PointerWindowIdentity::overlayLayer(index, rows, levels.popUpMenu); };
    // An overlay within the layer band that fills the display under the pointer.
    const auto isCovering = [&](const Candidate& c) {
        return overlayLayer(c.rowIndex) && PointerWindowIdentity::coversDisplayAtPoint(displays, c.window.frame, point);
    };
    // A display-wide window well above the menus. With the fallback level of 101 this starts above
    // 105, so layers 101 to 105 are neither covering nor high.
    const auto isHigh = [&](const Candidate& c) {
        const auto layer = layerValue(rows[c.rowIndex]);
        return layer && std::isfinite(*layer) && *layer > levels.popUpMenu + 4.0 &&
               PointerWindowIdentity::coversDisplayAtPoint(displays, c.window.frame, point);
    };
    // A process counts as pass-through either by its id in the given set or by its owner name in
    // the catalog, so the name still works when the set is empty.
    const auto isPassThrough = [&](const Candidate& c) {
        if (passThroughPIDs.contains(c.window.pid)) return true;
        const std::string owner = ownerNameOf(rows[c.rowIndex]);
        return !owner.empty() && PassThroughOverlayCatalog::isOwnerName(owner);
    };
    const auto isConfirmed = [&](const Candidate& c) { return confirmed.contains(c.window.id); };
    // Within the overlay band, a window from the main menu level upward is looked through by layer
    // alone; a lower one also needs to be pass-through or confirmed. With the fallback levels,
    // layer 25 passes by itself and layer 3 does not.
    const auto looksThroughByLayer = [&](const Candidate& c) {
        const auto layer = overlayLayer(c.rowIndex);
        if (!layer) return false;
        return *layer >= levels.mainMenu || isPassThrough(c) || isConfirmed(c);
    };
    const auto topStays = [&]() { return HitDecision{isCovering(candidates.front()) ? Kind::covered : Kind::keep, 0}; };

    const Candidate& top = candidates.front();
    // Gate before the hit source, which can be slow as it may ask another application. An ordinary
    // top window, for example on layer 0, ends here with the rows kept; only an overlay on top
    // makes the question worthwhile.
    bool hit = isCovering(top) || isHigh(top);
    if (!hit) {
        const auto layer = overlayLayer(top.rowIndex);
        if (!layer) return {};
        hit = *layer >= levels.mainMenu || isPassThrough(top) || isConfirmed(top);
        if (!hit) return {};
    }

    const auto identity = hitSource ? hitSource() : std::nullopt;
    if (identity && identity->isUsable()) {
        // Number and process must both match a candidate. An identity that is not among the
        // windows under the point is treated like no identity, and the scan further down decides.
        const auto match = std::ranges::find_if(candidates, [&](const Candidate& c) {
            return c.window.id == identity->windowID && c.window.pid == identity->pid;
        });
        if (match != candidates.end()) {
            const std::size_t i = static_cast<std::size_t>(match - candidates.begin());
            // The source confirms the window on top, so there is nothing to look through.
            if (i == 0) return {};
            // Before candidate i is accepted, everything above it must be an overlay that can be
            // looked through. One ordinary window in between contradicts the answer: the result is
            // then covered if a display-wide overlay lies above i, and keep otherwise.
            for (std::size_t k = 0; k < i; ++k) {
                const Candidate& occluder = candidates[k];
                if (isCovering(occluder) || isHigh(occluder) || looksThroughByLayer(occluder)) continue;
                for (std::size_t j = 0; j < i; ++j) {
                    if (isCovering(candidates[j])) return {Kind::covered, 0};
                }
                return {};
            }
            // The index of the match equals the number of windows above it. A match at index 2
            // looks through candidates 0 and 1.
            return {Kind::lookThrough, i};
        }
    }

    // No usable identity: scan down past what the pointer plainly passes through.
    if (candidates.size() < 2) return topStays();
    // Starts at the last candidate, and the loop ends before it, so at least one window is left
    // under the point.
    std::size_t stop = candidates.size() - 1;
    for (std::size_t b = 0; b + 1 < candidates.size(); ++b) {
        const Candidate& c = candidates[b];
        // Tested before the layer, so a confirmed window is passed on whatever layer it lies, even
        // an ordinary one.
        if (isConfirmed(c)) continue;
        // A window outside the overlay band is real content and ends the scan.
        if (!overlayLayer(c.rowIndex)) {
            stop = b;
            break;
        }
        // A pass-through owner may also show small controls that are meant to be clicked, so only
        // larger windows are passed. One of 300 by 100 is passed for its height, one of 300 by 40
        // stops the scan.
        if (isPassThrough(c) && (c.window.frame.size.height > 80 || c.window.frame.size.width > 360)) continue;
        stop = b;
        break;
    }
    // The scan got past nothing, so the top window alone decides between covered and keep.
    if (stop == 0) return topStays();
    // The scan came to rest on a display-wide overlay that it could not pass, so what lies below
    // remains unknown.
    if (isCovering(candidates[stop])) return {Kind::covered, 0};
    // With a confirmed window, a large pass-through overlay and then a normal window, the scan
    // stops at index 2 and the first two are looked through.
    return {Kind::lookThrough, stop};
}

} // namespace

// Removes the looked-through windows from the full list and keeps the others, including rows away
// from the point and rows that cannot be parsed. None means that a display-wide overlay hides the
// answer; keep returns the list unchanged.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::resolveHit(
    const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>& displays,
    const std::set<platform::ProcessID>& passThroughPIDs, const std::set<platform::WindowID>& confirmed, platform::Point point,
    const HitSource& hitSource) {
    const platform::ProcessID own = ownPid();
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto window = WindowServerWindow::fromRow(rows[i], {}, own);
        if (window && window->frame.grown(2).contains(point)) candidates.push_back({i, *window});
    }
    const auto decision = decideHit(rows, candidates, displays, passThroughPIDs, confirmed, point, hitSource);
    switch (decision.kind) {
    case HitDecision::Kind::keep: return rows;
    case HitDecision::Kind::covered: return std::nullopt;
    case HitDecision::Kind::lookThrough: break;
    }
    std::vector<platform::WindowRow> out;
    out.reserve(rows.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Candidates were collected in row order, so one cursor is enough. With candidates at rows
        // 1, 4 and 6 and a count of 2, rows 1 and 4 are dropped and row 6 stays.
        if (next < decision.count && candidates[next].rowIndex == i) {
            ++next;
            continue;
        }
        out.push_back(rows[i]);
    }
    return out;
}

// Gives the single window for the point without copying the rows. The candidates come from the
// parsed list, while layers and owner names are read from the rows by index, so both lists must
// belong together.
std::optional<WindowServerWindow> PointerWindowIdentity::windowUnderPoint(const std::vector<platform::WindowRow>& rows,
                                                                           const std::vector<ParsedWindowRow>& parsed, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    std::vector<Candidate> candidates;
    for (const auto& entry : parsed) {
        if (entry.row < rows.size() && entry.window.frame.grown(2).contains(point)) candidates.push_back({entry.row, entry.window});
    }
    if (candidates.empty()) return std::nullopt;
    const auto services = platform::services();
    std::vector<platform::Rect> displays;
    if (services->displays) {
        const auto ids = services->displays->activeDisplays();
        if (ids.size() <= displayLimit) {
            for (const auto id : ids) {
                if (const auto bounds = services->displays->displayBounds(id)) displays.push_back(*bounds);
            }
        }
    }
    std::set<platform::ProcessID> passThroughPIDs;
    // Before the first snapshot the set stays empty, and pass-through overlays are then recognised
    // by owner name or confirmed id.
    if (auto& cache = MainThreadUISnapshotCache::shared(); cache.hasInitializedSnapshot()) {
        for (const auto pid : cache.snapshotPassThroughOverlayPIDs()) passThroughPIDs.insert(pid);
    }
    std::set<platform::WindowID> confirmed;
    for (const auto& [id, pid] : confirmedPassThroughWindows()) confirmed.insert(id);
    const auto decision = decideHit(rows, candidates, displays, passThroughPIDs, confirmed, point,
                                    [&rows, point] { return liveHit(rows, point); });
    // A covering overlay leaves the rows as they are, as the list read at the point does.
    const std::size_t from = decision.kind == HitDecision::Kind::lookThrough ? decision.count : 0;
    // A frame that holds the point exactly is preferred to one that holds it only through the 2
    // point margin. With windows side by side at 0 to 200 and 200 to 400, a point at 201 picks the
    // second even if the first is in front.
    for (std::size_t i = from; i < candidates.size(); ++i) {
        if (candidates[i].window.frame.contains(point)) return candidates[i].window;
    }
    // When no frame holds the point exactly, the frontmost remaining window near it is taken.
    return from < candidates.size() ? std::optional(candidates[from].window) : std::nullopt;
}

namespace {

// The last answer and one waiting point, all guarded by the lock. There is no queue: a newer point
// replaces the waiting one.
struct AppKitHitState {
    std::mutex lock;
    PointerWindowIdentity::AppKitHit hit;
    platform::Point pending;
    bool pendingEmpty = true;
};

AppKitHitState& appKitState() {
    static AppKitHitState state;
    return state;
}

} // namespace

// Returns a copy made under the lock, so the caller can examine it while the main loop stores a
// new answer.
PointerWindowIdentity::AppKitHit PointerWindowIdentity::appKitHitCache() {
    auto& state = appKitState();
    std::lock_guard guard(state.lock);
    return state.hit;
}

// Asks the main loop to look up the window at the point and returns without waiting. The answer
// reaches the cache later and serves a following read, not the one that asked.
void PointerWindowIdentity::requestAppKitHitTest(platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || RuntimeStorage::isTestProcess()) return;
    const double now = platform::clock().uptime();
    bool wasPending = false;
    {
        auto& state = appKitState();
        std::lock_guard guard(state.lock);
        // An answer younger than 0.03 seconds and within 4 points is good enough, so the main loop
        // is not kept busy by a pointer that barely moves.
        if (!state.hit.empty && state.hit.uptime <= now && now - state.hit.uptime < 0.03 && platform::distance(state.hit.point, point) <= 4) return;
        wasPending = !state.pendingEmpty;
        // Replaces a point that is still waiting. The step already posted then answers for the
        // newest position, and no second post is needed.
        state.pending = point;
        state.pendingEmpty = false;
    }
    // Posted after the lock is released, as the posted step takes the same mutex.
    if (!wasPending) platform::MainLoop::shared().post([] { performPendingAppKitHitTest(); });
}

// Takes the waiting point and clears it before asking the window server, so a request arriving
// meanwhile posts a new step. The lock is free during the question and is taken again to store the
// answer.
void PointerWindowIdentity::performPendingAppKitHitTest() {
    platform::Point point;
    {
        auto& state = appKitState();
        std::lock_guard guard(state.lock);
        if (state.pendingEmpty) return;
        point = std::exchange(state.pending, platform::Point{});
        state.pendingEmpty = true;
    }
    // The window server's own answer for the point: the window a click there reaches.
    const auto services = platform::services();
    // 0 when no window is there (window numbers start at 1).
    const platform::WindowID number = services->windowServer ? services->windowServer->windowAt(point).value_or(0) : 0;
    // Read after the answer has come, so the age of the cached hit counts from the answer and not
    // from the request.
    const double uptime = platform::clock().uptime();
    auto& state = appKitState();
    std::lock_guard guard(state.lock);
    if (number >= 1) {
        state.hit = {point, static_cast<std::int64_t>(number), uptime, false};
    } else {
        // No window there: the earlier answer is discarded, so it is not used for a point it no
        // longer describes.
        state.hit = {};
    }
}

// Gives an identity only when the cached answer differs from the frontmost listed window under the
// point. None therefore means either no usable answer or one that agrees with the list, and the
// callers go on to ask accessibility in both cases.
std::optional<PointerWindowIdentity> PointerWindowIdentity::appKitHitFromCache(const AppKitHit& hit, const std::vector<platform::WindowRow>& rows,
                                                                              platform::Point point, double now) {
    if (hit.empty || !std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    // The cache is usable for 0.25 seconds and within 24 points. An answer 0.2 seconds old and 10
    // points away is used, one 0.3 seconds old is not. A time before the stored one is refused as
    // well.
    if (now < hit.uptime || now - hit.uptime > 0.25) return std::nullopt;
    if (platform::distance(hit.point, point) > 24 || hit.windowNumber == 0) return std::nullopt;
    const platform::ProcessID own = ownPid();
    // One pass finds both windows: the one with the cached number, wherever it lies in the list,
    // and the first one near the point.
    std::optional<WindowServerWindow> target, top;
    for (const auto& row : rows) {
        const auto window = WindowServerWindow::fromRow(row, {}, own);
        if (!window) continue;
        if (!target && window->id == hit.windowNumber) target = window;
        if (!top && window->frame.grown(2).contains(point)) top = window;
        if (target && top) break;
    }
    // The cached window must still be in the list, since it may have closed after the answer was
    // stored.
    if (!target || !top || top->id == hit.windowNumber) return std::nullopt;
    return PointerWindowIdentity{target->id, target->pid};
}

// Asks the accessibility interface for the element at the point and follows it to its window
// number. The question goes to another application and may block, hence the short timeouts; any
// missing answer on the way gives none.
std::optional<PointerWindowIdentity> PointerWindowIdentity::accessibilityHit(platform::Point point) {
    // The position is passed on as float, so the converted values are tested too: 1e39 is finite
    // as a double but lies beyond the range of a float.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(static_cast<float>(point.x)) ||
        !std::isfinite(static_cast<float>(point.y)))
        return std::nullopt;
    const auto services = platform::services();
    if (!services->accessibility) return std::nullopt;
    const auto systemWide = platform::AccessibilityElement::systemWide();
    services->accessibility->setMessagingTimeout(systemWide, 0.06);
    const auto element = services->accessibility->elementAtPosition(
        systemWide, {static_cast<float>(point.x), static_cast<float>(point.y)});
    if (!element) return std::nullopt;
    // The element belongs to another application, so it gets its own limit before its owner and
    // window are asked for.
    AXLive::setTimeout(*element, 0.06);
    const auto pid = AXLive::owner(*element);
    if (!pid) return std::nullopt;
    const auto id = AccessibilityWindowHelper::resolveWindowId(*element, 8, 0.06);
    if (!id) return std::nullopt;
    return PointerWindowIdentity{*id, *pid};
}

// Tries the cheap cached answer first. Without one it requests a refresh for later reads and asks
// accessibility for this read.
std::optional<PointerWindowIdentity> PointerWindowIdentity::liveHit(const std::vector<platform::WindowRow>& rows, platform::Point point) {
    if (auto cached = appKitHitFromCache(appKitHitCache(), rows, point, platform::clock().uptime())) return cached;
    requestAppKitHitTest(point);
    return accessibilityHit(point);
}

// Reads the on-screen list and removes rows the pointer cannot mean: the window server's own, tiny
// ones, and display-wide overlay or Dock windows. With a point it also resolves the hit there.
// None is returned when there is no window server or the list is too long.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::onScreenRows(
    std::optional<platform::Point> point, const std::set<platform::WindowID>& excludedOwnWindowIDs) {
    const auto services = platform::services();
    if (!services->windowServer) return std::nullopt;
    auto rows = services->windowServer->windowList(platform::WindowListOption::onScreenOnly |
                                                   platform::WindowListOption::excludeDesktopElements);
    if (rows.size() > rowLimit) return std::nullopt;
    if (!services->displays) return rows;
    const auto ids = services->displays->activeDisplays();
    if (ids.size() > displayLimit) return rows;
    std::vector<platform::Rect> displays;
    for (const auto id : ids) {
        if (const auto bounds = services->displays->displayBounds(id)) displays.push_back(*bounds);
    }

    std::set<platform::ProcessID> dockPIDs, passThroughPIDs, displayOverlayPIDs;
    auto& cache = MainThreadUISnapshotCache::shared();
    // The snapshot fills all three sets. The fallback through the running applications finds only
    // the Dock, so overlays are then recognised by owner name.
    if (cache.hasInitializedSnapshot()) {
        for (const auto& [pid, process] : cache.processesByPID()) {
            if (!process.isTerminated && process.bundleIdentifier == "com.apple.dock") dockPIDs.insert(pid);
        }
        for (const auto pid : cache.snapshotPassThroughOverlayPIDs()) passThroughPIDs.insert(pid);
        for (const auto pid : cache.snapshotDisplayOverlayPIDs()) displayOverlayPIDs.insert(pid);
    } else if (services->workspace) {
        for (const auto& application : services->workspace->runningApplications()) {
            if (application.bundleIdentifier == "com.apple.dock") dockPIDs.insert(application.pid);
        }
    }

    const platform::ProcessID own = ownPid();
    const Levels levels = currentLevels();
    std::vector<platform::WindowRow> interactive;
    interactive.reserve(rows.size());
    for (auto& row : rows) {
        if (ownerNameOf(row) == "Window Server") continue;
        // Drops windows under 4 points in either direction. A row without readable bounds passes
        // this test.
        if (const auto it = row.find(platform::WindowRowKey::bounds); it != row.end()) {
            if (const auto bounds = it->second.asRect(); bounds && (bounds->size.width < 4 || bounds->size.height < 4)) continue;
        }
        const auto layer = layerValue(row);
        const auto window = layer ? WindowServerWindow::fromRow(row, {}, own) : std::nullopt;
        // A row without a numeric layer, or one that does not parse, cannot be judged as an
        // overlay and is kept.
        if (layer && window) {
            const std::string owner = ownerNameOf(row);
            const bool displayOverlay =
                displayOverlayPIDs.contains(window->pid) || (!owner.empty() && DisplayOverlayCatalog::isOwnerName(owner));
            // Process or name alone is not enough: the window must also lie in the overlay band
            // and cover a display, so the same application's ordinary windows stay in the list.
            if (*layer > 0 && *layer < levels.popUpMenu && displayOverlay && coversDisplay(displays, window->frame)) continue;
            // Removes the Dock's display-wide window on the Dock level, while smaller windows of
            // the Dock remain.
            if (*layer == levels.dock && dockPIDs.contains(window->pid) && coversDisplay(displays, window->frame)) continue;
        }
        // The row is moved out, so the original list must not be read after this loop.
        interactive.push_back(std::move(row));
    }
    if (!point) return interactive;

    if (!excludedOwnWindowIDs.empty()) {
        // Removes a listed window number only if this process owns it; rows lacking a number or an
        // owner stay.
        std::erase_if(interactive, [&](const platform::WindowRow& row) {
            const auto number = WindowRowRead::windowNumber(row);
            const auto owner = WindowRowRead::ownerPID(row);
            return number && owner && *owner == own && excludedOwnWindowIDs.contains(*number);
        });
    }
    std::set<platform::WindowID> confirmed;
    for (const auto& [id, pid] : confirmedPassThroughWindows()) confirmed.insert(id);
    const platform::Point at = *point;
    // The hit source refers to the filtered rows, so it sees the same list that resolveHit works
    // on. It is called during this call, while that list is still alive.
    if (auto resolved = resolveHit(interactive, displays, passThroughPIDs, confirmed, at, [&interactive, at] { return liveHit(interactive, at); }))
        return resolved;
    FenroLog::debug("InputCapture", fmt::format("pointer hit unavailable or inconsistent at=({:.1f}, {:.1f}); retaining interactive rows",
                                                at.x, at.y));
    // A covered point does not lose the list: the rows are returned without anything looked
    // through.
    return interactive;
}

namespace {

// The accessibility answer of the input-window read, kept for the next reads near it: the reads
// follow the pointer every 16 ms, and each question goes to the application under the point.
struct ReportingMemo {
    // Guards the three values below as one record, so a reader cannot pair one read's point with
    // another's identity.
    std::mutex lock;
    // Minus infinity makes the age of an unused memo infinite, so the first read cannot take it
    // for a recent answer.
    double uptime = -std::numeric_limits<double>::infinity();
    platform::Point point;
    std::optional<PointerWindowIdentity> identity;
};

ReportingMemo& reportingMemo() {
    // The object is never deleted, so a read still running while the process exits does not meet a
    // destroyed mutex.
    static auto* memo = new ReportingMemo;
    return *memo;
}

} // namespace

// Does what liveHit does, but also fills the report and reuses a recent accessibility answer, so a
// moving pointer does not put a question to the application on every read.
std::optional<PointerWindowIdentity> PointerWindowIdentity::liveHitReporting(const std::vector<platform::WindowRow>& rows, platform::Point point,
                                                                            PointerHitReport& report) {
    // Set before any lookup, so the report tells a question that found nothing from one that was
    // never asked.
    report.consulted = true;
    if (auto cached = appKitHitFromCache(appKitHitCache(), rows, point, platform::clock().uptime())) {
        report.identity = cached;
        return cached;
    }
    requestAppKitHitTest(point);
    const double now = platform::clock().uptime();
    auto& memo = reportingMemo();
    {
        // Held only to copy: the reads run one at a time on their queue, a read made at once (a
        // resting pointer's) on the main thread.
        std::lock_guard guard(memo.lock);
        // Reuses the answer for 0.08 seconds within 24 points. With reads 16 ms apart, about four
        // reads after a question are served from here. An answer of none is reused as well, which
        // spares an application that does not reply.
        if (memo.uptime <= now && now - memo.uptime < 0.08 && platform::distance(memo.point, point) <= 24) {
            report.identity = memo.identity;
            return memo.identity;
        }
    }
    // Asked without the lock, as it may wait for another application. Two callers can therefore
    // ask at the same time, and the one that stores last sets the memo.
    const auto identity = accessibilityHit(point);
    {
        std::lock_guard guard(memo.lock);
        // This is the time from before the question, so a slow answer has already used up part of
        // its 0.08 seconds.
        memo.uptime = now;
        memo.point = point;
        memo.identity = identity;
    }
    report.identity = identity;
    return identity;
}

PointerFrontSurface PointerWindowIdentity::resolveFrontSurface(const std::vector<platform::WindowRow>& rows,
                                                               const std::vector<ParsedWindowRow>& parsed,
                                                               const std::vector<platform::Rect>& displays,
                                                               const std::set<platform::ProcessID>& passThroughPIDs,
                                                               const std::set<platform::WindowID>& confirmedPassThrough, platform::Point point,
                                                               const ReportingHitSource& hitSource) {
    // A point that is not finite returns the default surface without asking the hit source.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return {};
    std::vector<Candidate> candidates;
    for (const auto& entry : parsed) {
        if (entry.row < rows.size() && entry.window.frame.grown(2).contains(point)) candidates.push_back({entry.row, entry.window});
    }
    // Only the report is wanted: whether the window on top had to be looked through, and what
    // the hit source said lies really under the pointer. The rows stay as they were read.
    PointerHitReport report;
    (void)decideHit(rows, candidates, displays, passThroughPIDs, confirmedPassThrough, point,
                    [&] { return hitSource ? hitSource(rows, point, report) : std::nullopt; });
    // If an ordinary window is on top, decideHit does not call the source and the report keeps its
    // defaults.
    return {report.consulted, report.identity};
}

// This overload filters by position and confirmed ids alone and does not use the displays, the
// process set or the flag. It leaves out this process's own windows, which interactiveRows keeps.
// None means a point that is not finite; an empty list means no window there.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::resolveHit(
    const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>&, const std::set<platform::ProcessID>&,
    const std::set<platform::WindowID>& confirmedPassThrough, bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, confirmedPassThrough, point, ownPid());
}

// Passes no process to leave out, so this application's own windows near the point remain. The
// identity is not used either.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::interactiveRows(
    const std::vector<platform::WindowRow>& rows, const std::vector<platform::Rect>&, const std::set<platform::ProcessID>&,
    const std::set<platform::WindowID>& confirmedPassThrough, std::optional<PointerWindowIdentity>, bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, confirmedPassThrough, point, std::nullopt);
}

// Same result rules as the overload without parsed rows, but the parsed list must have been made
// from these rows, because its indices pick the rows that are returned.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::resolveHit(
    const std::vector<platform::WindowRow>& rows, const std::vector<ParsedWindowRow>& parsed, const std::vector<platform::Rect>&,
    const std::set<platform::ProcessID>&, const std::set<platform::WindowID>& confirmedPassThrough, bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, parsed, confirmedPassThrough, point, ownPid());
}

// The variant for parsed rows that keeps this application's own windows; the rows come back in
// list order, front to back.
std::optional<std::vector<platform::WindowRow>> PointerWindowIdentity::interactiveRows(
    const std::vector<platform::WindowRow>& rows, const std::vector<ParsedWindowRow>& parsed, const std::vector<platform::Rect>&,
    const std::set<platform::ProcessID>&, const std::set<platform::WindowID>& confirmedPassThrough, std::optional<PointerWindowIdentity>,
    bool, platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return rowsAt(rows, parsed, confirmedPassThrough, point, std::nullopt);
}

} // namespace morvane
