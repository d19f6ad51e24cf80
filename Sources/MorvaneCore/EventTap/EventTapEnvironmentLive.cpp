/*
 * Builds the environment the running program hands to the tap manager. Three gathering functions
 * fill in the hooks, and most of these look up the platform services or a shared cache when
 * called, so they keep little state of their own. Questions about windows are answered from a
 * shared snapshot of limited age, while slower element reads belong on a serial queue and focus or
 * interface work on the main loop. The connect hook creates the tap, wraps the manager's handler
 * in its callback, ties the window observation to a session token and returns closures that drive
 * or tear down that tap.
 */
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/AppMenus/OpenMenuWatch.hpp"
#include "MorvaneCore/EventTap/BrowserWindowTitleCache.hpp"
#include "MorvaneCore/EventTap/EventTapEnvironment.hpp"
#include "MorvaneCore/EventTap/TapPressRules.hpp"
#include "MorvaneCore/Learning/ShortcutLearningTracker.hpp"
#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/ElementReading/UIElementReader.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Input/ClickHandBackThread.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Windows/FrontmostExclusion.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Input/InputFeedbackGuard.hpp"
#include "MorvaneCore/Input/ClickReplayLoopbackTracker.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"
#include "MorvaneCore/Input/InputTargetProbes.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/InputWindowTracking.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/Windows/LiveSingleWindowGeometry.hpp"
#include "MorvaneCore/Windows/TitleBarSafePointFinder.hpp"
#include "MorvaneCore/Windows/WindowDragWorker.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/WindowSwitching.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace morvane {

namespace {

namespace EventField = platform::EventField;
using platform::InputEvent;
using platform::InputEventType;
using platform::Point;
using platform::Rect;

// Seconds. Each read of the input-window snapshot in this file passes this one limit, so the
// readiness test, the press checks and the title lookups agree on what is too old. Such a read can
// give null, and its user must cope with that.
constexpr double inputSnapshotMaxAge = 0.5;

// The end-to-end rows make every ordinary click's read begin late on purpose
// (FENRO_TEST_PASSIVE_READ_DELAY_MS, at most 5,000 ms), as a loaded machine may: what the read
// takes must still be what the press met.
double passiveReadDelayForTests() {
    // Worked out on the first call and kept, so a change of the variable while the program runs
    // has no effect.
    static const double delay = [] {
        const char* text = std::getenv("FENRO_TEST_PASSIVE_READ_DELAY_MS");
        if (!text) return 0.0;
        // Text that is not a number reads as 0, and the clamp takes care of the rest: "250" gives
        // 0.25 seconds, "9000" gives 5 and "-20" gives 0.
        const long ms = std::strtol(text, nullptr, 10);
        return double(std::clamp(ms, 0L, 5000L)) / 1000;
    }();
    return delay;
}

// Created on first use and never deleted, so no destructor runs at exit while a read may still be
// under way. The queue is serial: a slow read holds up those behind it.
platform::SerialQueue& inspectionQueue() {
    static auto* queue = new platform::SerialQueue("com.morvane.fenro.input-inspection");
    return *queue;
}

// "/usr/bin/gimp" gives "gimp". A missing path, an empty one or one that ends in a slash gives
// none rather than an empty string, so a caller that falls back from name to name is not stopped
// by an empty one.
std::optional<std::string> lastPathComponent(const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::nullopt;
    auto name = std::filesystem::path(*path).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

// The input-window snapshot's windows of other processes under the point, front to back.
std::vector<CachedInputWindows::Surface> snapshotWindowsAt(Point point, std::int64_t ownPid) {
    // An empty result has two meanings the caller cannot tell apart: no usable snapshot, or no
    // foreign window at the point. Callers take both as "nothing known here".
    std::vector<CachedInputWindows::Surface> windows;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
    if (!snapshot) return windows;
    for (auto& surface : snapshot->surfaces(point)) {
        if (surface.window.pid != ownPid) windows.push_back(std::move(surface));
    }
    return windows;
}

// The window-server title of the window under the point while the front process is known; none
// when it is untitled (browsers often leave it empty).
std::optional<std::string> windowServerTitleAt(Point point) {
    // The front process goes into the lookup, so while none is known the answer is none even if
    // the snapshot holds a title for the point.
    const auto front = MainThreadUISnapshotCache::shared().snapshotFrontRecoveryProcess();
    if (!front) return std::nullopt;
    const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
    if (!snapshot) return std::nullopt;
    return snapshot->windowTitle(point, false, front->pid, front->launched);
}

// The browser window under the point whose title the accessibility read keeps: the window of a
// browser found in the window list, else the front application's focused window when it is one.
std::optional<BrowserWindowTitleCache::CacheKey> browserTitleKey(Point point, std::int64_t own) {
    auto& cache = MainThreadUISnapshotCache::shared();
    // The program's own windows are left out, so a browser lying under one of them is still found.
    const auto windows = snapshotWindowsAt(point, own);
    if (!windows.empty()) {
        const auto& window = windows.front().window;
        const auto process = cache.snapshotProcess(window.pid);
        if (process && WebCanvasBypassCatalog::isBrowserBundle(process->bundleIdentifier)) {
            // A window from the list is named by its own id: window 77 of browser process 4200
            // gives {4200, 77}.
            return BrowserWindowTitleCache::CacheKey{window.pid, window.id};
        }
        // A known window that is no browser's ends the search. Going on to the front application
        // would give the title of a window the pointer is not over.
        return std::nullopt;
    }
    const auto front = cache.snapshotFrontApp();
    // Reached only when no window is known at the point. Window id 0 stands for the focused window
    // of the front browser, as in {4200, 0}. A process id below 1 means that no front application
    // is known.
    if (front.pid >= 1 && WebCanvasBypassCatalog::isBrowserBundle(front.bundleId)) return BrowserWindowTitleCache::CacheKey{front.pid, 0};
    return std::nullopt;
}

// 0 when there is no workspace service. The filter in snapshotWindowsAt then matches no real
// process, so the program's own windows are no longer left out.
std::int64_t ownPid() {
    const auto services = platform::services();
    return services->workspace ? services->workspace->currentProcessID() : 0;
}

// Asks the workspace itself instead of a cache, so callers first check that they are on the main
// thread and otherwise read the main-thread snapshot. With no workspace or no front application
// all three names are empty.
EventTapProcessInfo frontProcessOnMain() {
    const auto services = platform::services();
    if (!services->workspace) return {};
    const auto front = services->workspace->frontmostApplication();
    if (!front) return {};
    return {front->bundleIdentifier, front->localizedName, lastPathComponent(front->executablePath)};
}

// Declared ahead because the connect hook below uses it. The definition stands in the second
// unnamed namespace, which within one source file is the same namespace as this one.
std::optional<EventTapConnection> liveConnect(EventTapHandler handler);

// The clock, the configuration, element inspection, the front process, the threads work is handed
// to and the tap's own connection.
void gatherClockConfigurationAndConnection(EventTapEnvironment& io) {
    // Uptime keeps delays and ages clear of changes to the system date. Shortcut learning and the
    // menu command cache further down are given wall time instead, so the two must not be mixed.
    io.now = [] { return platform::clock().uptime(); };
    // Three outcomes: an event with a hardware sender counts as hardware, one without it but with
    // a source process counts as not hardware, and one with neither leaves the field at its
    // default, as nothing is known. A process id of 4200 and no sender gives false.
    io.eventOrigin = [](const InputEvent& event) {
        InputEventOrigin origin;
        origin.tag = event.sourceUserData();
        origin.sourcePID = event.sourcePid();
        if (event.hardwareSenderID) {
            origin.hasHardwareIdentity = true;
        } else if (origin.sourcePID > 0) {
            origin.hasHardwareIdentity = false;
        }
        return origin;
    };
    // The cheap answers come first and the snapshot is asked for last. A test process and a fully
    // excluded front application count as ready without any snapshot.
    io.captureReady = [] {
        return RuntimeStorage::isTestProcess() || isFrontmostAppFullyExcluded() ||
               (InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge) != nullptr);
    };
    io.healthChanged = [] { platform::NotificationCenter::defaultCenter().post("FenroInputHealthChanged"); };
    io.config = [] { return ConfigManager::shared().configSnapshot(); };
    io.strokeRules = [](const std::shared_ptr<const AppConfig>& config, std::optional<std::string_view> bundle) {
        return ConfigManager::shared().activeStrokeRules(config, bundle);
    };
    // Both run on the inspection queue, never on the tap thread; the program's own windows are
    // never inspected.
    io.teach = [](Point point, const std::optional<WindowClickHint>& hint) -> std::optional<CapturedClickAction> {
        if (UIElementInspector::isLiveAccessRefused()) return std::nullopt;
        return UIElementInspector::inspect(point, std::string(ApplicationIdentity::bundleIdentifier), hint);
    };
    io.passive = [](Point point, const std::optional<WindowClickHint>& hint, const PassivePress& press) -> std::optional<PassiveClickAction> {
        if (UIElementInspector::isLiveAccessRefused()) return std::nullopt;
        // The sleep holds the serial inspection queue, so reads queued behind this one wait as
        // well. With the variable unset the delay is 0 and nothing sleeps.
        if (const double delay = passiveReadDelayForTests(); delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        return UIElementInspector::inspectPassiveClick(point, std::string(ApplicationIdentity::bundleIdentifier), hint, press);
    };
    // Passes the time of the press on instead of taking the present one, since the answer wanted
    // is the frame as it stood then. Without a window server there is none.
    io.decorationAtPress = [](Point point, double pressedAt) -> std::optional<platform::WindowServer::WindowDecoration> {
        const auto services = platform::services();
        if (!services || !services->windowServer) return std::nullopt;
        return services->windowServer->keptDecorationAt(point, pressedAt);
    };
    io.notePassivePress = [](double pressedAt) {
        // The same condition as in the passive read: where that read would give nothing, the menus
        // need no watching.
        if (!UIElementInspector::isLiveAccessRefused()) OpenMenuWatch::shared().notePress(pressedAt);
    };
    // The window the window manager calls active; asked on the inspection queue, never on the tap
    // thread, so a close by keystroke can tell whether its window still has the focus.
    io.focusedID = [](std::optional<Point>) -> std::optional<std::uint32_t> {
        // The point given is ignored, since which window is active does not depend on the pointer.
        const auto services = platform::services();
        if (!services || !services->windowSwitching) return std::nullopt;
        const auto active = services->windowSwitching->activeWindow();
        if (!active) return std::nullopt;
        return static_cast<std::uint32_t>(*active);
    };
    io.cancelFocusRecovery = [] { AutoWindowFocusManager::shared().cancelPendingRecovery(); };
    io.frontBundle = []() -> std::optional<std::string> {
        // On the main thread the workspace is asked directly. The names are tried from the most to
        // the least specific, so an application without a bundle identifier that runs from
        // /usr/bin/gimp answers "gimp". Other threads take the name kept in the snapshot cache.
        if (platform::MainLoop::isMainThread()) {
            auto front = frontProcessOnMain();
            if (front.bundleId) return front.bundleId;
            if (front.executableName) return front.executableName;
            return front.processName;
        }
        return MainThreadUISnapshotCache::shared().snapshotFrontName();
    };
    io.frontProcessInfo = [] {
        // The same split by thread as for the front bundle: only the main thread asks the
        // workspace, and the tap thread gets the cached names without waiting.
        if (platform::MainLoop::isMainThread()) return frontProcessOnMain();
        auto front = MainThreadUISnapshotCache::shared().snapshotFrontApp();
        return EventTapProcessInfo{std::move(front.bundleId), std::move(front.processName), std::move(front.executableName)};
    };
    io.ui = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
    io.background = [](std::function<void()> work) { inspectionQueue().async(std::move(work)); };
    io.later = [](double delay, std::function<void()> work) {
        return WindowFocusTimer::of(platform::MainLoop::shared().after(std::max(0.0, delay), std::move(work)));
    };
    io.timersCancelled = [] { platform::MainLoop::shared().timersCancelled(); };
    io.permitted = [] {
        const auto services = platform::services();
        // With no permission service the answer is false: a grant nobody can confirm counts as not
        // given.
        return services->permissions && services->permissions->isGranted(platform::PermissionKind::accessibility);
    };
    io.inputSourceLost = [] {
        const auto services = platform::services();
        // A missing input service counts as not lost. Only a service that reports the loss itself
        // gives true.
        return services->inputEvents && services->inputEvents->isSourceLost();
    };
    io.connect = [](EventTapHandler handler) {
        auto connection = liveConnect(std::move(handler));
        // Once the grab is in place, the menu watch gets ready for the first click it will read.
        const auto config = ConfigManager::shared().configSnapshot();
        // Either setting makes clicks be read, so either is enough. They are looked at once for
        // each connection: one turned on later prepares nothing here until the tap is connected
        // again.
        const bool readsClicks = config && (config->general.enablePassiveClickCoach || config->general.enableAutoFocusOnWindowClose);
        if (connection && readsClicks && !UIElementInspector::isLiveAccessRefused()) OpenMenuWatch::shared().prepare();
        return connection;
    };
    io.retarget = [](const InputDeliveryTarget& target) { return InputDeliveryNative::retarget(target); };
    io.watchdog = [](std::function<void()> tick) {
        // Nothing to look for where every disabling comes with its notice and no grant can be
        // taken away (X11): an idle program then wakes for nothing.
        const auto services = platform::services();
        // A missing service counts as a possible quiet loss, so the timer is left out only when
        // both services are there and both rule it out. If taps may be disabled quietly but grants
        // never change, the timer still runs.
        const bool quietLossPossible = !services->inputEvents || services->inputEvents->mayDisableTapsQuietly() ||
                                       !services->permissions || services->permissions->grantsMayChange();
        // The caller gets a default timer on which tick never runs, so nothing else may depend on
        // the watchdog's beat.
        if (!quietLossPossible) return WindowFocusTimer{};
        return WindowFocusTimer::of(platform::MainLoop::shared().every(3.0, std::move(tick)));
    };
}

// The windows under the pointer, menus open, focus after a close and the snap layout.
void gatherWindowsFocusAndSnapping(EventTapEnvironment& io) {
    io.windowFrame = [](std::uint32_t id) -> std::optional<Rect> {
        // Id 0 means no window, so it is turned away before the snapshot is asked.
        if (id == 0) return std::nullopt;
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
        if (!snapshot) return std::nullopt;
        return snapshot->windowFrame(id);
    };
    io.liveSingleWindowFrame = [](std::uint32_t id) { return LiveSingleWindowGeometry::liveWindowFrame(id); };
    // From the input-window snapshot, not a fresh window list: the tap thread does not wait on the
    // server. The program's own windows are never this fallback's target.
    io.liveTopStandardWindowAt = [](Point point) -> std::optional<EventTapWindowAt> {
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
        if (!snapshot) return std::nullopt;
        auto facts = LiveSingleWindowGeometry::liveTopWindowFacts();
        facts.skipsOwnWindows = true;
        const auto top = LiveSingleWindowGeometry::topStandardWindow(*snapshot, point, facts);
        if (!top) return std::nullopt;
        return EventTapWindowAt{top->id, top->pid, top->frame};
    };
    io.initialWindowAt = [](Point point) -> std::optional<EventTapWindowAt> {
        const auto window = liveInitialWindowAt(point);
        if (!window) return std::nullopt;
        return EventTapWindowAt{window->id, 0, window->frame};
    };
    io.hoveredProcessAt = [](Point point) -> std::optional<EventTapProcessInfo> {
        auto process = InputDeliveryNative::hoveredProcess(point);
        if (!process) return std::nullopt;
        return EventTapProcessInfo{std::move(process->bundleId), std::move(process->processName), std::move(process->executableName)};
    };
    io.hoveredWindowTitleAt = [](Point point) -> std::optional<std::string> {
        // The title the window server knows wins, and the kept browser title only fills the gap.
        // Refreshing that one is asked for by warmHoveredWindowTitle, so a title may be missing
        // until a pointer move has warmed it.
        if (auto title = windowServerTitleAt(point)) return title;
        if (const auto key = browserTitleKey(point, ownPid())) return BrowserWindowTitleCache::shared().title(*key);
        return std::nullopt;
    };
    // Called for pointer moves: the window list is read at most every 50 ms (the title cache
    // throttles its own reads per window further).
    io.warmHoveredWindowTitle = [lastWarm = std::make_shared<std::atomic<double>>(-1e9)](Point point) {
        // The time of the last pass sits behind a shared pointer, so copies of this hook throttle
        // together. It starts far in the past, which lets the first call through.
        const double now = platform::clock().uptime();
        const double last = lastWarm->load(std::memory_order_relaxed);
        // With the last pass at 10.00, a move at 10.03 returns here and one at 10.06 goes on. A
        // time earlier than the last also goes on, so a clock that stepped back cannot block
        // warming for long.
        if (now >= last && now - last < 0.05) return;
        // Noted before the lookups, so a pass that finds nothing to refresh uses up the interval
        // too and the next moves stay cheap.
        lastWarm->store(now, std::memory_order_relaxed);
        // A title from the window server is what hoveredWindowTitleAt would answer first, so the
        // slower browser read is not needed.
        if (windowServerTitleAt(point)) return;
        if (const auto key = browserTitleKey(point, ownPid())) BrowserWindowTitleCache::shared().refresh(*key);
    };
    io.isButtonPressed = [](std::uint32_t button) {
        const auto services = platform::services();
        return services->inputEvents && services->inputEvents->buttonState(button);
    };
    io.switcherHUDWindow = [](Point point) { return MainThreadUISnapshotCache::shared().containsSwitcherHUDWindow(point); };
    // A capture tool's selection covers the screen: a stroke or a drag over it is the tool's. The
    // windows that bypass the window manager come from the list the window server keeps as they
    // map and go; the managed ones from the snapshot read off the tap thread.
    io.screenshotOverlayAt = [](Point point) {
        // Tests answer no at once, so what happens to be on the real screen cannot change their
        // result.
        if (RuntimeStorage::isTestProcess()) return false;
        const auto services = platform::services();
        const auto unmanaged = services->windowServer ? services->windowServer->unmanagedWindowList() : nullptr;
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
        // Stands in when there is no list of unmanaged windows, because the check takes a
        // reference. The snapshot, in contrast, goes in as a pointer that may be null.
        static const std::vector<platform::WindowRow> none;
        return CachedInputWindows::screenshotToolAt(snapshot.get(), unmanaged ? *unmanaged : none, point, ownPid(),
                                                    [](platform::ProcessID pid) -> std::optional<std::string> {
                                                        // Turns a window's process id into a bundle
                                                        // identifier for the check. A process that is not
                                                        // known gives none.
                                                        const auto process = processSnapshot(pid);
                                                        return process ? process->bundleIdentifier : std::nullopt;
                                                    });
    };
    // A press asks both: answered from the layers and bounds the snapshot read off the tap thread,
    // and from the windows that bypass the window manager (a toolkit's menus), kept as they map.
    io.popUpMenuActive = [] {
        const auto services = platform::services();
        if (!services->windowServer) return false;
        // The shared pointer stays in this local until the check is done, because only the raw
        // pointer is passed on.
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
        const auto unmanaged = services->windowServer->unmanagedWindowList();
        static const std::vector<platform::WindowRow> none;
        return CachedInputWindows::popUpMenuOpen(snapshot.get(), unmanaged ? *unmanaged : none,
                                                 services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu));
    };
    io.popUpMenuAt = [](Point point) {
        const auto services = platform::services();
        if (!services->windowServer) return false;
        // Uses the same two sources and the same menu level as popUpMenuActive, so that the two
        // answers are drawn from the same kind of facts. This one is narrowed to the point.
        const auto snapshot = InputWindowCache::shared().cachedSnapshot(true, inputSnapshotMaxAge);
        const auto unmanaged = services->windowServer->unmanagedWindowList();
        static const std::vector<platform::WindowRow> none;
        return CachedInputWindows::popUpMenuAt(snapshot.get(), unmanaged ? *unmanaged : none,
                                               services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu), point, 4);
    };
    io.ownPopUpAt = [](Point point) {
        if (MainThreadUISnapshotCache::shared().containsOwnUnlistedWindow(point)) return true;
        const auto services = platform::services();
        const auto unmanaged = services->windowServer ? services->windowServer->unmanagedWindowList() : nullptr;
        // A list can only have come from an existing window server, so testing the list first also
        // covers the use of the server for the menu level.
        return unmanaged && CachedInputWindows::ownUnmanagedMenuAt(*unmanaged, static_cast<platform::ProcessID>(ownPid()),
                                                                   services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu), point);
    };
    // After a click on a close or minimise control: focus moves on to a sensible window, or the
    // recovery checks whether focus was left floating.
    io.focusNext = [](std::optional<std::uint32_t> window, std::optional<std::int32_t> pid) {
        AutoWindowFocusManager::shared().scheduleFocusNext(window, pid);
    };
    io.checkFocus = [] { AutoWindowFocusManager::shared().scheduleCheckFloatingFocus(AutoWindowFocusManager::standardDelays()); };
    io.snapLayout = [] {
        WindowSnapLayout layout;
        // Both lists grow in step: index i in the one and in the other is the same display. Code
        // that skips or reorders displays must do so in both.
        for (const auto& display : MainThreadUISnapshotCache::shared().displaySnapshots()) {
            layout.frames.push_back(display.quartzFrame);
            layout.visibleFrames.push_back(display.quartzVisibleFrame);
        }
        return layout;
    };
    // The screen whose window-server frame holds the pointer: the snap preview is drawn on it.
    io.snapPreviewScreen = [](Point point) -> std::optional<platform::Screen> {
        const auto services = platform::services();
        if (!services->displays) return std::nullopt;
        const double top = ScreenCoordinateSpace::mainDisplayTopInAppKit();
        for (const auto& screen : services->displays->screens()) {
            // The frame is converted first because the point is in window-server coordinates.
            // Growing it by one lets a pointer on the very edge still find a screen. Grown
            // neighbours overlap a little, and there the first screen in the list is taken.
            if (ScreenCoordinateSpace::quartzRect(screen.frame, top).grown(1).contains(point)) return screen;
        }
        return std::nullopt;
    };
    io.lazyDragCapture = true;
    // Tests commit a snap with no delay, and the running program keeps the default of the struct.
    io.snapCommitDelay = RuntimeStorage::isTestProcess() ? 0 : 0.045;
    // Reported as a press that no window can handle, without dropping the cached lists at once. It
    // is the same call notePointerActivity makes, with the three answers fixed.
    io.refreshWindowSnapshot = [](Point point) { noteInputPointer(true, true, false, point); };
}

// Secure input, the front process id, shortcut learning, the grab-point probes, window dragging and
// the events the tap posts itself.
void gatherInputLearningAndSyntheticEvents(EventTapEnvironment& io) {
    io.isSecureInputEnabled = [] {
        const auto services = platform::services();
        return services->inputEvents && services->inputEvents->isSecureInputEnabled();
    };
    // 0 means that no front process is known. As with the front names, only the main thread asks
    // the workspace.
    io.frontPID = []() -> std::int32_t {
        if (platform::MainLoop::isMainThread()) {
            const auto services = platform::services();
            if (!services->workspace) return 0;
            const auto front = services->workspace->frontmostApplication();
            return front ? front->pid : 0;
        }
        return MainThreadUISnapshotCache::shared().snapshotFrontPID();
    };
    // Only what the menu cache already holds: the tap never waits for a menu bar.
    io.frontMenuCommands = [](std::int32_t pid, const std::optional<std::string>& bundle) {
        return AppMenuShortcutHelper::shared().cachedMenuCommands(pid, bundle, platform::clock().wall());
    };
    // Learning reads only caches and hands the press to its store's queue: it never waits here.
    io.observeShortcut = [](const ObservedShortcutEvent& event, const GeneralSettings& general) {
        (void)ShortcutLearningTracker::shared().observe(event, general, platform::clock().wall());
    };
    io.visibleDisplayFrames = [] {
        std::vector<Rect> frames;
        for (const auto& display : MainThreadUISnapshotCache::shared().displaySnapshots()) frames.push_back(display.quartzVisibleFrame);
        return frames;
    };
    // A grab point is occluded when the topmost cached window holding it is not the target.
    const auto occlusion = [](std::uint32_t target) {
        // The target id is captured by value, since the returned test runs after this call has
        // ended. For target 77, a front window 91 means occluded, while 77 itself or no known
        // window means free. The program's own windows are left out of the list and so never
        // occlude.
        return [target](Point p) {
            const auto windows = snapshotWindowsAt(p, ownPid());
            return !windows.empty() && windows.front().window.id != target;
        };
    };
    io.probeTitleBarSafePoint = [occlusion](const EventTapWindowProbe& probe) {
        return TitleBarSafePointFinder::probeLive(probe.start, probe.windowID, probe.pid, probe.windowFrame, probe.displayFrames,
                                                  occlusion(probe.windowID));
    };
    io.probeResizeBorderPoint = [occlusion](WindowResizeAnchor anchor, const EventTapWindowProbe& probe) {
        return WindowResizeBorderPointFinder::probeLive(anchor, probe.start, probe.windowID, probe.pid, probe.windowFrame,
                                                        probe.displayFrames, occlusion(probe.windowID));
    };
    io.submitAnywhereWindowFrame = [](const WindowDragWorker::FrameRequest& request) { WindowDragWorker::shared().submit(request); };
    io.finishAnywhereWindowSession = [](const UUID& session) { WindowDragWorker::shared().endSession(session); };
    auto postMouse = [](InputEventType type, std::uint32_t button, Point point, platform::EventFlags flags, bool numbered) {
        // Shared by the posted release and the posted move. A coordinate that is not finite drops
        // the event, as it names no place on the screen.
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
        const auto services = platform::services();
        if (!services->inputEvents) return;
        InputEvent event = InputEvent::mouse(type, point, button);
        event.flags = flags;
        event.timestamp = platform::clock().rawUptimeNanoseconds();
        // The tag marks the event as the program's own. It comes back through the session tap,
        // where eventOrigin reads the tag and the source process.
        event.setIntegerField(EventField::eventSourceUserData, InputFeedbackGuard::syntheticEventTag);
        // A release carries click state 1, as the end of a single click. A move is no click and
        // gets none.
        if (numbered) event.setIntegerField(EventField::mouseEventClickState, 1);
        services->inputEvents->post(platform::EventTapLocation::session, std::move(event));
    };
    io.postSyntheticMouseUp = [postMouse](std::uint32_t button, Point point) {
        // Button 0 is the left one and 1 the right one, and any higher number shares the third
        // type. The number itself still goes into the event, so button 3 stays button 3.
        const auto type = button == 0   ? InputEventType::leftMouseUp
                          : button == 1 ? InputEventType::rightMouseUp
                                        : InputEventType::otherMouseUp;
        postMouse(type, button, point, 0, true);
    };
    io.postSyntheticMouseMoved = [postMouse](Point point) { postMouse(InputEventType::mouseMoved, 0, point, 0, false); };
    // A click with modifiers, at whole coordinates and with click state 1, replayed by input
    // delivery on the main loop.
    auto modifiedClick = [](std::uint32_t button, Point point, platform::EventFlags flags) {
        // Checked before rounding, because rounding keeps an infinite or undefined value. A point
        // at 10.6, 20.4 becomes 11, 20.
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
        const Point whole{std::round(point.x), std::round(point.y)};
        platform::MainLoop::shared().post(
            [button, whole, flags] { (void)InputDeliveryNative::replayModifiedClick(button, whole, flags, 1); });
    };
    io.postSyntheticCommandClick = [modifiedClick](Point point, platform::EventFlags flags) {
        // Command is added to the flags given and does not replace them, so a click with shift
        // becomes one with shift and command.
        modifiedClick(0, point, flags | platform::EventFlag::command);
    };
    io.postSyntheticModifiedClick = modifiedClick;
    io.ownProcessID = [] { return ownPid(); };
    io.isOwnPostedEvent = [](const InputEvent& event) {
        const auto services = platform::services();
        // Without an input service nothing can have been posted, so the answer is no.
        return services->inputEvents && services->inputEvents->isRecentlyPosted(event);
    };
    io.notePointerActivity = [](bool pointerDown, bool noHandlingWindow, bool invalidateNow, Point point) {
        noteInputPointer(pointerDown, noHandlingWindow, invalidateNow, point);
    };
    io.notePointerRelease = [] { noteInputPointerRelease(); };
    io.noteOwnClickLoopback = [](std::int64_t eventNumber, bool isUp) { ClickReplayLoopbackTracker::shared().note(eventNumber, isUp); };
    io.declareGrabs = [](const platform::DeclaredGrabs& grabs) {
        const auto services = platform::services();
        if (services->inputEvents) services->inputEvents->declareGrabs(grabs);
    };
    io.awaitDeclaredGrabs = [](double seconds) {
        const auto services = platform::services();
        if (services->inputEvents) services->inputEvents->awaitDeclaredGrabs(seconds);
    };
    io.holdPassedKeys = [](bool hold) {
        const auto services = platform::services();
        if (services->inputEvents) services->inputEvents->holdPassedKeys(hold);
    };
    io.holdDeadline = [](double seconds, std::function<void()> work) {
        // Runs on the click hand-back thread, so a busy main loop cannot put off the end of the
        // hold. A negative time counts as 0.
        return WindowFocusTimer::of(ClickHandBackThread::shared().after(std::max(0.0, seconds), std::move(work)));
    };
    io.letGoOfHeldButton = [](std::uint32_t button) {
        const auto services = platform::services();
        if (services->inputEvents) services->inputEvents->letGoOfHeldButton(button);
    };
    io.contestedKeyGrabs = []() -> std::vector<platform::DeclaredKeyGrab> {
        const auto services = platform::services();
        // Without an input service the list is empty, which reads the same as no binding being
        // contested.
        return services->inputEvents ? services->inputEvents->contestedKeyGrabs() : std::vector<platform::DeclaredKeyGrab>{};
    };
    io.watchContestedKeyGrabs = [](std::function<void()> changed) {
        const auto services = platform::services();
        // Without an input service the callback is dropped and never runs.
        if (services->inputEvents) services->inputEvents->setContestedKeyGrabsHandler(std::move(changed));
    };
}

} // namespace

// The three steps fill separate fields and read none of each other's, so their order does not
// matter. Two optional hooks stay empty on purpose, isHardwareButtonPressed and ownWindow, and the
// manager then uses its fallbacks for them.
EventTapEnvironment EventTapEnvironment::live() {
    EventTapEnvironment io;
    gatherClockConfigurationAndConnection(io);
    gatherWindowsFocusAndSnapping(io);
    gatherInputLearningAndSyntheticEvents(io);
    return io;
}

namespace {

bool changesWindowsOnScreen(const InputEvent& event) {
    return TapPressRules::keystrokeChangesWindows(event.integerField(EventField::keyboardEventKeycode), event.flags);
}

// Answers none when there is no input service or it creates no tap. Up to that point no token is
// drawn and no observation begun, so a failed attempt leaves nothing to undo and can be repeated.
std::optional<EventTapConnection> liveConnect(EventTapHandler handler) {
    const auto services = platform::services();
    if (!services->inputEvents) return std::nullopt;
    // One bit for each type the handler is to see, joined into one mask. A type not listed is not
    // asked for: key presses and modifier changes are, key releases are not. A handler that needs
    // another type needs it added here.
    std::uint64_t mask = 0;
    for (auto type : {InputEventType::leftMouseDown, InputEventType::leftMouseDragged, InputEventType::leftMouseUp,
                      InputEventType::rightMouseDown, InputEventType::rightMouseDragged, InputEventType::rightMouseUp,
                      InputEventType::otherMouseDown, InputEventType::otherMouseDragged, InputEventType::otherMouseUp,
                      InputEventType::scrollWheel, InputEventType::mouseMoved, InputEventType::keyDown,
                      InputEventType::flagsChanged}) {
        mask |= platform::eventMaskBit(type);
    }
    // Held by a shared pointer, so copies of the callback run one and the same handler with one
    // state. The invalidate closure holds it too.
    auto box = std::make_shared<EventTapHandler>(std::move(handler));
    platform::EventTapSpec spec;
    spec.location = platform::EventTapLocation::session;
    spec.placement = platform::EventTapPlacement::headInsert;
    spec.eventsOfInterest = mask;
    spec.callback = [box](const InputEvent& event) -> std::optional<InputEvent> {
        // Done before the handler decides, so the caches are dropped even when the handler then
        // swallows the key.
        if (event.type == InputEventType::keyDown && changesWindowsOnScreen(event)) {
            // These keystrokes usually change the windows on screen.
            BrowserWindowTitleCache::shared().invalidateAll();
            // Not a real press: the call is made for its third answer, which says that cached
            // window lists must not be held any longer.
            noteInputPointer(true, false, true, event.location);
        }
        // The event arrives read-only, so the handler works on a copy. A pass returns that copy
        // with whatever was rewritten in it, and a swallow returns no event at all.
        InputEvent decided = event;
        if ((*box)(event.type, decided) == TapDecision::swallow) return std::nullopt;
        return decided;
    };
    // The connection's closures hold the service weakly, so a connection kept for long does not
    // keep the service alive. Once it is gone, the tap reads as disabled, and enabling or removing
    // it does nothing.
    const std::weak_ptr<platform::InputEvents> weakEvents = services->inputEvents;
    const auto id = services->inputEvents->createTap(std::move(spec));
    if (!id) return std::nullopt;

    // Drawn only once the tap exists, so a refused tap uses up no number.
    const std::uint64_t token = nextEventTapSessionToken();
    auto& cache = MainThreadUISnapshotCache::shared();
    // Claimed at once on the calling thread, while the observation itself may begin later on the
    // main loop.
    cache.claimSessionToken(token);
    auto startObserving = [token] {
        MainThreadUISnapshotCache::shared().startObserving(token);
        startInputWindowTracking(token, false);
    };
    // Observation starts on the main thread. A caller already there has it running when this
    // returns, and a caller elsewhere does not wait for it. The closure therefore holds the token
    // by value.
    if (platform::MainLoop::isMainThread()) {
        startObserving();
    } else {
        platform::MainLoop::shared().post(startObserving);
    }

    EventTapConnection connection;
    connection.sessionToken = token;
    connection.enabled = [weakEvents, id = *id] {
        auto events = weakEvents.lock();
        return events && events->isTapEnabled(id);
    };
    connection.enable = [weakEvents, id = *id](bool enabled) {
        if (auto events = weakEvents.lock()) events->setTapEnabled(id, enabled);
    };
    connection.invalidate = [weakEvents, id = *id, token, box] {
        // On the tap thread, between two events: an event on its way meets the tap either fully
        // installed or gone, never a tap half torn down.
        auto remove = [weakEvents, id] {
            // The service may have gone in the meantime, and its tap with it, so there may be
            // nothing left to remove. Otherwise the tap is disabled first and then removed.
            if (auto events = weakEvents.lock()) {
                events->setTapEnabled(id, false);
                events->removeTap(id);
            }
        };
        // A caller already on the tap thread is itself between two steps of that thread and
        // removes the tap directly. Any other caller hands the removal over to it.
        if (EventTapRunLoopThread::isTapThread()) {
            remove();
        } else {
            EventTapRunLoopThread::shared().perform(remove);
        }
        // The token goes along so that the stop names this tap's observation and not that of a tap
        // connected since. Like the start, it runs on the main thread, at once or posted.
        auto stopObserving = [token] {
            (void)MainThreadUISnapshotCache::shared().stopObserving(token);
            (void)stopInputWindowTracking(token);
        };
        if (platform::MainLoop::isMainThread()) {
            stopObserving();
        } else {
            platform::MainLoop::shared().post(stopObserving);
        }
    };
    return connection;
}

} // namespace

} // namespace morvane
