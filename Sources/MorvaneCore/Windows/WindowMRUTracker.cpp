/*
 * Keeps two lists ordered by recent use, one of windows and one of applications, so a window's or
 * application's rank is its position. An activation moves the application to the front at once,
 * and a queued query then asks for its focused window; accessibility notifications add window
 * changes inside the active application. Two counters discard late answers: the activation epoch
 * voids queued window queries, and the observer generation voids observers that were replaced or
 * detached. One mutex guards the lists, the counters and the observer fields, while accessibility
 * queries and observer setup run outside it on two serial queues. Observation needs an instance
 * held by a shared pointer, because queued jobs refer to it weakly.
 */
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowServerSpaces.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <filesystem>

namespace morvane {

namespace {

constexpr double appElementTimeout = 0.12;
constexpr double notifiedElementTimeout = 0.1;
// A threshold for pruning and not a hard cap: passing 64 entries removes the expired ones, while
// deadlines still running stay in the table.
constexpr std::size_t maxBackoffEntries = 64;
// Registration, detaching and stopping all loop over this list, so a name added here is also
// removed again.
constexpr const char* observedNotifications[] = {"AXFocusedWindowChanged", "AXMainWindowChanged"};

// Keeps the last path component: "/Applications/Foo.app/Contents/MacOS/Foo" gives "Foo". A missing
// or empty path gives no name, and the application is then judged by its other identifiers.
std::optional<std::string> executableNameOf(const platform::RunningApplication& application) {
    if (!application.executablePath || application.executablePath->empty()) return std::nullopt;
    return std::filesystem::path(*application.executablePath).filename().string();
}

} // namespace

// Both limits are raised to at least 1, so the trim after an insertion at the front cannot drop
// the record just added. Limits of 0 and -5 both become 1.
WindowMRUTracker::WindowMRUTracker(platform::ProcessID ownPID, std::int64_t maxWindowRecords, std::int64_t maxAppRecords)
    : now([] { return monotonicNowSeconds(); }), isSelfCheckHost([] { return RuntimeStorage::isTestProcess(); }),
      maxWindowRecords_(std::max<std::int64_t>(maxWindowRecords, 1)), maxAppRecords_(std::max<std::int64_t>(maxAppRecords, 1)),
      ownPID_(ownPID), queryQueue_(std::make_unique<platform::SerialQueue>("fenro.switcher.mru-query")),
      observerQueue_(std::make_unique<platform::SerialQueue>("fenro.switcher.mru-observer")) {}

// By now weak_from_this has expired, so stopObserving has to work without taking a reference to
// the tracker, and it does.
WindowMRUTracker::~WindowMRUTracker() { stopObserving(); }

// The constructor is private, which rules out make_shared. Creating the object under a shared
// pointer is what makes weak_from_this usable in the queued jobs and callbacks.
std::shared_ptr<WindowMRUTracker> WindowMRUTracker::make(platform::ProcessID ownPID, std::int64_t maxWindowRecords,
                                                         std::int64_t maxAppRecords) {
    return std::shared_ptr<WindowMRUTracker>(new WindowMRUTracker(ownPID, maxWindowRecords, maxAppRecords));
}

WindowMRUTracker& WindowMRUTracker::shared() {
    // Lives to process end: queued jobs hold it weakly, so it is owned by a shared pointer.
    static auto* holder = new std::shared_ptr<WindowMRUTracker>([] {
        const auto services = platform::services();
        // Without a workspace service the own process is 0, so the comparisons with ownPID_
        // exclude no real application.
        return make(services->workspace ? services->workspace->currentProcessID() : 0);
    }());
    return **holder;
}

// The caller holds lock_. Erasing before inserting keeps one record per window: with a limit of 3,
// A B C becomes C A B when C is recorded, and recording D then gives D C A and drops B. The owning
// application moves up as well.
void WindowMRUTracker::recordWindowLocked(platform::ProcessID pid, platform::WindowID windowID) {
    const WindowMRURecord record{pid, windowID};
    std::erase(windowRecords_, record);
    windowRecords_.insert(windowRecords_.begin(), record);
    if (static_cast<std::int64_t>(windowRecords_.size()) > maxWindowRecords_) windowRecords_.resize(maxWindowRecords_);
    promoteAppLocked(pid);
}

// The caller holds lock_. This list has its own limit, so an application can fall off its end
// while windows of that process are still recorded.
void WindowMRUTracker::promoteAppLocked(platform::ProcessID pid) {
    std::erase(appOrder_, pid);
    appOrder_.insert(appOrder_.begin(), pid);
    if (static_cast<std::int64_t>(appOrder_.size()) > maxAppRecords_) appOrder_.resize(maxAppRecords_);
}

void WindowMRUTracker::recordAppActivated(platform::ProcessID pid) {
    std::lock_guard guard(lock_);
    // The epoch moves even for the own process or an invalid pid, because a switch to those also
    // makes a pending focused-window answer out of date. Only the promotion is filtered.
    ++workspaceActivationEpoch_;
    if (pid > 0 && pid != ownPID_) promoteAppLocked(pid);
}

// The epoch stays as it is: a focus change inside an application is not an activation, so a query
// already queued for that activation remains valid.
void WindowMRUTracker::recordFocused(platform::ProcessID pid, platform::WindowID windowID) {
    if (pid <= 0 || windowID == 0) return;
    std::lock_guard guard(lock_);
    if (pid != ownPID_) recordWindowLocked(pid, windowID);
}

void WindowMRUTracker::recordSettingsWindowFocused(platform::WindowID windowID) {
    if (windowID == 0) return;
    std::lock_guard guard(lock_);
    // Stops a query still pending for the previously active application from placing its window
    // above the settings window.
    ++workspaceActivationEpoch_;
    recordWindowLocked(ownPID_, windowID);
}

// The application keeps its place in appOrder_, even when this was its last recorded window.
void WindowMRUTracker::removeWindow(platform::ProcessID pid, platform::WindowID windowID) {
    std::lock_guard guard(lock_);
    std::erase(windowRecords_, WindowMRURecord{pid, windowID});
}

void WindowMRUTracker::removeApp(platform::ProcessID pid) {
    {
        std::lock_guard guard(lock_);
        std::erase_if(windowRecords_, [pid](const WindowMRURecord& r) { return r.pid == pid; });
        std::erase(appOrder_, pid);
    }
    // Called after the inner scope has released lock_, so no lock is held across the call into the
    // shared cache.
    CrossSpaceAXWindowCache::shared().removeAll(pid);
}

std::vector<WindowMRURecord> WindowMRUTracker::snapshotRecords() const {
    std::lock_guard guard(lock_);
    return windowRecords_;
}

std::vector<platform::ProcessID> WindowMRUTracker::snapshotAppOrder() const {
    std::lock_guard guard(lock_);
    return appOrder_;
}

// The rank is a zero-based index, so the most recent window has rank 0. An unknown window gives no
// value, which callers must tell apart from a low rank.
std::optional<std::int64_t> WindowMRUTracker::windowRank(platform::ProcessID pid, platform::WindowID windowID) const {
    if (pid <= 0 || windowID == 0) return std::nullopt;
    std::lock_guard guard(lock_);
    const auto it = std::ranges::find(windowRecords_, WindowMRURecord{pid, windowID});
    if (it == windowRecords_.end()) return std::nullopt;
    return it - windowRecords_.begin();
}

std::optional<std::int64_t> WindowMRUTracker::appRank(platform::ProcessID pid) const {
    if (pid <= 0) return std::nullopt;
    std::lock_guard guard(lock_);
    const auto it = std::ranges::find(appOrder_, pid);
    if (it == appOrder_.end()) return std::nullopt;
    return it - appOrder_.begin();
}

void WindowMRUTracker::reset() {
    std::lock_guard guard(lock_);
    // A query queued before the reset would otherwise put its window back into the emptied list.
    // Timeout backoffs and the active observer are left untouched.
    ++workspaceActivationEpoch_;
    windowRecords_.clear();
    appOrder_.clear();
}

std::uint64_t WindowMRUTracker::activationEpoch() const {
    std::lock_guard guard(lock_);
    return workspaceActivationEpoch_;
}

bool WindowMRUTracker::shouldTrack(platform::ProcessID pid, const std::optional<std::string>& bundleIdentifier,
                                   const std::optional<std::string>& localizedName, const std::optional<std::string>& executableName) {
    if (pid <= 0 || pid == ownPID_) return false;
    // A checker that has been set replaces the configured exclusions altogether. In a self-check
    // host without a checker, neither is consulted and only the pid and backoff tests remain.
    if (ignoredAppChecker) {
        if (ignoredAppChecker(bundleIdentifier, localizedName, executableName)) return false;
    } else if (!isSelfCheckHost()) {
        const auto general = ConfigManager::shared().config().general;
        const auto policy = general.exclusionPolicy(bundleIdentifier, localizedName, executableName);
        if (policy && policy->disables(AppExclusionFeature::windowAndTrackpad)) return false;
    }
    // The clock is a replaceable function, so it is read before the lock is taken.
    const double at = now();
    std::lock_guard guard(lock_);
    const auto it = axTimeoutBackoffUntil_.find(pid);
    // A deadline equal to the current time counts as expired, the same boundary that
    // pruneExpiredBackoffsLocked uses.
    return it == axTimeoutBackoffUntil_.end() || it->second <= at;
}

void WindowMRUTracker::noteAXTimeout(platform::ProcessID pid, double seconds) {
    if (pid <= 0) return;
    // The pause lasts at least one second: at time 100, 30 seconds gives 130 and 0.2 seconds gives
    // 101. A later call overwrites the earlier deadline, even with a nearer one.
    const double deadline = now() + std::max(seconds, 1.0);
    std::lock_guard guard(lock_);
    axTimeoutBackoffUntil_[pid] = deadline;
    if (axTimeoutBackoffUntil_.size() > maxBackoffEntries) pruneExpiredBackoffsLocked(now());
}

void WindowMRUTracker::pruneExpiredBackoffsLocked(double at) {
    std::erase_if(axTimeoutBackoffUntil_, [at](const auto& entry) { return entry.second <= at; });
}

// ---- Observation ------------------------------------------------------------------------------

void WindowMRUTracker::startObserving() {
    if (isSelfCheckHost()) return;
    {
        std::lock_guard guard(lock_);
        if (observing_) return;
        // Set before the registration below, so a second caller returns early and does not
        // register twice.
        observing_ = true;
    }
    const auto services = platform::services();
    if (!services->workspace) return;
    std::weak_ptr<WindowMRUTracker> weak = weak_from_this();
    const auto token = services->workspace->observe([weak](const platform::WorkspaceNotification& n) {
        auto self = weak.lock();
        if (!self || !n.application) return;
        using Kind = platform::WorkspaceNotification::Kind;
        if (n.kind == Kind::didActivateApplication) self->handleWorkspaceActivation(*n.application);
        if (n.kind == Kind::didTerminateApplication) self->handleWorkspaceTermination(n.application->pid);
    });
    bool keep = false;
    {
        // stopObserving may have run after the flag was set but before the token was stored, and
        // would have found no token to remove. Checking the flag again here lets this call remove
        // its own registration.
        std::lock_guard guard(lock_);
        keep = observing_;
        if (keep) workspaceToken_ = token;
    }
    if (!keep) {
        services->workspace->removeObserver(token);
        return;
    }
    // An application already in front sends no activation, so its observer is attached directly.
    // It enters the lists only once something is recorded for it.
    if (const auto front = services->workspace->frontmostApplication()) {
        if (shouldTrack(front->pid, front->bundleIdentifier, front->localizedName, executableNameOf(*front))) attachAXObserver(front->pid);
    }
}

// Takes the handles out under the lock and uses them after releasing it, so a second call finds
// nothing left to remove. Advancing both counters voids queued queries and observers still being
// created.
void WindowMRUTracker::stopObserving() {
    std::optional<platform::ObserverID> token;
    std::shared_ptr<platform::AccessibilityObserver> observer;
    std::optional<platform::AccessibilityElement> element;
    {
        std::lock_guard guard(lock_);
        ++workspaceActivationEpoch_;
        ++observerGeneration_;
        observing_ = false;
        token = std::exchange(workspaceToken_, std::nullopt);
        observer = std::exchange(activeAXObserver_, nullptr);
        element = std::exchange(activeAXAppElement_, std::nullopt);
        activeAXObservedPID_ = 0;
    }
    if (token) {
        if (const auto services = platform::services(); services->workspace) services->workspace->removeObserver(*token);
    }
    if (observer && element) {
        // Runs on the calling thread and not on observerQueue_, so the removal has finished before
        // a destructor goes on to destroy the queues.
        for (const char* name : observedNotifications) (void)observer->removeNotification(*element, name);
    }
}

// Changes the observer first, then advances the epoch and promotes the application, and queues the
// window query last. An ineligible application is still promoted unless it is the own process, but
// the previous observer goes and no query runs.
void WindowMRUTracker::handleWorkspaceActivation(const platform::RunningApplication& application) {
    const auto pid = application.pid;
    const bool eligible = shouldTrack(pid, application.bundleIdentifier, application.localizedName, executableNameOf(application));
    if (eligible) {
        attachAXObserver(pid);
    } else {
        detachAXObserver();
    }
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(lock_);
        // The query carries this exact value. If application A activates at epoch 5 and B at 6
        // before A's answer arrives, A's window is dropped.
        epoch = ++workspaceActivationEpoch_;
        if (pid > 0 && pid != ownPID_) promoteAppLocked(pid);
    }
    if (!eligible) return;
    std::weak_ptr<WindowMRUTracker> weak = weak_from_this();
    queryQueue_->async([weak, pid, epoch] {
        if (auto self = weak.lock()) self->queryFocusedWindow(pid, epoch);
    });
}

void WindowMRUTracker::handleWorkspaceTermination(platform::ProcessID pid) {
    bool observed = false;
    {
        std::lock_guard guard(lock_);
        // Only read here and acted on after the scope, because detachAXObserver locks the same
        // non-recursive mutex.
        observed = pid == activeAXObservedPID_;
    }
    if (observed) detachAXObserver();
    removeApp(pid);
}

void WindowMRUTracker::queryFocusedWindow(platform::ProcessID pid, std::uint64_t epoch) {
    const auto app = platform::Accessibility::applicationElement(pid);
    const auto read = AXLive::copy(app, "AXFocusedWindow", appElementTimeout);
    if (!read) {
        // Only a call that could not complete starts the 30-second backoff; other errors end this
        // query without pausing the application.
        if (read.error() == platform::AccessibilityError::cannotComplete) noteAXTimeout(pid, axTimeoutBackoff);
        return;
    }
    const auto window = read->asElement();
    if (!window) return;
    AXLive::setTimeout(*window, appElementTimeout);
    const auto number = AccessibilityWindowHelper::resolveWindowId(*window, 4, 0.1);
    if (!number || *number == 0 || pid <= 0 || pid == ownPID_) return;
    std::lock_guard guard(lock_);
    // Any activation meanwhile makes this answer stale.
    if (workspaceActivationEpoch_ == epoch) recordWindowLocked(pid, *number);
}

void WindowMRUTracker::attachAXObserver(platform::ProcessID pid) {
    {
        std::lock_guard guard(lock_);
        // A repeated activation of the observed application keeps the working observer instead of
        // rebuilding it.
        if (pid == activeAXObservedPID_ && activeAXObserver_ && pid > 0) return;
    }
    detachAXObserver();
    bool observing = false;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        observing = observing_;
        // Issued only while observing. Creation jobs queued under an earlier number then fail
        // their currency check.
        if (observing) generation = ++observerGeneration_;
    }
    if (!observing || pid <= 0 || pid == ownPID_ || isSelfCheckHost()) return;
    std::weak_ptr<WindowMRUTracker> weak = weak_from_this();
    observerQueue_->async([weak, pid, generation] {
        if (auto self = weak.lock()) self->createAXObserver(pid, generation);
    });
}

void WindowMRUTracker::detachAXObserver() {
    std::shared_ptr<platform::AccessibilityObserver> observer;
    std::optional<platform::AccessibilityElement> element;
    {
        std::lock_guard guard(lock_);
        ++observerGeneration_;
        observer = std::exchange(activeAXObserver_, nullptr);
        element = std::exchange(activeAXAppElement_, std::nullopt);
        activeAXObservedPID_ = 0;
    }
    if (!observer || !element) return;
    // The job owns copies of the observer and element, since the fields are already cleared and
    // may soon hold a successor.
    observerQueue_->async([observer, element = *element] {
        AXLive::setTimeout(element, 0.08);
        for (const char* name : observedNotifications) (void)observer->removeNotification(element, name);
    });
}

// Runs on the observer queue and checks the generation between its slow steps. The observer is
// published only if at least one notification was registered and no detach, stop or newer attach
// has intervened.
void WindowMRUTracker::createAXObserver(platform::ProcessID pid, std::uint64_t generation) {
    const auto current = [this, generation] {
        std::lock_guard guard(lock_);
        return isObserverCurrentLocked(generation);
    };
    if (!current()) return;
    const auto services = platform::services();
    if (!services->accessibility) return;
    std::weak_ptr<WindowMRUTracker> weak = weak_from_this();
    // The callback holds the tracker weakly and carries the generation it was made for: a
    // detached observer's late notification finds a newer generation and records nothing.
    auto created = services->accessibility->createObserver(pid, [weak, pid, generation](const platform::AccessibilityElement& element,
                                                                                        const std::string&) {
        if (auto self = weak.lock()) self->handleAXNotification(pid, generation, element);
    });
    if (!created || !*created) return;
    auto observer = *created;
    if (!current()) return;
    const auto app = platform::Accessibility::applicationElement(pid);
    AXLive::setTimeout(app, appElementTimeout);
    bool registered = false;
    for (const char* name : observedNotifications) {
        const auto result = observer->addNotification(app, name);
        if (result == platform::AccessibilityError::cannotComplete) noteAXTimeout(pid, axTimeoutBackoff);
        // A notification that was already registered will still arrive, so it counts as success.
        // One of the two names is enough to keep the observer.
        registered = registered || result == platform::AccessibilityError::success ||
                     result == platform::AccessibilityError::notificationAlreadyRegistered;
        if (!current()) break;
    }
    {
        std::lock_guard guard(lock_);
        // The check and the assignments share one lock. A detach falling between them would
        // otherwise find empty fields and leave this observer registered.
        if (registered && isObserverCurrentLocked(generation)) {
            activeAXObserver_ = observer;
            activeAXAppElement_ = app;
            activeAXObservedPID_ = pid;
            return;
        }
    }
    // Reached when nothing was registered or the generation moved on. Both names are removed,
    // however far the loop got.
    AXLive::setTimeout(app, 0.08);
    for (const char* name : observedNotifications) (void)observer->removeNotification(app, name);
}

void WindowMRUTracker::handleAXNotification(platform::ProcessID pid, std::uint64_t generation,
                                            const platform::AccessibilityElement& element) {
    if (pid <= 0 || pid == ownPID_) return;
    // The quick route: an element that yields its window number directly is recorded at once,
    // guarded by the generation alone.
    const auto direct = AXLive::windowNumber(element);
    std::uint64_t epoch = 0;
    {
        std::lock_guard guard(lock_);
        if (observerGeneration_ != generation) return;
        if (direct && *direct != 0) {
            recordWindowLocked(pid, *direct);
            return;
        }
        // Captured when the notification arrives, so an activation during the queued lookup below
        // makes its answer stale.
        epoch = workspaceActivationEpoch_;
    }
    std::weak_ptr<WindowMRUTracker> weak = weak_from_this();
    queryQueue_->async([weak, pid, epoch, element] {
        auto self = weak.lock();
        if (!self) return;
        AXLive::setTimeout(element, notifiedElementTimeout);
        auto number = AccessibilityWindowHelper::resolveWindowId(element, 4, 0.08);
        // When the element cannot be resolved to a window, the application's current focused
        // window is used in its place.
        if (!number) {
            const auto app = platform::Accessibility::applicationElement(pid);
            const auto read = AXLive::copy(app, "AXFocusedWindow", appElementTimeout);
            if (!read && read.error() == platform::AccessibilityError::cannotComplete) self->noteAXTimeout(pid, axTimeoutBackoff);
            if (read) {
                if (const auto focused = read->asElement()) {
                    AXLive::setTimeout(*focused, notifiedElementTimeout);
                    number = AccessibilityWindowHelper::resolveWindowId(*focused, 4, 0.08);
                }
            }
        }
        if (!number || *number == 0) return;
        std::lock_guard guard(self->lock_);
        if (self->workspaceActivationEpoch_ == epoch) self->recordWindowLocked(pid, *number);
    });
}

} // namespace morvane
