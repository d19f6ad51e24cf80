/*
 * Keeps a picture of the displays, own windows, front application and processes that the main
 * thread refreshes and other threads read under a lock or through atomics. Window, workspace and
 * screen notifications trigger refreshes, which query the services without the lock and then swap
 * the results in together. A reader that misses a pid queues one rebuild of the process table.
 * Pointer notes queue a short-lived sample of which window would take a press, and a revision
 * number discards it once the windows change. The resolve methods try the cache first and then ask
 * the main thread, except on the tap thread.
 */
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"

#include "MorvaneCore/Foundation/MainThread/EventTapRunLoopThread.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/WindowServerWindow.hpp"
#include "Platform/Displays.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/MainThreadQuery.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

namespace morvane {

namespace {

std::optional<platform::OwnWindow> unregisteredOwnWindow(const platform::WindowRow& row) {
    const auto window = WindowServerWindow::fromRow(row, {}, 0);
    if (!window) return std::nullopt;
    platform::OwnWindow own;
    own.frame = window->frame;
    if (auto layer = row.find(platform::WindowRowKey::layer); layer != row.end()) own.layer = int(layer->second.asNumber().value_or(0));
    return own;
}

using platform::Point;
using platform::Rect;

// Limits on trusting a press sample: its age in seconds, how far in points the press may be from
// where it was taken, and the distance within which both count as the same spot.
constexpr double recipientMaxAge = 0.22;
constexpr double recipientMaxDistance = 56;
constexpr double recipientExactDistance = 2;

std::optional<std::string> lastPathComponent(const std::optional<std::string>& path) {
    if (!path || path->empty()) return std::nullopt;
    // A path that ends in a separator has an empty file name, which is turned into none so that
    // callers can fall through to another name.
    auto name = std::filesystem::path(*path).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

std::int64_t ownPid(const platform::Services& services) { return services.workspace ? services.workspace->currentProcessID() : 0; }

// The same identity the focus code takes on the main thread.
std::optional<FocusRecoveryProcess> recoveryProcessOf(const std::optional<platform::RunningApplication>& application) {
    return FocusRecoveryProcess::fromApplication(application);
}

// The snapshot's other-process surfaces at the point, front to back.
std::vector<CachedInputWindows::Surface> surfacesAt(const CachedInputWindows& snapshot, Point point, std::int64_t own) {
    std::vector<CachedInputWindows::Surface> surfaces;
    for (auto& surface : snapshot.surfaces(point)) {
        if (surface.window.pid != own) surfaces.push_back(std::move(surface));
    }
    return surfaces;
}

// The window ids front to back. Two stacks are compared as whole lists, so a window that appears,
// goes or changes its place makes them differ.
std::vector<std::uint32_t> surfaceStack(const CachedInputWindows& snapshot, Point point, std::int64_t own) {
    std::vector<std::uint32_t> stack;
    for (const auto& surface : surfacesAt(snapshot, point, own)) stack.push_back(surface.window.id);
    return stack;
}

} // namespace

std::optional<CachedProcessSnapshot> CachedProcessSnapshot::of(const platform::RunningApplication& application) {
    if (application.pid < 1) return std::nullopt;
    CachedProcessSnapshot snapshot;
    snapshot.pid = application.pid;
    snapshot.bundleIdentifier = application.bundleIdentifier;
    snapshot.localizedName = application.localizedName;
    snapshot.executableName = lastPathComponent(application.executablePath);
    snapshot.activationPolicy = application.activationPolicy;
    snapshot.isTerminated = application.isTerminated;
    // A running process whose launch date is unknown gets 1.0, which launchToken turns into 1000.
    // Without it the record would have no token, and resolveProcessSnapshot would ask the main
    // thread for it each time.
    if (!application.isTerminated) snapshot.launchTimeInterval = application.launchDate.value_or(1.0);
    return snapshot;
}

// The launch time in whole milliseconds, so that identities compare as integers: 1234.5678 becomes
// 1234568. Missing, non-finite, zero and negative times give no token.
std::optional<std::int64_t> launchToken(std::optional<double> launchTimeInterval) {
    if (!launchTimeInterval || !std::isfinite(*launchTimeInterval) || *launchTimeInterval <= 0) return std::nullopt;
    return static_cast<std::int64_t>(std::llround(*launchTimeInterval * 1000.0));
}

const std::vector<std::string>& MainThreadUISnapshotCache::windowChangeNotificationNames() {
    static const std::vector<std::string> names{
        "NSWindowDidBecomeKeyNotification",        "NSWindowDidResignKeyNotification",
        "NSWindowDidBecomeMainNotification",       "NSWindowDidMoveNotification",
        "NSWindowDidResizeNotification",           std::string(windowWillCloseNotification),
        "NSWindowDidChangeOcclusionStateNotification", "NSWindowDidMiniaturizeNotification",
        "NSWindowDidDeminiaturizeNotification",    "NSApplicationDidBecomeActiveNotification",
        "NSApplicationDidResignActiveNotification", "NSApplicationDidChangeScreenParametersNotification"};
    return names;
}

const std::vector<std::string>& MainThreadUISnapshotCache::scrollNotificationNames() {
    static const std::vector<std::string> names{"NSScrollViewDidLiveScrollNotification", "NSScrollViewDidEndLiveScrollNotification",
                                                "NSViewBoundsDidChangeNotification"};
    return names;
}

MainThreadUISnapshotCache& MainThreadUISnapshotCache::shared() {
    // Created once and never deleted, so observers and queued blocks that hold its address stay
    // valid until the process ends.
    static auto* instance = new MainThreadUISnapshotCache();
    return *instance;
}

// ---- Observation ------------------------------------------------------------------------------------

void MainThreadUISnapshotCache::startObserving() {
    {
        std::lock_guard guard(lock_);
        // A start without a token takes ownership away from the session that had it; that
        // session's later stopObserving then returns false and leaves the observers in place.
        activeSessionToken_.reset();
    }
    beginObserving();
}

void MainThreadUISnapshotCache::startObserving(std::uint64_t sessionToken) {
    {
        std::lock_guard guard(lock_);
        if (!(activeSessionToken_ && *activeSessionToken_ == sessionToken)) {
            // A token that is not the active one must be higher than every token seen so far.
            // After 7 has been active, a late start with 5 is ignored and 8 takes over; 7 itself
            // cannot start again once it was stopped.
            if (sessionToken <= highestSeenSessionToken_) return;
            activeSessionToken_ = sessionToken;
            highestSeenSessionToken_ = sessionToken;
        }
    }
    // Runs after the lock is released, because the refreshes take lock_ themselves.
    beginObserving();
}

void MainThreadUISnapshotCache::stopObserving() {
    {
        std::lock_guard guard(lock_);
        activeSessionToken_.reset();
    }
    endObserving();
}

bool MainThreadUISnapshotCache::stopObserving(std::uint64_t sessionToken) {
    {
        std::lock_guard guard(lock_);
        // Only the owning session may stop the observation, so a late stop from a session already
        // replaced does not cut off its successor.
        if (!activeSessionToken_ || *activeSessionToken_ != sessionToken) return false;
        activeSessionToken_.reset();
    }
    endObserving();
    return true;
}

// Makes the session the owner without starting observers or checking the order of tokens. The
// highest token is never lowered, so older sessions stay shut out.
void MainThreadUISnapshotCache::claimSessionToken(std::uint64_t sessionToken) {
    std::lock_guard guard(lock_);
    activeSessionToken_ = sessionToken;
    highestSeenSessionToken_ = std::max(highestSeenSessionToken_, sessionToken);
}

void MainThreadUISnapshotCache::beginObserving() {
    // A repeated start only refreshes; registering again would make each notification run its
    // handler twice. isObserving_ and the observer lists are not guarded by lock_, and queued
    // samples read the flag on the main loop, so starting and stopping belong on the main thread.
    if (isObserving_) {
        refreshProcessTableNow();
        refreshGeometryAndFrontmostNow();
        return;
    }
    isObserving_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto* self = this; // the shared cache lives for the process
    for (const auto& name : windowChangeNotificationNames()) {
        appCenterTokens_.push_back(center.addObserver(name, std::nullopt, [self](const platform::Notification& note) {
            std::optional<std::uint32_t> closing;
            if (note.name == windowWillCloseNotification) {
                // The closing window's number travels as the notification's object; without a
                // positive number the change is handled as an ordinary one and no window is left
                // out.
                if (const auto* window = std::get_if<std::int64_t>(&note.object); window && *window > 0) {
                    closing = static_cast<std::uint32_t>(*window);
                }
            }
            const bool burst = note.name == "NSWindowDidMoveNotification" || note.name == "NSWindowDidResizeNotification";
            MainActorSafety::perform([self, closing, burst] { self->applyWindowChange(closing, !burst); });
        }));
    }
    for (const auto& name : scrollNotificationNames()) {
        appCenterTokens_.push_back(center.addObserver(name, std::nullopt, [self](const platform::Notification&) {
            MainActorSafety::perform([self] { self->refreshLocalPracticeRectsNow(); });
        }));
    }
    const auto services = platform::services();
    if (services->workspace) {
        workspaceTokens_.push_back(services->workspace->observe([self](const platform::WorkspaceNotification& note) {
            using Kind = platform::WorkspaceNotification::Kind;
            // Only events that can change the process table, the front application or which own
            // windows are showing lead to a refresh. A change of space is among them because own
            // windows count only on the active space.
            switch (note.kind) {
            case Kind::didLaunchApplication:
            case Kind::didTerminateApplication:
            case Kind::didActivateApplication:
            case Kind::didDeactivateApplication:
            case Kind::didHideApplication:
            case Kind::didUnhideApplication:
            case Kind::activeSpaceDidChange: break;
            default: return;
            }
            MainActorSafety::perform([self] {
                self->invalidateMouseDownRecipient();
                self->refreshProcessTableNow();
                self->refreshGeometryAndFrontmostNow();
            });
        }));
    }
    if (services->displays) {
        // A new screen layout is handled like a window change, since it moves the display top and
        // the converted frames and so also makes a press sample stale.
        displayTokens_.push_back(services->displays->observeScreenParameters(
            [self] { MainActorSafety::perform([self] { self->applyWindowChange(std::nullopt, true); }); }));
    }
    // The process table is filled before the geometry refresh, because that second refresh raises
    // the initialized flag: whoever sees the flag after a start finds the processes already there.
    refreshProcessTableNow();
    refreshGeometryAndFrontmostNow();
}

void MainThreadUISnapshotCache::endObserving() {
    // Cleared first, and the sample dropped next, so that a sampling request still in the queue
    // finds the observation over and stores nothing. The cached windows, displays and processes
    // stay readable.
    isObserving_ = false;
    invalidateMouseDownRecipient();
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& token : appCenterTokens_) center.removeObserver(token);
    appCenterTokens_.clear();
    const auto services = platform::services();
    for (const auto id : workspaceTokens_) {
        // The services are fetched anew and may lack the workspace; the ids are then simply
        // forgotten.
        if (services->workspace) services->workspace->removeObserver(id);
    }
    workspaceTokens_.clear();
    for (const auto id : displayTokens_) {
        if (services->displays) services->displays->removeObserver(id);
    }
    displayTokens_.clear();
}

void MainThreadUISnapshotCache::applyWindowChange(std::optional<std::uint32_t> closingWindow, bool forceInputRefresh) {
    (void)forceInputRefresh; // the input-window tracker refreshes on its own schedule
    invalidateMouseDownRecipient();
    // The closing window may still be listed while its notification is handled, so its number is
    // passed on and the refresh leaves it out.
    refreshGeometryAndFrontmostNow(closingWindow);
    if (closingWindow) {
        // Once more after the window is really gone.
        platform::MainLoop::shared().post([this] { refreshGeometryAndFrontmostNow(); });
    }
}

// ---- Refreshes ----------------------------------------------------------------------------------------

void MainThreadUISnapshotCache::refreshNow() {
    refreshProcessTableNow();
    refreshGeometryAndFrontmostNow();
}

// Builds a new table without the lock and then swaps it in whole, so readers see the old table or
// the new one but no half-filled state. Processes that have gone disappear with the old table.
void MainThreadUISnapshotCache::refreshProcessTableNow() {
    const auto services = platform::services();
    std::unordered_map<std::int32_t, std::shared_ptr<const CachedProcessSnapshot>> table;
    std::unordered_set<std::int32_t> displayOverlays;
    std::unordered_set<std::int32_t> passThroughOverlays;
    if (services->workspace) {
        const auto applications = services->workspace->runningApplications();
        table.reserve(applications.size());
        for (const auto& application : applications) {
            if (auto snapshot = CachedProcessSnapshot::of(application)) {
                table[application.pid] = std::make_shared<const CachedProcessSnapshot>(std::move(*snapshot));
            }
        }
    }
    std::lock_guard guard(lock_);
    processesByPID_ = std::move(table);
    displayOverlayPIDs_ = std::move(displayOverlays);
    passThroughOverlayPIDs_ = std::move(passThroughOverlays);
    const double now = platform::clock().uptime();
    // Forgets a remembered miss when the pid has turned up, when its time has run out, or when its
    // stamp lies ahead of the clock, which would otherwise keep it for too long.
    std::erase_if(knownMissingPIDs_, [&](const auto& entry) {
        return processesByPID_.contains(entry.first) || now - entry.second >= missingProcessMemory || now < entry.second;
    });
    // Cleared under the same lock that swaps the table, so the next unknown pid can queue a
    // refresh again.
    processRefreshPending_ = false;
}

// Collects everything from the services into locals first and takes the lock only to copy out one
// number and to publish the result. The order of the steps inside the publishing block matters:
// comparisons with the old state come before the moves that replace it.
void MainThreadUISnapshotCache::refreshGeometryAndFrontmostNow(std::optional<std::uint32_t> excludingWindow) {
    const auto services = platform::services();

    // Displays.
    std::vector<CachedDisplaySnapshot> displays;
    Geometry geometry;
    double top = 0;
    if (services->displays) {
        const auto screens = services->displays->screens();
        top = ScreenCoordinateSpace::mainDisplayTop(services->displays->mainDisplayID(), screens, services->displays->mainScreen());
        if (top <= 0) {
            // When the screen list yields no usable top, the height of the main display's bounds
            // is used; if that is missing too, the top stays at or below 0 and is published as
            // unknown.
            if (auto bounds = services->displays->displayBounds(services->displays->mainDisplayID())) top = bounds->size.height;
        }
        for (const auto& screen : screens) {
            CachedDisplaySnapshot display;
            // A screen without an id is kept under 0, so several such screens cannot be told apart
            // by id.
            display.displayID = screen.displayID.value_or(0);
            display.localizedName = screen.localizedName;
            display.appKitFrame = screen.frame;
            display.appKitVisibleFrame = ScreenCoordinateSpace::effectiveVisibleFrame(screen);
            display.quartzFrame = ScreenCoordinateSpace::quartzRect(display.appKitFrame, top);
            display.quartzVisibleFrame = ScreenCoordinateSpace::quartzRect(display.appKitVisibleFrame, top);
            // The same converted rectangles go into the published geometry and into the display
            // snapshots, so both lists keep the same order and come from one reading of the
            // screens.
            geometry.displayRects.push_back(display.quartzFrame);
            geometry.displayFrames.push_back({display.quartzFrame, display.quartzVisibleFrame});
            displays.push_back(std::move(display));
        }
    }

    // Own windows.
    std::unordered_map<std::uint32_t, Rect> frames;
    std::unordered_set<std::uint32_t> elevated;
    std::unordered_set<std::uint32_t> ignored;
    std::vector<Rect> switcherRects;
    std::optional<std::uint32_t> switcherNumber;
    {
        std::lock_guard guard(lock_);
        // Copied out so that the long walk over the windows below runs without the lock.
        switcherNumber = switcherHUDWindowNumber_;
    }
    const std::int64_t own = ownPid(*services);
    if (services->windowServer) {
        const int normalLevel = services->windowServer->windowLevel(platform::WindowLevelKey::normal);
        const auto activeSpace = services->windowServer->activeSpace();
        for (const auto& row : services->windowServer->windowList(platform::WindowListOption::all)) {
            auto owner = row.find(platform::WindowRowKey::ownerPID);
            auto number = row.find(platform::WindowRowKey::number);
            if (owner == row.end() || number == row.end() || owner->second.asNumber() != static_cast<double>(own)) continue;
            const auto rawNumber = number->second.asNumber();
            // 4294967295 is the largest 32-bit id. Converting a larger or negative double to that
            // type is undefined, so the range is checked before the cast.
            if (!rawNumber || *rawNumber < 1 || *rawNumber > 4294967295.0) continue;
            const auto id = static_cast<std::uint32_t>(*rawNumber);
            if (excludingWindow && *excludingWindow == id) continue;
            auto window = services->windowServer->ownWindow(id);
            // A window of ours the interface never registered: a toolkit's window, which the
            // window server lists with every other program's (X11 lists the managed ones). Its
            // row says where it is; windows that take no input are not managed, so not listed.
            if (!window) window = unregisteredOwnWindow(row);
            if (!window) continue;
            // Windows that let the mouse through are recorded as ignored before visibility is
            // looked at, so a hidden one is in the set as well; none of them gets a frame.
            if (window->ignoresMouseEvents) {
                ignored.insert(id);
                continue;
            }
            const auto spaces = services->windowServer->spacesOfWindow(id);
            // An empty list of spaces counts as being on the active one, so windows are not lost
            // where the server names no space for them.
            const bool onActiveSpace = spaces.empty() || std::find(spaces.begin(), spaces.end(), activeSpace) != spaces.end();
            // On screen: shown and not minimized.
            auto onScreen = row.find(platform::WindowRowKey::isOnscreen);
            // A row that does not say whether it is on screen counts as not shown.
            const bool shown = onScreen != row.end() && onScreen->second.asBoolean().value_or(false);
            if (!window->isVisible || !shown || !onActiveSpace) continue;
            frames[id] = window->frame;
            if (window->layer > normalLevel) elevated.insert(id);
            // The switcher is recognised by its identifier or by the number set beforehand; an
            // unset number equals no id. Its frame is kept in both lists.
            if (window->identifier == switcherHUDIdentifier || switcherNumber == id) switcherRects.push_back(window->frame);
        }
    }

    // Practice rectangles.
    std::vector<Rect> practice;
    // The providers are called before the lock is taken, so one that reads this cache does not
    // hold up its own refresh.
    const bool hasProvider = practiceRectsExcludingWindowProvider_ || practiceRectsProvider_;
    if (practiceRectsExcludingWindowProvider_) {
        practice = practiceRectsExcludingWindowProvider_(excludingWindow);
    } else if (practiceRectsProvider_ && (!excludingWindow || !frames.empty())) {
        practice = practiceRectsProvider_();
    }

    // Front application.
    FrontApp front;
    std::optional<FocusRecoveryProcess> recovery;
    std::optional<CachedProcessSnapshot> frontSnapshot;
    if (services->workspace) {
        if (const auto application = services->workspace->frontmostApplication()) {
            front = {application->bundleIdentifier, application->localizedName, lastPathComponent(application->executablePath),
                     application->pid};
            recovery = recoveryProcessOf(application);
            frontSnapshot = CachedProcessSnapshot::of(*application);
        }
    }

    geometry.ignored.insert(ignored.begin(), ignored.end());
    // The geometry becomes immutable here; readers can go on holding an old one while a newer one
    // takes its place.
    auto published = std::make_shared<const Geometry>(std::move(geometry));
    bool hasFrames = false;
    const std::int32_t frontPID = front.pid;
    bool frontChanged = false;
    {
        std::lock_guard guard(lock_);
        // Compared before the moves below, which overwrite the old values. A press sample does not
        // outlive a change of the own frames, the ignored set or the display top, and an unknown
        // top counts as a change each time.
        if (frames != ownInteractiveWindowFrames_ || ignored != ignoredOwnWindowIDs_ || !mainDisplayTop_ || *mainDisplayTop_ != top) {
            invalidateRecipientLocked();
        }
        ownInteractiveWindowFrames_ = std::move(frames);
        ownElevatedOrNonActivatingWindowIDs_ = std::move(elevated);
        switcherHUDWindowRects_ = std::move(switcherRects);
        ignoredOwnWindowIDs_ = std::move(ignored);
        // No display read yet (none installed, or the server has not answered): the top is not
        // known, and readers off the main thread read the displays themselves instead of flipping
        // coordinates around 0.
        mainDisplayTop_ = top > 0 ? std::optional<double>(top) : std::nullopt;
        displaySnapshots_ = std::move(displays);
        // The one in place stays while nothing in it changed; the one taken out is released
        // outside the lock.
        if (*published != *geometry_.load()) published = geometry_.exchange(std::move(published));
        // Without a provider and with nothing computed, rectangles set through
        // updateLocalPracticeRects are kept. With a provider an empty answer does clear them.
        if (!practice.empty() || hasProvider) localPracticeQuartzRects_ = std::move(practice);
        // Must be read before setFrontAppLocked replaces the stored pid.
        frontChanged = frontApp_.pid != frontPID;
        setFrontAppLocked(std::move(front));
        setFrontRecoveryLocked(recovery);
        // Puts the front process into the table even when it started after the table was last
        // built, so a reader that takes the front pid can look it up at once.
        if (frontSnapshot) storeProcessLocked(std::move(*frontSnapshot));
        // Raised after the fields above are in place and still under the lock, so a thread that
        // sees the flag and then locks finds the complete first refresh.
        setInitializedLocked(true);
        hasFrames = !ownInteractiveWindowFrames_.empty();
        // Lets noteRecipientCandidate return without the lock while no own window is showing; it
        // has to follow each change of the frames.
        hasOwnInteractiveFrames_.store(hasFrames, std::memory_order_release);
    }
    // From here on a press is aimed at this application (the rows that move the focus wait for it).
    if (frontChanged) FenroLog::info("Focus", fmt::format("front application pid={}", frontPID));
    // Where a press would land is sampled at each change of the own windows; the pointer's moves
    // over them sample it again (the tap notes them), so nothing asks on a timer while the pointer
    // rests: a press with no young sample is decided by the window order the snapshot keeps.
    if (hasFrames && services->inputEvents) noteRecipientCandidate(services->inputEvents->pointerLocation());
}

void MainThreadUISnapshotCache::refreshLocalPracticeRectsNow(std::optional<std::uint32_t> excludingWindow) {
    std::vector<Rect> practice;
    if (practiceRectsExcludingWindowProvider_) {
        practice = practiceRectsExcludingWindowProvider_(excludingWindow);
    } else if (practiceRectsProvider_) {
        practice = practiceRectsProvider_();
    } else {
        // With no provider set the current rectangles stay as they are, which differs from a
        // provider that answers with an empty list.
        return;
    }
    std::lock_guard guard(lock_);
    localPracticeQuartzRects_ = std::move(practice);
}

void MainThreadUISnapshotCache::setPracticeRectsProvider(std::function<std::vector<Rect>()> provider) {
    practiceRectsProvider_ = std::move(provider);
}

void MainThreadUISnapshotCache::setPracticeRectsExcludingWindowProvider(
    std::function<std::vector<Rect>(std::optional<std::uint32_t>)> provider) {
    practiceRectsExcludingWindowProvider_ = std::move(provider);
}

// ---- Writers ----------------------------------------------------------------------------------------------

void MainThreadUISnapshotCache::setShortcutRecorderActive(bool active) {
    std::lock_guard guard(lock_);
    shortcutRecorderActive_ = active;
}

void MainThreadUISnapshotCache::setPracticePanelActiveCount(int count) {
    std::lock_guard guard(lock_);
    // A negative count is stored as 0, so an unbalanced decrement by the caller cannot reach below
    // it.
    practicePanelActiveCount_ = std::max(count, 0);
}

void MainThreadUISnapshotCache::updateLocalPracticeRects(std::vector<Rect> rects) {
    std::lock_guard guard(lock_);
    localPracticeQuartzRects_ = std::move(rects);
}

void MainThreadUISnapshotCache::invalidateMouseDownRecipient() {
    std::lock_guard guard(lock_);
    invalidateRecipientLocked();
}

void MainThreadUISnapshotCache::invalidateRecipientLocked() {
    mouseDownRecipient_.reset();
    pendingRecipientPoint_.reset();
    // Requests already queued carry the old number and give up when they compare it, so a window
    // picked under the earlier layout is not stored. Clearing the pending point also allows the
    // next note to queue a new request.
    ++recipientRevision_;
}

// ---- Readers ------------------------------------------------------------------------------------------------

bool MainThreadUISnapshotCache::isInitialized() const { return hasInitializedSnapshot_.load(std::memory_order_acquire); }

void MainThreadUISnapshotCache::setInitializedLocked(bool initialized) {
    if (hasInitializedSnapshot_.load(std::memory_order_relaxed) == initialized) return;
    hasInitializedSnapshot_.store(initialized, std::memory_order_release);
    // snapshotFrontRecoveryProcess answers none until the cache is initialized, so its per-thread
    // memo has to expire when the flag changes, not only when the process does.
    frontRecoveryRevision_.fetch_add(1, std::memory_order_release);
}

void MainThreadUISnapshotCache::setFrontRecoveryLocked(std::optional<FocusRecoveryProcess> recovery) {
    if (recovery == frontRecoveryProcess_) return;
    frontRecoveryProcess_ = recovery;
    frontRecoveryRevision_.fetch_add(1, std::memory_order_release);
}

MainThreadUISnapshotCache::FrontApp MainThreadUISnapshotCache::snapshotFrontApp() const {
    std::lock_guard guard(lock_);
    return frontApp_;
}

MainThreadUISnapshotCache::FrontApp MainThreadUISnapshotCache::snapshotFrontApp(std::uint64_t& revision) const {
    std::lock_guard guard(lock_);
    // Read under the same lock as the application, so the number belongs to exactly the value
    // returned. A relaxed load is enough because the revision is changed with the lock held.
    revision = frontAppRevision_.load(std::memory_order_relaxed);
    return frontApp_;
}

std::optional<std::string> MainThreadUISnapshotCache::snapshotFrontName() const {
    std::lock_guard guard(lock_);
    // The most specific name wins: bundle identifier, then executable, then the displayed name. A
    // front application with none of them gives none.
    if (frontApp_.bundleId) return frontApp_.bundleId;
    if (frontApp_.executableName) return frontApp_.executableName;
    return frontApp_.processName;
}

std::optional<std::string> MainThreadUISnapshotCache::snapshotFrontProcessName() {
    const auto firstOf = [](const std::optional<std::string>& bundle, const std::optional<std::string>& executable,
                            const std::optional<std::string>& name) { return bundle ? bundle : executable ? executable : name; };
    std::optional<std::string> name;
    bool schedule = false;
    {
        std::lock_guard guard(lock_);
        const auto pid = frontApp_.pid;
        if (pid < 1) return std::nullopt;
        if (const auto it = processesByPID_.find(pid); it != processesByPID_.end()) {
            // The process table is preferred over the fields stored with the front application,
            // and a record that is found ends the search even if all its names are missing.
            return firstOf(it->second->bundleIdentifier, it->second->executableName, it->second->localizedName);
        }
        // Only noted here; the refresh is queued after the lock is released, and until it has run
        // the front application's own fields supply the name.
        schedule = noteProcessMissLocked(pid);
        name = firstOf(frontApp_.bundleId, frontApp_.executableName, frontApp_.processName);
    }
    if (schedule) scheduleProcessRefresh();
    return name;
}

void MainThreadUISnapshotCache::setFrontAppLocked(FrontApp front) {
    // An equal value leaves the revision alone, so readers that compare revisions do not redo
    // their work after a refresh that changed nothing.
    if (front == frontApp_) return;
    frontApp_ = std::move(front);
    // The pid is repeated in an atomic so that it can be read without the lock. It is stored
    // before the revision goes up, so whoever sees the new revision also sees the new pid.
    frontPID_.store(frontApp_.pid, std::memory_order_release);
    frontAppRevision_.fetch_add(1, std::memory_order_release);
}

std::optional<FocusRecoveryProcess> MainThreadUISnapshotCache::snapshotFrontRecoveryProcess() const {
    // Asked several times a press: the answer kept on this thread stands while the revision,
    // which every change of the front process or of the initialized flag bumps, is the same.
    struct Memo {
        std::uint64_t revision = 0;
        bool known = false;
        std::optional<FocusRecoveryProcess> answer;
    };
    thread_local Memo memo;
    if (memo.known && memo.revision == frontRecoveryRevision_.load(std::memory_order_acquire)) return memo.answer;
    std::lock_guard guard(lock_);
    // Loaded again under the lock so that the kept revision and the kept answer belong together;
    // the value compared above could be older than the process read here.
    memo.revision = frontRecoveryRevision_.load(std::memory_order_relaxed);
    memo.known = true;
    memo.answer = hasInitializedSnapshot_.load(std::memory_order_relaxed) ? frontRecoveryProcess_ : std::nullopt;
    return memo.answer;
}

std::vector<CachedProcessSnapshot> MainThreadUISnapshotCache::snapshotAllProcesses() const {
    std::lock_guard guard(lock_);
    std::vector<CachedProcessSnapshot> all;
    all.reserve(processesByPID_.size());
    for (const auto& [pid, process] : processesByPID_) all.push_back(*process);
    return all;
}

std::vector<std::int32_t> MainThreadUISnapshotCache::processIDsWhere(const std::function<bool(const CachedProcessSnapshot&)>& match) const {
    std::lock_guard guard(lock_);
    std::vector<std::int32_t> found;
    for (const auto& [pid, process] : processesByPID_) {
        // The predicate runs with lock_ held, so it should be quick: other readers and the
        // publishing refresh wait for it. The pids come in no particular order.
        if (match(*process)) found.push_back(pid);
    }
    return found;
}

std::unordered_map<std::int32_t, CachedProcessSnapshot> MainThreadUISnapshotCache::processesByPID() const {
    std::lock_guard guard(lock_);
    std::unordered_map<std::int32_t, CachedProcessSnapshot> all;
    all.reserve(processesByPID_.size());
    for (const auto& [pid, process] : processesByPID_) all.emplace(pid, *process);
    return all;
}

// Hands out the table's own immutable record, so nothing is copied and the pointer stays valid
// after the table is replaced. It then describes the process as it was, not as it is now.
std::shared_ptr<const CachedProcessSnapshot> MainThreadUISnapshotCache::heldProcess(std::int32_t pid) {
    if (pid <= 0) return nullptr;
    bool schedule = false;
    {
        std::lock_guard guard(lock_);
        if (const auto it = processesByPID_.find(pid); it != processesByPID_.end()) return it->second;
        schedule = noteProcessMissLocked(pid);
    }
    if (schedule) scheduleProcessRefresh();
    return nullptr;
}

void MainThreadUISnapshotCache::storeProcessLocked(CachedProcessSnapshot snapshot) {
    auto& slot = processesByPID_[snapshot.pid];
    // An equal record keeps the existing object, so pointers handed out earlier and later still
    // share it. The null test covers the slot that the lookup has just created for a new pid.
    if (!slot || *slot != snapshot) slot = std::make_shared<const CachedProcessSnapshot>(std::move(snapshot));
}

std::optional<CachedProcessSnapshot> MainThreadUISnapshotCache::snapshotProcess(std::int32_t pid) {
    std::optional<CachedProcessSnapshot> found;
    // The record is copied inside the callback, so the caller gets a value of its own.
    readProcess(pid, [&](const CachedProcessSnapshot& process) { found = process; });
    return found;
}

bool MainThreadUISnapshotCache::noteProcessMissLocked(std::int32_t pid) {
    // A miss is not noted before the first snapshot, when every pid is missing, nor on the main
    // thread, which can read the process itself.
    if (!hasInitializedSnapshot_ || platform::MainLoop::isMainThread()) return false;
    // One refresh serves every miss until it ran, and a pid the refresh did not find is
    // remembered as unknown for a second: the pointer resting over an unknown process asks
    // many times a second and must not rebuild the table each time.
    const double now = platform::clock().uptime();
    // With a memory of one second, a miss at 10.0 queues a refresh, the same pid asked for at 10.5
    // is turned away, and at 11.2 it may queue again. A stamp ahead of the clock does not count.
    if (auto known = knownMissingPIDs_.find(pid); known != knownMissingPIDs_.end() && now >= known->second &&
                                                  now - known->second < missingProcessMemory) {
        return false;
    }
    knownMissingPIDs_[pid] = now;
    // A second unknown pid is stamped but queues nothing, because the refresh already waiting
    // reads the whole process list.
    if (processRefreshPending_) return false;
    processRefreshPending_ = true;
    ++scheduledProcessRefreshes_;
    return true;
}

void MainThreadUISnapshotCache::scheduleProcessRefresh() {
    // Posted rather than run directly, because the reader that noted the miss is on another thread
    // and must not wait for the workspace.
    platform::MainLoop::shared().post([] { MainActorSafety::perform([] { shared().refreshProcessTableNow(); }); });
}

std::vector<CachedDisplaySnapshot> MainThreadUISnapshotCache::snapshotDisplays() const {
    std::lock_guard guard(lock_);
    return displaySnapshots_;
}

MainThreadUISnapshotCache::DisplaysAndIgnored MainThreadUISnapshotCache::snapshotDisplaysAndIgnored() const {
    // Both parts come from one published object, so the rectangles and the ignored windows belong
    // to the same refresh.
    const auto published = geometry();
    return {published->displayRects, {published->ignored.begin(), published->ignored.end()}};
}

std::optional<std::string> MainThreadUISnapshotCache::bundleIdentifierOf(std::int32_t pid) {
    auto snapshot = snapshotProcess(pid);
    if (!snapshot) return std::nullopt;
    return std::move(snapshot->bundleIdentifier);
}

std::optional<double> MainThreadUISnapshotCache::snapshotMainDisplayTopInAppKit() const {
    std::lock_guard guard(lock_);
    // None has two causes here: no refresh has finished yet, or the last one found no usable
    // display top. In neither case may a caller convert with 0.
    if (!hasInitializedSnapshot_) return std::nullopt;
    return mainDisplayTop_;
}

std::unordered_set<std::int32_t> MainThreadUISnapshotCache::snapshotDisplayOverlayPIDs() const {
    std::lock_guard guard(lock_);
    return displayOverlayPIDs_;
}

std::unordered_set<std::int32_t> MainThreadUISnapshotCache::snapshotPassThroughOverlayPIDs() const {
    std::lock_guard guard(lock_);
    return passThroughOverlayPIDs_;
}

bool MainThreadUISnapshotCache::isShortcutRecorderActive() const {
    std::lock_guard guard(lock_);
    return shortcutRecorderActive_;
}

bool MainThreadUISnapshotCache::isPracticePanelActive() const {
    std::lock_guard guard(lock_);
    return practicePanelActiveCount_ > 0;
}

void MainThreadUISnapshotCache::setSwitcherHUDWindowNumber(std::optional<std::uint32_t> number) {
    std::lock_guard guard(lock_);
    // Takes effect with the next geometry refresh, which matches it against the own windows; the
    // stored switcher rectangles do not change here.
    switcherHUDWindowNumber_ = number;
}

void MainThreadUISnapshotCache::setOwnUnlistedWindowFrames(std::vector<Rect> quartzFrames) {
    std::lock_guard guard(lock_);
    ownUnlistedWindowFrames_ = std::move(quartzFrames);
}

// These frames are set directly by their owner and not by a refresh, so the answer does not depend
// on the initialized flag.
bool MainThreadUISnapshotCache::containsOwnUnlistedWindow(Point quartzPoint) const {
    std::lock_guard guard(lock_);
    return std::any_of(ownUnlistedWindowFrames_.begin(), ownUnlistedWindowFrames_.end(),
                       [quartzPoint](const Rect& rect) { return rect.contains(quartzPoint); });
}

bool MainThreadUISnapshotCache::containsSwitcherHUDWindow(Point quartzPoint) const {
    std::vector<Rect> rects;
    {
        std::lock_guard guard(lock_);
        if (!hasInitializedSnapshot_) return false;
        // Copied so that the search runs without holding up the writers.
        rects = switcherHUDWindowRects_;
    }
    return std::any_of(rects.begin(), rects.end(), [quartzPoint](const Rect& rect) { return rect.contains(quartzPoint); });
}

bool MainThreadUISnapshotCache::containsPracticeSurface(Point quartzPoint) const {
    std::vector<Rect> rects;
    {
        std::lock_guard guard(lock_);
        // No initialized check here, since updateLocalPracticeRects can supply rectangles before
        // the first refresh.
        rects = localPracticeQuartzRects_;
    }
    return std::any_of(rects.begin(), rects.end(), [quartzPoint](const Rect& rect) { return rect.contains(quartzPoint); });
}

// ---- Recipient sampling and the own-window hit test ------------------------------------------------------------

void MainThreadUISnapshotCache::noteRecipientCandidate(Point quartzPoint) {
    // Away from every own window there is nothing to sample (most notes): no lock for them.
    if (!hasOwnInteractiveFrames_.load(std::memory_order_acquire)) return;
    const double now = platform::clock().uptime();
    std::uint64_t revision = 0;
    {
        std::lock_guard guard(lock_);
        const bool overOwn = std::any_of(ownInteractiveWindowFrames_.begin(), ownInteractiveWindowFrames_.end(),
                                         [quartzPoint](const auto& entry) { return entry.second.contains(quartzPoint); });
        if (!overOwn) return;
        if (mouseDownRecipient_) {
            const double age = now - mouseDownRecipient_->time;
            const double moved = distance(mouseDownRecipient_->point, quartzPoint);
            // A sample is left alone for 40 ms after a move of more than 8 points and for 60 ms
            // otherwise. One that is 50 ms old is renewed when the pointer is 20 points away and
            // kept when it is 3 points away.
            if (age < (moved > 8 ? 0.04 : 0.06)) return;
        }
        const bool wasPending = pendingRecipientPoint_.has_value();
        pendingRecipientPoint_ = quartzPoint;
        if (wasPending) return; // the queued request samples the newest point
        revision = recipientRevision_;
    }
    // The window server is asked on the main loop, so the thread that notes the pointer does not
    // wait. The revision ties the request to the window layout it was made for.
    platform::MainLoop::shared().post([this, revision] { sampleMouseDownRecipient(revision); });
}

void MainThreadUISnapshotCache::sampleMouseDownRecipient(std::uint64_t revision) {
    std::optional<Point> point;
    std::optional<double> top;
    {
        std::lock_guard guard(lock_);
        if (revision != recipientRevision_) return;
        point = pendingRecipientPoint_;
        // Cleared before the checks that may end the sampling, because a point left pending would
        // keep later notes from queueing a request.
        pendingRecipientPoint_.reset();
        top = mainDisplayTop_;
    }
    if (!isObserving_ || !point || !top) return;
    const auto services = platform::services();
    if (!services->windowServer) return;
    // The age counts from before the window-server queries, so a slow query makes the sample older
    // rather than seemingly fresh.
    const double now = platform::clock().uptime();
    const auto window = services->windowServer->windowAt(*point);
    if (!window || *window < 1) return;
    // Ours when the interface registered it, or when the window server lists it as a window of
    // this process: the toolkit's windows (a settings window, an editor with its drawing pad) are
    // never registered, and a sample calling them another program's would, for the moment it is
    // trusted, send a stroke started on a practice pad to the running rules.
    bool isOwn = services->windowServer->ownWindow(*window).has_value();
    if (!isOwn) {
        for (const auto& row : services->windowServer->windowList(platform::WindowListOption::includingWindow, *window)) {
            // Rows for other windows are passed over; the first row with the right number decides,
            // and a missing owner counts as not ours.
            if (WindowRowRead::windowNumber(row) != *window) continue;
            const auto pid = WindowRowRead::ownerPID(row);
            isOwn = pid && *pid > 0 && *pid == ownPid(*services);
            break;
        }
    }
    std::optional<std::vector<std::uint32_t>> stack;
    // The stack records which other programs' windows lie at the point. Without a snapshot it
    // stays unset, and the sample is later trusted only within 2 points of where it was taken.
    if (const auto snapshot = InputWindowCache::shared().cachedSnapshot(false, 0.5)) stack = surfaceStack(*snapshot, *point, ownPid(*services));
    std::lock_guard guard(lock_);
    // The lock was released during the queries, so the revision is compared once more; a window
    // change in between makes this result stale, and it is dropped.
    if (revision != recipientRevision_) return;
    mouseDownRecipient_ = RecipientSample{*point, {static_cast<std::uint32_t>(*window), isOwn}, now, std::move(stack)};
}

// Decides whether an earlier sample still holds for a press at another point and time. It first
// applies the limits on age and distance, then compares the windows lying at the press with those
// seen when the sample was taken.
std::optional<OwnWindowHitTest::Recipient> MainThreadUISnapshotCache::RecipientSample::recipientIfStillValid(
    Point at, double now, const CachedInputWindows* snapshot) const {
    const double moved = distance(point, at);
    // A sample from 5.00 is accepted at 5.15 from 30 points away; at 5.25 it is too old. Written
    // as a negated condition, it also rejects NaN and a sample stamped later than now.
    if (!(now >= time && now - time <= recipientMaxAge && moved <= recipientMaxDistance)) return std::nullopt;
    // With no snapshot to compare windows, only a press on practically the same spot may use the
    // sample.
    if (!snapshot) {
        if (moved <= recipientExactDistance) return recipient;
        return std::nullopt;
    }
    const auto services = platform::services();
    const std::int64_t own = ownPid(*services);
    if (windowStack) {
        // An empty stack proves nothing about what lies at the point, so it is refused just like
        // one that differs.
        if (windowStack->empty() || *windowStack != surfaceStack(*snapshot, at, own)) return std::nullopt;
        if (moved <= recipientExactDistance) return recipient;
        for (const auto& surface : surfacesAt(*snapshot, at, own)) {
            // The frame as a pointer can reach it (2 pt out) less a 4 pt margin.
            const Rect inner = surface.window.frame.grown(-2);
            // For a press further away both points must lie well inside each of these windows,
            // because near an edge a small move could already reach a different one.
            if (!inner.contains(point) || !inner.contains(at)) return std::nullopt;
        }
        return recipient;
    }
    if (moved > recipientExactDistance) return std::nullopt;
    // Samples without a stack are checked against the frontmost surface only: the loop returns in
    // its first pass. It must be the same window with the same ownership, and no surface at all
    // gives none.
    for (const auto& surface : snapshot->surfaces(at)) {
        if (surface.window.id != recipient.id || (surface.window.pid == own) != recipient.isOwn) return std::nullopt;
        return recipient;
    }
    return std::nullopt;
}

OwnWindowHitTest::Result MainThreadUISnapshotCache::ownWindowHit(std::optional<std::uint32_t> eventWindow, Point quartzPoint) const {
    std::unordered_map<std::uint32_t, Rect> frames;
    std::unordered_set<std::uint32_t> elevated;
    std::unordered_set<std::uint32_t> ignored;
    std::optional<RecipientSample> sample;
    std::int32_t frontPid = 0;
    {
        // All the inputs are copied under one lock so that they describe the same moment; the hit
        // test then works on the copies without blocking the writers.
        std::lock_guard guard(lock_);
        frames = ownInteractiveWindowFrames_;
        elevated = ownElevatedOrNonActivatingWindowIDs_;
        ignored = ignoredOwnWindowIDs_;
        sample = mouseDownRecipient_;
        frontPid = frontApp_.pid;
    }
    auto snapshot = InputWindowCache::shared().cachedSnapshot(false, 0.5);
    if (!snapshot) snapshot = InputWindowCache::shared().cachedSnapshot(true, 0.5);
    std::optional<OwnWindowHitTest::Recipient> recipient;
    // The sample takes part only when it passes its own checks; otherwise the hit test gets no
    // recipient and works from the snapshot and the frames.
    if (sample) recipient = sample->recipientIfStillValid(quartzPoint, platform::clock().uptime(), snapshot.get());
    const auto services = platform::services();
    return OwnWindowHitTest::evaluate(eventWindow, ownPid(*services), snapshot.get(), recipient,
                                      frontPid >= 1 ? std::optional<std::int32_t>(frontPid) : std::nullopt, frames, quartzPoint,
                                      ignored, elevated);
}

bool MainThreadUISnapshotCache::containsOwnStandardWindow(Point quartzPoint) const {
    if (!containsOwnWindow(quartzPoint)) return false;
    std::lock_guard guard(lock_);
    // One own window under the point that is not elevated is enough, even when an elevated one
    // covers the same spot. An elevated window alone does not count.
    return std::any_of(ownInteractiveWindowFrames_.begin(), ownInteractiveWindowFrames_.end(), [&](const auto& entry) {
        return entry.second.contains(quartzPoint) && !ownElevatedOrNonActivatingWindowIDs_.contains(entry.first);
    });
}

// ---- Front process and process resolution -------------------------------------------------------------------------

std::optional<std::int32_t> MainThreadUISnapshotCache::syncFrontmostAppOnMainThread() {
    if (!platform::MainLoop::isMainThread()) {
        std::lock_guard guard(lock_);
        // Off the main thread nothing is read live; the last published pid is returned, and none
        // stands for a pid below 1.
        return frontApp_.pid >= 1 ? std::optional<std::int32_t>(frontApp_.pid) : std::nullopt;
    }
    const auto services = platform::services();
    std::optional<platform::RunningApplication> application;
    if (services->workspace) application = services->workspace->frontmostApplication();
    FrontApp front;
    std::optional<CachedProcessSnapshot> snapshot;
    if (application) {
        front = {application->bundleIdentifier, application->localizedName, lastPathComponent(application->executablePath),
                 application->pid};
        snapshot = CachedProcessSnapshot::of(*application);
    }
    const auto recovery = recoveryProcessOf(application);
    std::lock_guard guard(lock_);
    // The value is copied rather than moved, because its pid is still needed for the return below.
    setFrontAppLocked(front);
    setFrontRecoveryLocked(recovery);
    if (snapshot) storeProcessLocked(std::move(*snapshot));
    return front.pid >= 1 ? std::optional<std::int32_t>(front.pid) : std::nullopt;
}

std::optional<CachedProcessSnapshot> MainThreadUISnapshotCache::syncProcessSnapshotOnMainThread(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    if (!platform::MainLoop::isMainThread()) return snapshotProcess(pid);
    const auto services = platform::services();
    std::optional<platform::RunningApplication> application;
    if (services->workspace) application = services->workspace->application(pid);
    std::optional<CachedProcessSnapshot> snapshot;
    if (application) snapshot = CachedProcessSnapshot::of(*application);
    std::lock_guard guard(lock_);
    if (snapshot) {
        storeProcessLocked(*snapshot);
        // The pid is known again, so its remembered miss must not hold back a refresh should it go
        // missing later.
        knownMissingPIDs_.erase(pid);
    } else {
        // The workspace no longer knows the process, so its record goes at once; otherwise other
        // threads would take it for running until the next table refresh.
        processesByPID_.erase(pid);
    }
    return snapshot;
}

// Tries the sources from cheapest to slowest: the cached front pid when it fits the caller's
// expectation, then the main thread within the time limit, and finally the cached pid even if it
// did not fit. Both callbacks, when given, replace the real thread check and the real read.
std::optional<std::int32_t> MainThreadUISnapshotCache::resolveFrontmostPID(std::optional<std::int32_t> matchingExpected, double syncTimeout,
                                                                         std::function<bool()> isMainThread,
                                                                         std::function<std::optional<std::int32_t>(double)> reconcileOnMain) {
    const bool onMain = isMainThread ? isMainThread() : platform::MainLoop::isMainThread();
    if (onMain) return reconcileOnMain ? reconcileOnMain(syncTimeout) : syncFrontmostAppOnMainThread();
    const auto services = platform::services();
    auto workspaceFront = [&services]() -> std::optional<std::int32_t> {
        if (!services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        if (!front || front->pid < 1) return std::nullopt;
        return front->pid;
    };
    std::optional<std::int32_t> cached;
    bool initialized = false;
    {
        std::lock_guard guard(lock_);
        initialized = hasInitializedSnapshot_;
        if (frontApp_.pid >= 1) cached = frontApp_.pid;
    }
    if (initialized && cached) {
        // No expectation, or one of 0 or less, accepts any cached pid. If 40 is expected and 52 is
        // cached, 52 is taken only when the two processes are related; otherwise the main thread
        // is asked.
        if (!matchingExpected || *matchingExpected <= 0 || *matchingExpected == *cached ||
            ProcessRelationship::isRelated(*matchingExpected, *cached)) {
            return cached;
        }
    }
    // The tap thread does not wait for the main thread, as that would hold up input. It gets the
    // cached pid even if it differs from the expected one, so callers there have to compare it
    // themselves.
    if (EventTapRunLoopThread::isTapThread()) return cached;
    if (reconcileOnMain) {
        if (auto value = reconcileOnMain(syncTimeout)) return value;
        return cached;
    }
    // Reached only when a given isMainThread denied being on the main thread although the code
    // runs there; the read is then made directly.
    if (platform::MainLoop::isMainThread()) {
        if (auto value = syncFrontmostAppOnMainThread()) return value;
        if (auto value = workspaceFront()) return value;
        return cached;
    }
    // The job captures nothing from this call, so it may still be running after the wait has timed
    // out without touching locals that are gone. A negative time-out is taken as 0.
    auto answer = platform::queryMainThread(std::max(0.0, syncTimeout), [] () -> std::optional<std::int32_t> {
        if (auto value = shared().syncFrontmostAppOnMainThread()) return value;
        const auto services = platform::services();
        if (!services->workspace) return std::nullopt;
        const auto front = services->workspace->frontmostApplication();
        if (!front || front->pid < 1) return std::nullopt;
        return front->pid;
    });
    // A time-out and an answer without a front application both fall back to the cached pid.
    if (answer && *answer) return *answer;
    return cached;
}

// Returns the record of a process and, when a launch token is given, tries to make sure it is the
// same run of that process. An unsuitable cached record leads to a question to the main thread,
// and is still the fallback when no answer comes.
std::optional<CachedProcessSnapshot> MainThreadUISnapshotCache::resolveProcessSnapshot(
    std::int32_t pid, std::optional<std::int64_t> expectedLaunchToken, double syncTimeout, std::function<bool()> isMainThread,
    std::function<std::optional<CachedProcessSnapshot>(std::int32_t, double)> reconcileOnMain) {
    if (pid <= 0) return std::nullopt;
    const bool onMain = isMainThread ? isMainThread() : platform::MainLoop::isMainThread();
    if (onMain) return reconcileOnMain ? reconcileOnMain(pid, syncTimeout) : syncProcessSnapshotOnMainThread(pid);
    std::optional<CachedProcessSnapshot> cached;
    if (isInitialized()) {
        cached = snapshotProcess(pid);
        if (cached && !cached->isTerminated) {
            const auto token = launchToken(cached->launchTimeInterval);
            // The token guards against a reused pid. If 1000500 is expected and the cached process
            // was launched at 2000.25, its token is 2000250, so the record is not returned here. A
            // record without a token is not accepted either.
            if (token && (!expectedLaunchToken || *expectedLaunchToken == *token)) return cached;
        }
    }
    // On the tap thread the record may be terminated or come from another launch, so a caller that
    // cares has to check it.
    if (EventTapRunLoopThread::isTapThread()) return cached;
    if (reconcileOnMain) {
        if (auto value = reconcileOnMain(pid, syncTimeout)) return value;
        return cached;
    }
    if (platform::MainLoop::isMainThread()) {
        if (auto value = syncProcessSnapshotOnMainThread(pid)) return value;
        return cached;
    }
    auto answer = platform::queryMainThread(std::max(0.0, syncTimeout), [pid] { return shared().syncProcessSnapshotOnMainThread(pid); });
    if (answer && *answer) return *answer;
    return cached;
}

// ---- Tests ------------------------------------------------------------------------------------------------------------

void MainThreadUISnapshotCache::reset() {
    // Done before the lock is taken, because ending the observation takes lock_ itself to drop the
    // sample.
    if (isObserving_) endObserving();
    practiceRectsProvider_ = nullptr;
    practiceRectsExcludingWindowProvider_ = nullptr;
    // Declared before the guard so that it is destroyed after it: the old geometry is released
    // once the lock is free again.
    std::shared_ptr<const Geometry> retired;
    std::lock_guard guard(lock_);
    ownInteractiveWindowFrames_.clear();
    hasOwnInteractiveFrames_.store(false, std::memory_order_release);
    ownElevatedOrNonActivatingWindowIDs_.clear();
    mouseDownRecipient_.reset();
    // Counted up instead of set to 0, so a sampling request queued before the reset cannot match
    // the new state by chance.
    ++recipientRevision_;
    pendingRecipientPoint_.reset();
    switcherHUDWindowRects_.clear();
    switcherHUDWindowNumber_.reset();
    ownUnlistedWindowFrames_.clear();
    ignoredOwnWindowIDs_.clear();
    mainDisplayTop_.reset();
    displaySnapshots_.clear();
    retired = geometry_.exchange(std::make_shared<const Geometry>());
    localPracticeQuartzRects_.clear();
    shortcutRecorderActive_ = false;
    practicePanelActiveCount_ = 0;
    // Goes through the setters so that the revisions move on and the answers kept on other threads
    // expire; setting the fields directly would leave those in use.
    setFrontAppLocked({});
    setFrontRecoveryLocked(std::nullopt);
    processesByPID_.clear();
    displayOverlayPIDs_.clear();
    passThroughOverlayPIDs_.clear();
    setInitializedLocked(false);
    activeSessionToken_.reset();
    // Back to 0, so that any token above 0 can start a session again.
    highestSeenSessionToken_ = 0;
    knownMissingPIDs_.clear();
    processRefreshPending_ = false;
    scheduledProcessRefreshes_ = 0;
}

std::optional<MainThreadUISnapshotCache::RecipientSample> MainThreadUISnapshotCache::recipientSampleForTesting() const {
    std::lock_guard guard(lock_);
    return mouseDownRecipient_;
}

std::uint64_t MainThreadUISnapshotCache::recipientRevisionForTesting() const {
    std::lock_guard guard(lock_);
    return recipientRevision_;
}

std::unordered_map<std::uint32_t, Rect> MainThreadUISnapshotCache::ownInteractiveWindowFramesForTesting() const {
    std::lock_guard guard(lock_);
    return ownInteractiveWindowFrames_;
}

std::unordered_set<std::uint32_t> MainThreadUISnapshotCache::elevatedWindowIDsForTesting() const {
    std::lock_guard guard(lock_);
    return ownElevatedOrNonActivatingWindowIDs_;
}

std::unordered_set<std::uint32_t> MainThreadUISnapshotCache::ignoredOwnWindowIDsForTesting() const {
    std::lock_guard guard(lock_);
    return ignoredOwnWindowIDs_;
}

std::vector<Rect> MainThreadUISnapshotCache::localPracticeRectsForTesting() const {
    std::lock_guard guard(lock_);
    return localPracticeQuartzRects_;
}

std::uint64_t MainThreadUISnapshotCache::scheduledProcessRefreshCountForTesting() const {
    std::lock_guard guard(lock_);
    return scheduledProcessRefreshes_;
}

} // namespace morvane
