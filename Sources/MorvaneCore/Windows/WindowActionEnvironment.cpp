/*
 * Binds the window manager's table of system calls to the real machine: lookups, frame writes,
 * closing, key events, timers and thread hops. The callbacks fetch platform services when they are
 * called, not when the table is built. Screen frames are flipped from AppKit's upward y axis into
 * window-server coordinates before they leave here, and display lists leave sorted. Callbacks that
 * change a window pass on a control object through which an action can turn out to be no longer
 * valid. The serial native queue and the front-process scope are created on first use and then
 * shared by later calls.
 */
#include "MorvaneCore/Windows/WindowActionEnvironment.hpp"

#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/OwnWindowOperations.hpp"
#include "MorvaneCore/Windows/PointedWindowNode.hpp"
#include "MorvaneCore/Windows/PointerWindowIdentity.hpp"
#include "MorvaneCore/Windows/WindowFrameAdjustment.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {

using platform::AccessibilityElement;
using platform::ProcessID;
using platform::Rect;

// Differences of up to 1 pt count as equal, so displays at minX 0 and 0.5 are ordered by minY and
// then by id. Invalid frames are compared by id alone, since their coordinates give no usable
// position.
bool WindowDisplay::precedes(const WindowDisplay& a, const WindowDisplay& b) {
    const bool va = isValidWindowFrame(a.visibleFrame), vb = isValidWindowFrame(b.visibleFrame);
    if (va != vb) return va;
    if (!va) return a.id < b.id;
    if (std::abs(a.visibleFrame.minX() - b.visibleFrame.minX()) > 1) return a.visibleFrame.minX() < b.visibleFrame.minX();
    if (std::abs(a.visibleFrame.minY() - b.visibleFrame.minY()) > 1) return a.visibleFrame.minY() < b.visibleFrame.minY();
    return a.id < b.id;
}

// The sort is stable, so entries that tie completely, such as two displays with id 0 on the same
// frame, keep their incoming order.
void WindowDisplay::sort(std::vector<WindowDisplay>& displays) { std::ranges::stable_sort(displays, precedes); }

namespace {

ActionExecutionResult testHostRefusal() { return ActionExecutionResult::failed(std::string(testProcessWindowRefusal)); }

// AppKit measures y upward from the bottom of the primary screen, so the new top is the primary
// height minus maxY. With a height of 900 and a usable area from 0 to 875, the result starts at y
// 25. A screen without a display ID gets id 0.
WindowDisplay windowDisplay(const platform::Screen& screen, double primaryHeight) {
    const auto usable = ScreenCoordinateSpace::effectiveVisibleFrame(screen);
    return {screen.displayID.value_or(0), {{usable.minX(), primaryHeight - usable.maxY()}, usable.size}};
}

// The flip needs the primary screen's height whichever screen is being converted; AppKit lists
// that screen first.
double primaryHeight(const std::vector<platform::Screen>& screens) {
    if (screens.empty()) return ScreenCoordinateSpace::mainDisplayTopInAppKit();
    return screens.front().frame.size.height;
}

// Allocated once and never deleted, so static destruction at exit cannot tear the queue down while
// work is still running on it.
platform::SerialQueue& nativeQueue() {
    static auto* queue = new platform::SerialQueue("fenro.window.native");
    return *queue;
}

// The scope is built on the first call and reused afterwards. Both front-process callbacks end
// here, one of them without an expected process.
std::optional<ProcessID> liveFront(std::optional<ProcessID> expected) {
    static const auto scope = WindowMutationScopeEnvironment::live();
    return scope.frontmostPID(expected, 0.15);
}

} // namespace

ActionExecutionResult WindowActionEnvironment::toggleFullScreen(const AccessibilityElement& window, const WindowMutationControlPtr& control) {
    // A state that cannot be read is no state to flip: the window is not answering.
    return toggleFullScreenState(control, window);
}

// The callbacks capture nothing from this function, so the returned table can be copied and can
// outlive the call. The two timeouts keep their default values from the struct.
WindowActionEnvironment WindowActionEnvironment::live() {
    WindowActionEnvironment io;
    io.ownTarget = [](std::optional<platform::Point> point) -> std::optional<OwnWindowTarget> {
        if (const auto window = OwnWindowOperations::liveTarget(point)) return OwnWindowTarget{*window};
        return std::nullopt;
    };
    io.executeOwn = [](const OwnWindowTarget& target, WindowActionType action, double padding, WindowMutationControl& control) {
        // The screens in display order; the window's is the one that holds most of it.
        const auto screensFor = [](const Rect& frame) {
            OwnWindowScreens out;
            const auto services = platform::services();
            if (!services->displays) return out;
            const auto screens = services->displays->screens();
            std::vector<WindowDisplay> displays;
            for (const auto& screen : screens) displays.push_back(windowDisplay(screen, primaryHeight(screens)));
            WindowDisplay::sort(displays);
            // The sort has to come first: windowScreen is an index into visibleFrames, which is
            // filled in sorted order. When no screen is found for the frame, the index keeps its
            // default.
            const auto own = AccessibilityWindowHelper::screenForWindowFrame(frame);
            for (std::size_t i = 0; i < displays.size(); ++i) {
                out.visibleFrames.push_back(displays[i].visibleFrame);
                // Both sides turn a missing display ID into 0, so a screen without one still
                // matches its own entry. If several entries share the id, the last one wins.
                if (own && displays[i].id == own->displayID.value_or(0)) out.windowScreen = i;
            }
            return out;
        };
        return OwnWindowOperations::executeLive(target.windowNumber, action, padding, control, screensFor);
    };
    // A missing permission service reads as not granted.
    io.permitted = [] {
        const auto services = platform::services();
        return services->permissions && services->permissions->isGranted(platform::PermissionKind::accessibility);
    };
    io.resolve = [](std::optional<platform::Point> point, bool closeAll, const std::set<platform::WindowID>& ignored,
                    const WindowMutationControlPtr& control) {
        auto result = resolvePointedWindowNode(point, closeAll, WindowLookupEnvironment::live(ignored), control);
        // Checked after the lookup, because the action may have become invalid while it ran. A
        // window found too late is dropped and the control's own refusal is reported instead.
        if (!control->isStillValid()) return PointedWindowResult::failed(control->refusalOutcome());
        return result;
    };
    io.frame = [](const AccessibilityElement& window) { return AccessibilityWindowHelper::getWindowFrame(window); };
    io.display = [](const Rect& frame) -> std::optional<WindowDisplay> {
        const auto services = platform::services();
        if (!services->displays) return std::nullopt;
        // The whole list is read although one screen is converted, because the flip depends on the
        // first screen's height.
        const auto screens = services->displays->screens();
        const auto screen = AccessibilityWindowHelper::screenForWindowFrame(frame);
        if (!screen) return std::nullopt;
        return windowDisplay(*screen, primaryHeight(screens));
    };
    io.displays = [] {
        std::vector<WindowDisplay> out;
        const auto services = platform::services();
        if (!services->displays) return out;
        const auto screens = services->displays->screens();
        for (const auto& screen : screens) out.push_back(windowDisplay(screen, primaryHeight(screens)));
        WindowDisplay::sort(out);
        return out;
    };
    io.setFrame = [](const AccessibilityElement& window, const Rect& target, const WindowMutationControlPtr& control,
                     bool moveWithoutResizing) {
        // The refusal comes before the live environment is built, so a test run does not reach a
        // real window. Past this point the control is dereferenced and must not be null.
        if (RuntimeStorage::isTestProcess()) return testHostRefusal();
        return WindowFrameAdjustment::apply(WindowFrameEnvironment::live(window, control), *control, target,
                                            {.moveWithoutResizing = moveWithoutResizing});
    };
    io.close = [](const AccessibilityElement& window, const WindowMutationControlPtr& control) {
        if (RuntimeStorage::isTestProcess()) return testHostRefusal();
        return AccessibilityWindowHelper::performClose(window, AXWindowMutationEnvironment::live(), control);
    };
    io.closeAll = [](const AccessibilityElement& window, const WindowMutationControlPtr& control) {
        if (RuntimeStorage::isTestProcess()) return WindowCloseAllOutcome::finished(testHostRefusal(), 0);
        // Goes from the one window to its whole application: the owner's pid yields the
        // application element that performCloseAll works on. If the owner cannot be read, the call
        // fails before anything is closed.
        const auto owner = AXLive::owner(window);
        if (!owner) return WindowCloseAllOutcome::finished(ActionExecutionResult::failed(windowOutcomeText("action.element.changed")), 0);
        return AccessibilityWindowHelper::performCloseAll(AccessibilityElement::application(*owner),
                                                          AXWindowMutationEnvironment::live(), control);
    };
    io.minimize = [](const AccessibilityElement& window, const WindowMutationControlPtr& control) {
        if (RuntimeStorage::isTestProcess()) return testHostRefusal();
        return AccessibilityWindowHelper::performMinimize(window, AXWindowMutationEnvironment::live(), control);
    };
    // The test-process refusal sits here and not in toggleFullScreen, so that function can still
    // be run directly in a test process.
    io.fullScreen = [](const AccessibilityElement& window, const WindowMutationControlPtr& control) {
        if (RuntimeStorage::isTestProcess()) return testHostRefusal();
        return toggleFullScreen(window, control);
    };
    io.windowID = [](const AccessibilityElement& window) { return AccessibilityWindowHelper::resolveWindowId(window, 32, 0.12); };
    io.pid = [](const AccessibilityElement& window) { return AXLive::owner(window); };
    io.key = [](std::uint16_t code, const std::vector<KeyModifier>& modifiers, std::optional<ProcessID> pid,
                const ActionPermitPtr& permit, const WindowMutationControlPtr& control) {
        // The hooks stay empty without a control, so a null control is accepted here. Otherwise
        // each hook holds its own copy of the pointer, and the control is asked at the moment the
        // hook runs, not when the key is requested.
        KeySimulation::Hook claim, stillValid;
        if (control) {
            claim = [control] { return control->claim(); };
            stillValid = [control] { return control->isStillValid(); };
        }
        return KeySimulation::postKey(code, modifiers, pid, pid.has_value(), permit, claim, stillValid, true);
    };
    io.focusNext = [](std::optional<platform::WindowID> window, std::optional<ProcessID> pid) {
        AutoWindowFocusManager::shared().scheduleFocusNext(window, pid);
    };
    // The process argument is ignored: the snapshot is parsed from the on-screen rows without
    // filtering them by process here.
    io.focusSnapshot = [](ProcessID) { return WindowFocusSnapshot::parse(PointerWindowIdentity::onScreenRows()); };
    io.focusLater = [](double delay, std::function<void()> work) { return WindowFocusNative::scheduleTimer(delay, std::move(work)); };
    io.isWindowMinimized = [](const AccessibilityElement& window) { return AccessibilityWindowHelper::readMinimized(window); };
    io.isWindowStillOpen = [](const AccessibilityElement& window) -> std::optional<bool> {
        if (RuntimeStorage::isTestProcess()) return std::nullopt;
        return AccessibilityWindowHelper::hasNoAttachedSheets(window);
    };
    io.setFullScreen = [](const AccessibilityElement& window, bool on, const WindowMutationControlPtr& control) {
        return AccessibilityWindowHelper::performSetFullScreen(window, on, control);
    };
    io.pressZoom = [](const AccessibilityElement& window, const WindowMutationControlPtr& control) {
        if (RuntimeStorage::isTestProcess()) return testHostRefusal();
        return WindowManager::pressZoom(window, AXZoomMutationEnvironment::live(), *control);
    };
    io.twinSurface = [](platform::WindowID id, ProcessID pid, const Rect& frame) {
        if (RuntimeStorage::isTestProcess()) return false;
        const auto rows = PointerWindowIdentity::onScreenRows();
        if (!rows) return false;
        for (const auto& row : *rows) {
            const auto window = WindowServerWindow::fromRow(row, {}, 0);
            // Rows that do not parse are skipped. The first row with the right number settles the
            // answer, so a window of another process or on another frame gives false at once.
            if (!window || window->id != id) continue;
            return window->pid == pid && framesNearlyEqual(window->frame, frame);
        }
        return false;
    };
    io.frontmostPID = [] { return liveFront(std::nullopt); };
    io.reconcileFrontmostPID = [](std::optional<ProcessID> expected) { return liveFront(expected); };
    io.sizeToleranceForPID = [](ProcessID pid) {
        // An invalid pid and a test process get a fixed 6 pt without a bundle identifier lookup;
        // otherwise the application's identifier selects the tolerance.
        if (pid < 1 || RuntimeStorage::isTestProcess()) return 6.0;
        return WindowFrameEnvironment::sizeToleranceFor(AccessibilityWindowHelper::bundleIdentifierForPID(pid));
    };
    io.scope = [](const AccessibilityElement& window, ProcessID pid, bool closeAll, bool pointGiven) {
        return WindowMutationScope::make(window, pid, closeAll, pointGiven);
    };
    io.native = [](Work work) { nativeQueue().async(std::move(work)); };
    // Frame writes go to the pool because they sleep between stages; on the serial native queue
    // they would hold up the window work queued behind them.
    io.adjust = [](Work work) { platform::GlobalPool::userInitiated().async(std::move(work)); };
    // A monotonic clock keeps deadlines correct when the wall clock is changed.
    io.now = [] { return monotonicNowSeconds(); };
    io.deliver = [](Work work) {
        // On the main thread the work has finished when deliver returns; from another thread it is
        // only posted and may run later. Callers must not rely on either order, nor hold a lock
        // that the work needs.
        if (platform::MainLoop::isMainThread()) {
            work();
        } else {
            platform::MainLoop::shared().post(std::move(work));
        }
    };
    io.cancelFocusRecovery = [] { AutoWindowFocusManager::shared().cancelPendingRecovery(); };
    // Reads the ids from the snapshot cache, so the main-thread interface is not queried directly
    // here, and copies them into the set type that resolve expects.
    io.ignoredOwnWindows = [] {
        const auto ids = MainThreadUISnapshotCache::shared().snapshotDisplaysAndIgnored().ignored;
        return std::set<platform::WindowID>(ids.begin(), ids.end());
    };
    io.isWindowFullScreen = [](const AccessibilityElement& window) {
        if (RuntimeStorage::isTestProcess()) return false;
        return AccessibilityWindowHelper::isWindowInNativeFullScreen(window);
    };
    return io;
}

} // namespace morvane
