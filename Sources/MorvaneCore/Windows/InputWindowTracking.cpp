#include "MorvaneCore/Windows/InputWindowTracking.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Screen/ScreenCoordinateSpace.hpp"
#include "MorvaneCore/Windows/FrontmostExclusion.hpp"
#include "MorvaneCore/Windows/InputIgnoredWindows.hpp"
#include "MorvaneCore/Windows/InputWindowCache.hpp"
#include "MorvaneCore/Windows/MainThreadHandoff.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <fmt/format.h>
#include "Platform/Displays.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

namespace morvane {
namespace {

constexpr double throttle = 0.016;
constexpr double idleAfter = 2.0;
constexpr double idleAfterWithoutSnapshot = 4.0;
constexpr double freshAge = 0.5;
constexpr double ninf = -std::numeric_limits<double>::infinity();

struct TrackedFront {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<std::string> executableName;
    bool operator==(const TrackedFront&) const = default;
};

// The last answer to "is the front application excluded from everything", for the configuration
// and front application it was worked out for. Every pointer note asks, and the answer changes only
// with one of those two, while working it out builds and compares every name the application goes by.
struct ExclusionAnswer {
    std::shared_ptr<const AppConfig> config;
    TrackedFront front;
    bool excluded = false;
    // The mirror's revision of the front application, when the answer was worked out from it.
    std::optional<std::uint64_t> mirrorRevision;
};

struct Tracker {
    std::mutex lock;
    bool trackingActive = false;
    bool isIdle = false;
    double lastActivityTime = ninf;
    double lastRequestTime = ninf;
    platform::TimerHandle idleTimer;
    bool hasIdleTimer = false;
    double idleCheckAt = 0;
    bool lastHealthy = false;
    std::optional<std::uint64_t> sessionToken;
    std::uint64_t highestSessionToken = 0;
    std::vector<platform::ObserverID> workspaceObservers;
    std::optional<platform::ObserverID> screenObserver;
    std::shared_ptr<platform::Workspace> observedWorkspace;
    std::shared_ptr<platform::Displays> observedDisplays;
    // The window server whose change notices keep the snapshot current (told once per server).
    std::weak_ptr<platform::WindowServer> followedServer;
    std::optional<TrackedFront> trackedFront;
    // Grows at every assignment or reset of trackedFront (under lock), read without it.
    std::atomic<std::uint64_t> trackedFrontRevision{0};
    std::map<platform::WindowID, platform::ProcessID> confirmed;
    std::optional<ExclusionAnswer> lastExclusion;
};

Tracker& tracker() {
    static auto* t = new Tracker();
    return *t;
}

double now() { return platform::clock().uptime(); }

bool proceeds(Tracker& t, bool force, double at) {
    if (force || at < t.lastRequestTime || at - t.lastRequestTime >= throttle) {
        t.lastRequestTime = at;
        return true;
    }
    return false;
}

// One check, when the pointer will have rested long enough to be idle; none while one is armed.
// The snapshot needs no reading on a timer meanwhile: the window server's notices tell when it
// goes out of date (see InputWindowCache), and pointer activity reads it where the pointer is.
void armIdleCheck(Tracker& t, double at, double limit) { // t.lock held
    if (!t.trackingActive || t.hasIdleTimer) return;
    const double wait = at < t.lastActivityTime ? limit : std::max(0.01, limit - (at - t.lastActivityTime));
    t.idleTimer = platform::MainLoop::shared().after(wait, [] { inputWindowIdleTick(); });
    t.hasIdleTimer = true;
    t.idleCheckAt = at + wait;
}

// The armed check, moved to when the pointer will have rested since its latest activity. Any
// thread: the main loop's timers are set and cancelled from anywhere without waking it.
void moveIdleCheckToLatestActivity() {
    auto& t = tracker();
    platform::TimerHandle earlier;
    {
        std::lock_guard guard(t.lock);
        if (!t.trackingActive || !t.hasIdleTimer || t.isIdle) return;
        const double at = now();
        if (at >= t.lastActivityTime && t.idleCheckAt >= t.lastActivityTime + idleAfter) return;
        earlier = std::exchange(t.idleTimer, {});
        earlier.cancel();
        t.hasIdleTimer = false;
        armIdleCheck(t, at, idleAfter);
    }
}

// Any thread: the check is a main-loop timer, and those are set from anywhere without waking the
// main thread (the tap thread's first note after a rest would otherwise wake it only to set one).
void ensureInputWindowIdleTimer() {
    auto& t = tracker();
    std::lock_guard guard(t.lock);
    armIdleCheck(t, now(), idleAfter);
}

void dropIdleTimer(Tracker& t) {
    platform::TimerHandle timer;
    {
        std::lock_guard guard(t.lock);
        timer = t.idleTimer;
        t.idleTimer = {};
        t.hasIdleTimer = false;
    }
    timer.cancel();
}

std::vector<platform::Rect> liveDisplayRects() {
    std::vector<platform::Rect> out;
    for (const auto& pair : quartzDisplayFrames()) out.push_back(pair.frame);
    return out;
}

void postHealth(bool healthy) {
    bool changed = false;
    {
        auto& t = tracker();
        std::lock_guard guard(t.lock);
        changed = t.lastHealthy != healthy;
        t.lastHealthy = healthy;
    }
    if (changed) platform::NotificationCenter::defaultCenter().post(std::string(inputHealthChangedNotification));
}

void teardown(Tracker& t) {
    std::vector<platform::ObserverID> observers;
    std::optional<platform::ObserverID> screen;
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<platform::Displays> displays;
    {
        std::lock_guard guard(t.lock);
        observers.swap(t.workspaceObservers);
        screen = t.screenObserver;
        t.screenObserver.reset();
        workspace = std::move(t.observedWorkspace);
        displays = std::move(t.observedDisplays);
    }
    if (workspace) {
        for (auto id : observers) workspace->removeObserver(id);
    }
    if (displays && screen) displays->removeObserver(*screen);
    dropIdleTimer(t);
    InputWindowCache::shared().invalidate();
}

void frontFromPlatform() {
    const auto services = platform::services();
    setTrackedFrontApplication(services->workspace ? services->workspace->frontmostApplication() : std::nullopt);
}

void handleWorkspace(const platform::WorkspaceNotification& note) {
    using K = platform::WorkspaceNotification::Kind;
    auto& cache = InputWindowCache::shared();
    switch (note.kind) {
    case K::didActivateApplication:
        if (note.application) {
            setTrackedFrontApplication(note.application);
        } else {
            frontFromPlatform();
        }
        cache.setIdleHold(false);
        break;
    case K::didDeactivateApplication:
    case K::didHideApplication:
    case K::didUnhideApplication:
    case K::didTerminateApplication:
        frontFromPlatform();
        cache.setIdleHold(false);
        break;
    case K::activeSpaceDidChange:
        frontFromPlatform();
        cache.invalidate();
        break;
    default: return;
    }
    refreshInputWindows(std::nullopt, true, true);
}

} // namespace

bool isInputWindowTrackingEnabled() { return true; }

void setTrackedFrontApplication(const std::optional<platform::RunningApplication>& application) {
    TrackedFront front;
    if (application) {
        if (const auto snapshot = CachedProcessSnapshot::of(*application)) {
            front = {snapshot->bundleIdentifier, snapshot->localizedName, snapshot->executableName};
        }
    }
    auto& t = tracker();
    std::lock_guard guard(t.lock);
    t.trackedFront = std::move(front);
    t.trackedFrontRevision.fetch_add(1, std::memory_order_release);
}

bool isFrontmostAppFullyExcluded() {
    auto& t = tracker();
    auto snapshot = ConfigManager::shared().configSnapshot();
    // Every pointer note asks, several a click: each thread keeps its last answer about the
    // tracked front application and trusts it, without the lock, while neither the configuration
    // (held, so never another at the same address) nor the tracked front moved on.
    struct TrackedAnswer {
        std::shared_ptr<const AppConfig> config;
        std::uint64_t revision = 0;
        bool excluded = false;
    };
    thread_local TrackedAnswer memo;
    if (snapshot && memo.config == snapshot && memo.revision == t.trackedFrontRevision.load(std::memory_order_acquire)) {
        return memo.excluded;
    }
    const auto kept = [&](const TrackedFront& front) {
        return t.lastExclusion && t.lastExclusion->config == snapshot && t.lastExclusion->front == front;
    };
    std::optional<TrackedFront> front;
    // The mirror's revision of `front`, when it was read from the mirror.
    std::optional<std::uint64_t> mirrored;
    // The tracked front's revision, when `front` is the tracked front.
    std::optional<std::uint64_t> tracked;
    {
        std::lock_guard guard(t.lock);
        if (t.trackedFront) {
            if (!snapshot) return false;
            const auto revision = t.trackedFrontRevision.load(std::memory_order_relaxed);
            if (kept(*t.trackedFront)) {
                memo = {snapshot, revision, t.lastExclusion->excluded};
                return memo.excluded;
            }
            front = t.trackedFront;
            tracked = revision;
        }
    }
    if (!front) {
        if (platform::MainLoop::isMainThread()) {
            frontFromPlatform();
            std::lock_guard guard(t.lock);
            front = t.trackedFront;
        } else {
            // Every pointer note of the tap thread asks: the mirrored front application is copied
            // only when it changed since the kept answer was worked out.
            auto& mirror = MainThreadUISnapshotCache::shared();
            if (snapshot) {
                const std::uint64_t revision = mirror.frontAppRevision();
                std::lock_guard guard(t.lock);
                if (t.lastExclusion && t.lastExclusion->config == snapshot && t.lastExclusion->mirrorRevision == revision) {
                    return t.lastExclusion->excluded;
                }
            }
            std::uint64_t revision = 0;
            auto app = mirror.snapshotFrontApp(revision);
            front = TrackedFront{std::move(app.bundleId), std::move(app.processName), std::move(app.executableName)};
            mirrored = revision;
        }
    }
    if (!front) return false;
    if (!snapshot) return false;
    {
        std::lock_guard guard(t.lock);
        if (kept(*front)) {
            if (mirrored) t.lastExclusion->mirrorRevision = mirrored;
            return t.lastExclusion->excluded;
        }
    }
    auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    const auto policy = snapshot->general.exclusionPolicy(view(front->bundleIdentifier), view(front->localizedName),
                                                          view(front->executableName));
    const bool excluded = policy && policy->isBlockAll();
    if (tracked) memo = {snapshot, *tracked, excluded};
    std::lock_guard guard(t.lock);
    t.lastExclusion = ExclusionAnswer{std::move(snapshot), std::move(*front), excluded, mirrored};
    return excluded;
}

void startInputWindowTracking(std::uint64_t token, bool force) {
    if (!platform::MainLoop::isMainThread() || !isInputWindowTrackingEnabled()) return;
    auto& t = tracker();
    {
        std::unique_lock guard(t.lock);
        if (force) {
            t.sessionToken.reset();
        } else if (!t.sessionToken || *t.sessionToken != token) {
            if (t.highestSessionToken >= token) return;
            t.sessionToken = token;
            t.highestSessionToken = token;
        }
        if (t.trackingActive) {
            t.isIdle = false;
            t.lastActivityTime = now();
            guard.unlock();
            ensureInputWindowIdleTimer();
            return;
        }
        t.trackingActive = true;
        t.isIdle = false;
        t.lastRequestTime = ninf;
        t.lastActivityTime = now();
        t.lastHealthy = false;
        t.confirmed.clear();
    }
    InputWindowCache::shared().invalidate();
    frontFromPlatform();
    refreshInputWindows(std::nullopt, true, true);
    const auto services = platform::services();
    std::vector<platform::ObserverID> observers;
    std::optional<platform::ObserverID> screen;
    if (services->workspace) observers.push_back(services->workspace->observe(handleWorkspace));
    if (services->displays) {
        screen = services->displays->observeScreenParameters([] {
            InputWindowCache::shared().invalidate();
            refreshInputWindows(std::nullopt, true, true);
        });
    }
    bool follow = false;
    {
        std::lock_guard guard(t.lock);
        t.workspaceObservers = std::move(observers);
        t.screenObserver = screen;
        t.observedWorkspace = services->workspace;
        t.observedDisplays = services->displays;
        follow = services->windowServer && t.followedServer.lock() != services->windowServer;
        if (follow) t.followedServer = services->windowServer;
    }
    // A window that opens, closes or moves while the pointer rests is read at once where it rests,
    // instead of the snapshot from before the change being held. The notices come on whichever
    // thread learns of the change and only ask for a read in the background; with tracking
    // stopped the cache holds no snapshot and they ask for nothing.
    if (follow) services->windowServer->observeWindowChanges([] { InputWindowCache::shared().windowsChanged(); });
    ensureInputWindowIdleTimer();
}

bool stopInputWindowTracking(std::uint64_t token) {
    auto& t = tracker();
    {
        std::lock_guard guard(t.lock);
        if (!t.sessionToken || *t.sessionToken != token) return false;
        t.sessionToken.reset();
        t.trackingActive = false;
        t.isIdle = false;
        t.trackedFront.reset();
        t.trackedFrontRevision.fetch_add(1, std::memory_order_release);
        t.confirmed.clear();
    }
    teardown(t);
    return true;
}

void refreshInputWindows(std::optional<platform::Point> point, bool force, bool markActivity) {
    if (!platform::MainLoop::isMainThread() || !isInputWindowTrackingEnabled()) return;
    const double at = now();
    bool wasIdle = false;
    bool go = false;
    {
        auto& t = tracker();
        std::lock_guard guard(t.lock);
        if (markActivity) {
            wasIdle = t.isIdle;
            t.isIdle = false;
            t.lastActivityTime = at;
        }
        go = proceeds(t, force, at);
    }
    auto& cache = InputWindowCache::shared();
    if (wasIdle) {
        if (!force) cache.setIdleHold(false);
        ensureInputWindowIdleTimer();
    }
    if (!go) return;
    if (isFrontmostAppFullyExcluded()) {
        cache.invalidate();
        return;
    }
    platform::Point p;
    if (point) {
        p = *point;
    } else {
        const auto services = platform::services();
        if (!services->inputEvents) return;
        p = services->inputEvents->pointerLocation();
    }
    cache.requestRead(p, liveDisplayRects(), InputIgnoredWindows::liveIDs(), force);
}

void noteInputPointerRelease() {
    if (!isInputWindowTrackingEnabled()) return;
    {
        // Nothing to move while no check is armed (at rest, the release's activity arms one).
        auto& t = tracker();
        std::lock_guard guard(t.lock);
        if (!t.trackingActive || !t.hasIdleTimer || t.isIdle) return;
    }
    // Here and now, whichever thread: posted to the main loop it would wake the main thread at
    // every release only to move a timer.
    moveIdleCheckToLatestActivity();
}

void refreshInputWindowSnapshotNow(platform::Point point) { noteInputPointer(true, true, false, point); }

void noteInputPointer(bool force, bool offerToSnapshotCache, bool releaseIdleHold, platform::Point point) {
    auto& cache = InputWindowCache::shared();
    if (releaseIdleHold) cache.setIdleHold(false);
    if (platform::MainLoop::isMainThread()) {
        refreshInputWindows(point, force, true);
        return;
    }
    if (!isInputWindowTrackingEnabled()) return;
    const double at = now();
    bool wasIdle = false;
    bool go = false;
    {
        auto& t = tracker();
        std::lock_guard guard(t.lock);
        wasIdle = t.isIdle;
        t.isIdle = false;
        t.lastActivityTime = at;
        go = proceeds(t, force, at);
    }
    if (wasIdle) {
        if (releaseIdleHold || !force) cache.setIdleHold(false);
        ensureInputWindowIdleTimer();
    }
    if (!go) return;
    if (isFrontmostAppFullyExcluded()) {
        cache.invalidate();
        return;
    }
    auto& mirror = MainThreadUISnapshotCache::shared();
    // Read in place: a request the throttle turns away or the stored snapshot stands for (the
    // most of them) copies nothing.
    const auto geometry = mirror.geometry();
    if (offerToSnapshotCache) mirror.noteRecipientCandidate(point);
    cache.requestRead(point, geometry->displayRects, geometry->ignored, force);
}

void inputWindowIdleTick() {
    auto& t = tracker();
    auto& cache = InputWindowCache::shared();
    // The check that brought us here is over; the next one, if any, is armed below.
    dropIdleTimer(t);
    const double at = now();
    double last = 0;
    {
        std::lock_guard guard(t.lock);
        last = t.lastActivityTime;
    }
    const double idle = at - last;
    // A usable snapshot, or a front application the engine leaves alone entirely (the dearer
    // question, asked only without a snapshot).
    bool fresh = cache.cachedSnapshot(true, freshAge) != nullptr;
    const bool excluded = !fresh && isFrontmostAppFullyExcluded();
    if (at < last || idle < idleAfter) {
        // The pointer moved since the check was armed: looked at again once it has rested.
        {
            std::lock_guard guard(t.lock);
            armIdleCheck(t, at, idleAfter);
        }
        postHealth(fresh || excluded);
        return;
    }
    if (!excluded && !fresh && idle < idleAfterWithoutSnapshot) {
        // At rest with nothing to hold: one read where the pointer rests, here and now, so that its
        // answer is held at once instead of by a second check that would wake the idle program.
        if (const auto services = platform::services(); services->inputEvents) {
            const InputWindowRead read{services->inputEvents->pointerLocation(), liveDisplayRects(), InputIgnoredWindows::liveIDs()};
            if (std::isfinite(read.point.x) && std::isfinite(read.point.y)) fresh = cache.readNow(read) != nullptr;
        }
    }
    if (!excluded && !fresh && idle < idleAfterWithoutSnapshot) {
        // The read failed: one more in the background, looked at once more later.
        refreshInputWindows(std::nullopt, false, false);
        std::lock_guard guard(t.lock);
        armIdleCheck(t, at, idleAfterWithoutSnapshot);
    } else {
        // A snapshot is only kept while the front application is not excluded (a read then
        // forgets it, and a change of the front application reads again): no need to ask.
        if (fresh) cache.setIdleHold(true);
        std::lock_guard guard(t.lock);
        t.isIdle = true;
    }
    postHealth(excluded || fresh);
}

InputWindowTrackingState inputWindowTrackingState() {
    auto& t = tracker();
    std::lock_guard guard(t.lock);
    return {t.trackingActive,
            t.isIdle,
            t.hasIdleTimer,
            t.hasIdleTimer ? t.idleCheckAt : 0.0,
            t.lastHealthy,
            t.sessionToken,
            t.highestSessionToken,
            t.workspaceObservers.size() + (t.screenObserver ? 1u : 0u)};
}

void resetInputWindowTrackingForTesting() {
    auto& t = tracker();
    teardown(t);
    std::lock_guard guard(t.lock);
    t.trackingActive = false;
    t.isIdle = false;
    t.lastActivityTime = ninf;
    t.lastRequestTime = ninf;
    t.lastHealthy = false;
    t.sessionToken.reset();
    t.highestSessionToken = 0;
    t.trackedFront.reset();
    t.trackedFrontRevision.fetch_add(1, std::memory_order_release);
    t.lastExclusion.reset();
    t.confirmed.clear();
}

std::map<platform::WindowID, platform::ProcessID> confirmedPassThroughWindows() {
    auto& t = tracker();
    std::lock_guard guard(t.lock);
    return t.confirmed;
}

namespace {

// A display under the point whose area the window covers at least 95 %.
bool coversDisplayUnderPoint(const platform::Rect& frame, platform::Point point, const std::vector<platform::Rect>& displays) {
    for (const auto& d : displays) {
        if (!isValidWindowFrame(d) || !d.grown(2).contains(point)) continue;
        const double x0 = std::max(frame.minX(), d.minX()), y0 = std::max(frame.minY(), d.minY());
        const double x1 = std::min(frame.maxX(), d.maxX()), y1 = std::min(frame.maxY(), d.maxY());
        if (x1 <= x0 || y1 <= y0) continue;
        if ((x1 - x0) * (y1 - y0) >= 0.95 * d.size.width * d.size.height) return true;
    }
    return false;
}

struct Candidate {
    WindowServerWindow window;
    double layer = 0;
    std::optional<std::string> owner;
    bool looksLikeOverlay = false;
};

} // namespace

std::set<platform::WindowID> confirmPassThroughOverlays(platform::Point point, const std::vector<platform::WindowRow>& rows,
                                                        const std::vector<ParsedWindowRow>& parsed,
                                                        const std::vector<platform::Rect>& displays,
                                                        std::optional<PointerWindowIdentity> pointerHit) {
    const auto services = platform::services();
    const int level = services->windowServer ? services->windowServer->windowLevel(platform::WindowLevelKey::popUpMenu) : 101;
    std::vector<Candidate> candidates;
    for (const auto& entry : parsed) {
        if (!entry.window.frame.grown(2).contains(point) || entry.row >= rows.size()) continue;
        const auto& row = rows[entry.row];
        Candidate c{entry.window, WindowRowRead::layerNumber(row).value_or(0), WindowRowRead::string(row, platform::WindowRowKey::ownerName)};
        c.looksLikeOverlay = (c.layer > 0 && c.layer < level) ||
                             (std::isfinite(c.layer) && c.layer > level + 4 && coversDisplayUnderPoint(c.window.frame, point, displays));
        candidates.push_back(std::move(c));
    }
    std::vector<Candidate> newlyConfirmed;
    std::set<platform::WindowID> result;
    {
        auto& t = tracker();
        std::lock_guard guard(t.lock);
        // A confirmed window that is gone, or whose number another process now holds, is forgotten
        // (the confirmed ones are few: each is looked up among the parsed rows).
        std::erase_if(t.confirmed, [&](const auto& confirmed) {
            const auto it = std::find_if(parsed.begin(), parsed.end(), [&](const ParsedWindowRow& entry) { return entry.window.id == confirmed.first; });
            return it == parsed.end() || it->window.pid != confirmed.second;
        });
        if (pointerHit && pointerHit->windowID != 0 && pointerHit->pid > 0) {
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                if (candidates[i].window.id != pointerHit->windowID || candidates[i].window.pid != pointerHit->pid) continue;
                if (i == 0) {
                    t.confirmed.erase(pointerHit->windowID);
                } else if (std::all_of(candidates.begin(), candidates.begin() + static_cast<long>(i),
                                       [](const Candidate& c) { return c.looksLikeOverlay; })) {
                    for (std::size_t k = 0; k < i; ++k) {
                        const auto& c = candidates[k];
                        if (!t.confirmed.contains(c.window.id)) newlyConfirmed.push_back(c);
                        t.confirmed[c.window.id] = c.window.pid;
                    }
                }
                break;
            }
        }
        for (const auto& [id, pid] : t.confirmed) result.insert(id);
    }
    for (const auto& c : newlyConfirmed) {
        if (!(std::isfinite(c.layer) && c.layer > level + 4 && coversDisplayUnderPoint(c.window.frame, point, displays))) continue;
        FenroLog::info("InputCapture", fmt::format("已识别可穿透的全屏浮层（如会议共享边框），手势改为作用于下方窗口 window={} pid={} owner={} layer={}",
                                                   c.window.id, c.window.pid, c.owner.value_or("?"),
                                                   static_cast<long long>(c.layer)));
    }
    return result;
}

std::set<platform::WindowID> confirmPassThroughOverlays(platform::Point point, const std::vector<platform::WindowRow>& rows,
                                                        const std::vector<platform::Rect>& displays,
                                                        std::optional<PointerWindowIdentity> pointerHit) {
    return confirmPassThroughOverlays(point, rows, parseWindowRows(rows), displays, pointerHit);
}

} // namespace morvane
