/*
 * Answers which ordinary window lies topmost under a point, and where one given window is, from
 * window-server rows. The live search gathers the on-screen rows and the facts about processes and
 * own windows, then passes both to a rule that walks the rows in order and returns the first
 * match. A second form of the rule walks the rows a snapshot has already parsed. Both forms end in
 * one shared predicate, so a change to the size, ownership or overlay checks reaches them
 * together. A missing service, row or value gives no answer instead of an error.
 */
#include "MorvaneCore/Windows/LiveSingleWindowGeometry.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "MorvaneCore/Windows/OverlayCatalogs.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <cmath>

namespace morvane::LiveSingleWindowGeometry {

using platform::Rect;
namespace Key = platform::WindowRowKey;

std::optional<Rect> liveWindowFrame(platform::WindowID windowID) {
    if (windowID == 0 || RuntimeStorage::isTestProcess()) return std::nullopt;
    const auto services = platform::services();
    if (!services->windowServer) return std::nullopt;
    const auto rows = services->windowServer->windowList(platform::WindowListOption::includingWindow, windowID);
    if (rows.empty()) return std::nullopt;
    // The query names a single window, so only the first row is read; a row without bounds, or
    // with bounds that do not pass as a window frame, gives none.
    const auto it = rows.front().find(Key::bounds);
    if (it == rows.front().end()) return std::nullopt;
    const auto bounds = it->second.asRect();
    if (!bounds || !isValidWindowFrame(*bounds)) return std::nullopt;
    return bounds;
}

namespace {

// What is left of the rule once a row reads as a level-0 window: not an overlay's or an own
// ignored window, at least 120 × 72 (a small window in front is passed over for the large one
// behind it), under the point, and no shell chrome, input-method surface or display overlay.
bool isStandardWindowAt(platform::WindowID number, platform::ProcessID pid, const Rect& bounds, std::optional<std::string> ownerName,
                        platform::Point point, const TopWindowFacts& facts) {
    if (facts.overlayPIDs.contains(pid)) return false;
    if (pid == facts.ownPID && (facts.skipsOwnWindows || facts.ignoredOwnWindowIDs.contains(number))) return false;
    if (!isValidWindowFrame(bounds) || bounds.size.width < 120 || bounds.size.height < 72) return false;
    // The frame is widened by 2 on each side before the test, so a window whose left edge is at x
    // = 100 still takes a point at x = 99.
    if (!insetRect(bounds, -2, -2).contains(point)) return false;
    // The process lookup comes after the set and geometry checks because the live one goes through
    // the snapshot cache; rows that are not under the point never cost it.
    auto [bundle, name] = facts.process ? facts.process(pid) : std::pair<std::optional<std::string>, std::optional<std::string>>{};
    // The name in the row wins; the one from the process facts serves when the row has none.
    if (ownerName) name = std::move(ownerName);
    return !SystemShellChrome::isSystemShellChrome(bundle) && !InputMethodSurfaceCatalog::isInputMethod(bundle, name) &&
           !DisplayOverlayCatalog::isKnownDisplayOverlayApp(bundle, name);
}

} // namespace

std::optional<TopWindow> topStandardWindow(const std::vector<platform::WindowRow>& rows, platform::Point point,
                                           const TopWindowFacts& facts) {
    for (const auto& row : rows) {
        // A row without a layer counts as level 0, while a layer that does not read as a number is
        // skipped, since an empty value is unequal to 0.0.
        if (const auto it = row.find(Key::layer); it != row.end() && it->second.asNumber() != 0.0) continue;
        // A missing alpha counts as visible and an unreadable one as 0, so hidden. The negated
        // comparison drops NaN as well.
        if (const auto it = row.find(Key::alpha); it != row.end() && !(it->second.asNumber().value_or(0) > 0.01)) continue;
        const auto number = WindowRowRead::windowNumber(row);
        const auto pid = WindowRowRead::ownerPID(row);
        const auto boundsIt = row.find(Key::bounds);
        if (!number || !pid || boundsIt == row.end() || *number == 0 || *pid < 1) continue;
        const auto bounds = boundsIt->second.asRect();
        if (!bounds || !isStandardWindowAt(*number, *pid, *bounds, WindowRowRead::string(row, Key::ownerName), point, facts)) continue;
        return TopWindow{*number, *pid, *bounds};
    }
    return std::nullopt;
}

std::optional<TopWindow> topStandardWindow(const CachedInputWindows& snapshot, platform::Point point, const TopWindowFacts& facts) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    for (const auto& entry : snapshot.parsed) {
        if (entry.layer.value_or(0) != 0) continue;
        const auto& window = entry.window;
        // entry.row is an index into the snapshot's rows; one out of range leaves the name to the
        // process facts.
        const auto owner = entry.row < snapshot.rows.size() ? WindowRowRead::string(snapshot.rows[entry.row], Key::ownerName) : std::nullopt;
        if (isStandardWindowAt(window.id, window.pid, window.frame, owner, point, facts)) return TopWindow{window.id, window.pid, window.frame};
    }
    return std::nullopt;
}

TopWindowFacts liveTopWindowFacts() {
    const auto services = platform::services();
    auto& cache = MainThreadUISnapshotCache::shared();
    TopWindowFacts facts;
    facts.ownPID = services->workspace ? services->workspace->currentProcessID() : 0;
    const auto ignored = cache.snapshotDisplaysAndIgnored().ignored;
    facts.ignoredOwnWindowIDs = {ignored.begin(), ignored.end()};
    for (const auto pid : cache.snapshotDisplayOverlayPIDs()) facts.overlayPIDs.insert(pid);
    for (const auto pid : cache.snapshotPassThroughOverlayPIDs()) facts.overlayPIDs.insert(pid);
    // The callback keeps a reference to the shared cache, which is never destroyed, so the facts
    // may outlive this call.
    facts.process = [&cache](platform::ProcessID pid) {
        const auto snapshot = cache.snapshotProcess(pid);
        if (!snapshot) return std::pair<std::optional<std::string>, std::optional<std::string>>{};
        return std::pair{snapshot->bundleIdentifier, snapshot->localizedName};
    };
    return facts;
}

std::optional<TopWindow> liveTopStandardWindow(platform::Point point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || RuntimeStorage::isTestProcess()) return std::nullopt;
    const auto services = platform::services();
    if (!services->windowServer) return std::nullopt;
    const auto rows = services->windowServer->windowList(
        platform::WindowListOption::onScreenOnly | platform::WindowListOption::excludeDesktopElements);
    return topStandardWindow(rows, point, liveTopWindowFacts());
}

} // namespace morvane::LiveSingleWindowGeometry
