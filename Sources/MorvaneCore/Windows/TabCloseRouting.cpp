/*
 * Prepares a close-tab stroke for the window under the pointer. One entry point tells whether the
 * stroke should close a dismissible transient window instead; the other moves the focus to the
 * hovered window of the front application's family, so that the stroke lands there. Both start
 * from the front or expected process, consult the pointer tracker's cached windows, and can fall
 * back to resolving the window under the point through accessibility. Both answer false in a test
 * process, before any window is touched.
 */
#include "MorvaneCore/Windows/TabCloseRouting.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AXWindowMutationEnvironment.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/FocusRecoveryProcess.hpp"
#include "MorvaneCore/Windows/PointedWindowNode.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Workspace.hpp"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <thread>

namespace morvane::TabCloseRouting {
namespace {

using platform::AccessibilityElement;
using Helper = AccessibilityWindowHelper;

// Equal ids are settled first, which spares the relationship lookup.
bool isFamily(platform::ProcessID a, platform::ProcessID b) { return a == b || ProcessRelationship::isRelated(a, b); }

// The pointer tracker's windows of other processes, front to back, each with its row, until
// `visit` answers true: the snapshot parsed its rows once, and a desktop full of windows is walked
// in place rather than copied for every stroke.
void forEachCachedWindow(const std::function<bool(const ParsedWindowRow&, const platform::WindowRow&)>& visit) {
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, 2.0);
    if (!snapshot) return;
    const auto services = platform::services();
    // Without a workspace this is 0, so the filter below no longer recognises this process's own
    // windows.
    const platform::ProcessID own = services->workspace ? services->workspace->currentProcessID() : 0;
    for (const auto& entry : snapshot->parsed) {
        // entry.row is an index into the rows of the same snapshot, so the two must not be taken
        // from different ones.
        if (entry.window.pid != own && visit(entry, snapshot->rows[entry.row])) return;
    }
}

// The row's layer as parsed with the snapshot (an integer); the row is read only for another
// number.
std::optional<double> layerOf(const ParsedWindowRow& entry, const platform::WindowRow& row) {
    if (entry.layer) return *entry.layer;
    return WindowRowRead::layerNumber(row);
}

WindowLookupEnvironment sharedEnvironment() {
    std::set<platform::WindowID> ownClickThrough;
    // The ignored windows are handed to the lookup environment; an id of 0 names no window and is
    // dropped.
    for (const auto id : MainThreadUISnapshotCache::shared().snapshotDisplaysAndIgnored().ignored) {
        if (id > 0) ownClickThrough.insert(id);
    }
    return WindowLookupEnvironment::live(std::move(ownClickThrough));
}

std::optional<AccessibilityElement> pointedWindow(platform::Point point) {
    const auto control = WindowMutationControl::standalone();
    const auto result = resolvePointedWindowNode(point, false, sharedEnvironment(), control);
    // Checked after the lookup, because a result that arrives once the control has lapsed must not
    // be used.
    if (!control->isStillValid()) return std::nullopt;
    if (const auto* found = std::get_if<PointedWindowResult::Found>(&result.value)) return found->value;
    return std::nullopt;
}

// Three conditions, evaluated in order: the window's traits favour dismissal by Escape, it is the
// effective focused window of its process, and it is not hinted as already minimised. The later
// reads are skipped once one condition fails.
bool isDismissibleFocusedTransient(const AccessibilityElement& window, platform::ProcessID pid) {
    const auto traits = Helper::readWindowTraits(window);
    return WindowCapabilityProfile::prefersEscapeDismiss(traits.role, traits.subrole, traits.identifier, traits.title, traits.modal) &&
           Helper::isEffectiveFocusedWindow(window, pid) && !AXWindowMutationEnvironment::live().alreadyMinimizedHint(window);
}

std::optional<std::string> bundleOf(platform::ProcessID pid) { return Helper::bundleIdentifierForPID(pid); }

} // namespace

bool shouldRedirectCmdWToWindowClose(platform::Point point, std::optional<platform::ProcessID> expectedPID) {
    if (RuntimeStorage::isTestProcess() || !std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    // 0 stands for no known process; the cached windows are then skipped and the window under the
    // point is judged without a family check.
    const platform::ProcessID pid = expectedPID ? *expectedPID
                                                : MainThreadUISnapshotCache::shared().resolveFrontmostPID(std::nullopt, 0.15).value_or(0);
    if (pid > 0) {
        ProcessRelationship::Family family(pid);
        // Stays empty when the cache gives no verdict, which differs from a definite false: only
        // an empty answer goes on to the lookup by point.
        std::optional<bool> answer;
        forEachCachedWindow([&](const ParsedWindowRow& entry, const platform::WindowRow&) {
            const auto& window = entry.window;
            // Windows of unrelated processes are passed over even if they lie in front. The first
            // family window within 2 pt of the point ends the walk, whether or not it yields an
            // answer.
            if (!window.frame.grown(2).contains(point) || !family(window.pid)) return false;
            const auto application = AccessibilityElement::application(window.pid);
            AXLive::setTimeout(application, 0.08);
            if (const auto element = Helper::findWindow(application, window.id)) answer = isDismissibleFocusedTransient(*element, window.pid);
            else if (WindowCapabilityProfile::isDualScopeCloseApp(bundleOf(window.pid))) answer = false;
            return true;
        });
        if (answer) return *answer;
    }
    const auto element = pointedWindow(point);
    if (!element) return false;
    const auto owner = AXLive::owner(*element);
    if (!owner) return false;
    // The window found by point may belong to another process, so it must be the known process or
    // a relative of it.
    if (pid > 0 && *owner != pid && !ProcessRelationship::isRelated(*owner, pid)) return false;
    return isDismissibleFocusedTransient(*element, *owner);
}

// Returns true when raising the target or making it the main window succeeded. False covers a
// focus that is already right, a target that is missing or outside the family, and a failure of
// both calls.
bool focusHoveredWindowForTabClose(std::optional<platform::Point> point, std::optional<platform::ProcessID> expectedPID,
                                   std::optional<std::uint32_t> windowNumber) {
    if (RuntimeStorage::isTestProcess()) return false;
    const auto frontRead = MainThreadUISnapshotCache::shared().resolveFrontmostPID(expectedPID, 0.15);
    if (!frontRead || *frontRead < 1) return false;
    const platform::ProcessID front = *frontRead;
    if (expectedPID && *expectedPID > 0 && *expectedPID != front && !ProcessRelationship::isRelated(*expectedPID, front)) return false;

    // Shortcut without accessibility calls: if the family has a single large window and it is the
    // hovered one, there is no other window to take the focus from.
    if (windowNumber && *windowNumber != 0 && (!expectedPID || *expectedPID == front)) {
        std::vector<platform::WindowID> large;
        ProcessRelationship::Family family(front);
        forEachCachedWindow([&](const ParsedWindowRow& entry, const platform::WindowRow& row) {
            const auto& window = entry.window;
            if (!family(window.pid)) return false;
            // Windows on another layer than 0 are left out, while one whose layer is unknown still
            // counts.
            if (const auto layer = layerOf(entry, row); layer && *layer != 0) return false;
            // Either side is enough: 300 x 100 counts, 200 x 100 does not.
            if (window.frame.size.width >= 240 || window.frame.size.height >= 160) large.push_back(window.id);
            // Two large windows already rule the shortcut out, so the walk stops there.
            return large.size() == 2;
        });
        if (large.size() == 1 && large.front() == *windowNumber) return false;
    }

    const auto frontApp = AccessibilityElement::application(front);
    AXLive::setTimeout(frontApp, 0.08);
    std::optional<platform::WindowID> focusedId;
    // focusedId stays empty if the front application reports no focused window or its id cannot be
    // resolved; the checks further down treat that case separately.
    if (const auto [code, focused] = Helper::copyElementAttribute(frontApp, "AXFocusedWindow", 0.08); focused)
        focusedId = Helper::resolveWindowId(*focused, 4, 0.06);
    if (windowNumber && focusedId == windowNumber) return false;

    std::optional<AccessibilityElement> target;
    std::optional<platform::WindowID> targetId;
    if (windowNumber && *windowNumber != 0) {
        // The window number is looked up in the expected process first, when that differs from the
        // front one, and then in the front application.
        if (expectedPID && *expectedPID > 0 && *expectedPID != front) {
            const auto app = AccessibilityElement::application(*expectedPID);
            AXLive::setTimeout(app, 0.08);
            target = Helper::findWindow(app, *windowNumber);
        }
        if (!target) target = Helper::findWindow(frontApp, *windowNumber);
        if (target) targetId = *windowNumber;
    }
    // The point is used only if the window number led to no element. The id must then be resolved
    // as well, since the checks below compare ids.
    if (!target && point && std::isfinite(point->x) && std::isfinite(point->y)) {
        const auto element = pointedWindow(*point);
        if (!element) return false;
        const auto owner = AXLive::owner(*element);
        if (!owner || !isFamily(*owner, front)) return false;
        targetId = Helper::resolveWindowId(*element, 6, 0.08);
        if (!targetId) return false;
        target = element;
    }
    if (!target) return false;

    const auto t = AXLive::owner(*target);
    // With a known focused window, the target needs a known owner in the family and a different
    // id. Without one, a valid target id is enough, and an unknown owner falls back to the front
    // process below.
    if (focusedId && *focusedId != 0) {
        if (!t || !isFamily(*t, front) || !targetId || *targetId == 0 || targetId == focusedId) return false;
    } else if (!targetId || *targetId == 0) {
        return false;
    }
    const platform::ProcessID targetPid = t.value_or(front);
    const auto appT = targetPid == front ? frontApp : AccessibilityElement::application(targetPid);
    AXLive::setTimeout(appT, 0.1);
    AXLive::setTimeout(*target, 0.12);
    // The other process is activated before its window is raised and made main.
    if (targetPid != front) CooperativeAppActivation::activate(targetPid);

    // Raising and setting the main window are both attempted, because the success of either one is
    // enough for the result.
    const auto raise = AXLive::perform(*target, "AXRaise", 0.12);
    const auto main = AXLive::set(*target, "AXMain", platform::AccessibilityValue::boolean(true), 0.12);
    AXLive::set(appT, "AXFocusedWindow", platform::AccessibilityValue::element(*target), 0.1);
    const double start = platform::clock().uptime();
    // Waits for the application to report the new focus, so that the stroke does not arrive ahead
    // of it. This blocks the calling thread for about 35 ms, or longer if a read that began in
    // time runs on.
    while (platform::clock().uptime() - start < 0.035) {
        const auto [code, focused] = Helper::copyElementAttribute(appT, "AXFocusedWindow", 0.06);
        // Compares window ids, not elements. If the wait runs out the function carries on, and the
        // outcome does not change the return value.
        if (focused && Helper::resolveWindowId(*focused, 4, 0.05) == targetId) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FenroLog::info("Action", fmt::format("同家族多窗口悬停关闭标签页前已切换焦点窗口 pid={} front={} from={} to={} raise={} main={}",
                                         targetPid, front, focusedId.value_or(0), *targetId, platform::code(raise), platform::code(main)));
    return raise == platform::AccessibilityError::success || main == platform::AccessibilityError::success;
}

} // namespace morvane::TabCloseRouting
