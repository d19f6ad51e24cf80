/*
 * Turns workspace notifications and accessibility callbacks into focus recovery events. One entry
 * at a time watches the front process and is replaced after each activation. An entry starts on
 * the main thread, creates its observer and registers on the serial queue, then returns to the
 * main thread to adopt the observer. Each step asks again whether the entry is still current,
 * because the front process may change between the hops. Clearing the outer flag ends the
 * observation and its entry together, and no code here sets it again, so a stopped observation
 * reports no more events.
 */
#include "MorvaneCore/Windows/FocusNativeObservation.hpp"

#include "MorvaneCore/Actions/MonotonicClock.hpp"
#include "MorvaneCore/Configuration/AppExclusionPolicy.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Windows/WindowMRUTracker.hpp"
#include "MorvaneCore/Windows/AppSwitchHistory.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/MainThreadSync.hpp"
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <cmath>
#include <filesystem>

namespace morvane {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;

constexpr double elementTimeout = 0.15;
// Counted in seconds from the creation of the entry. An adoption at 0.9 s puts the retry at about
// 1.4 s, still inside the window; one at 1.1 s puts it at 1.6 s, where it does nothing.
constexpr double registrationWindow = 1.5;
constexpr double retryDelay = 0.5;

platform::SerialQueue& focusObservationQueue() {
    // Allocated once and not deleted, so work still queued while the process exits does not meet a
    // destroyed queue.
    static auto* queue = new platform::SerialQueue("fenro.focus.observation");
    return *queue;
}

std::optional<platform::WindowID> windowIdOf(const AccessibilityElement& element) {
    const auto id = AccessibilityWindowHelper::resolveWindowId(element, 32, 0.12);
    if (!id || *id == 0) return std::nullopt;
    return id;
}

} // namespace

std::shared_ptr<FocusNativeObservation> FocusNativeObservation::create(Handler event) {
    return std::shared_ptr<FocusNativeObservation>(new FocusNativeObservation(std::move(event)));
}

void FocusNativeObservation::start() { start(RuntimeStorage::isTestProcess()); }

void FocusNativeObservation::start(bool isTestProcess) {
    if (!platform::MainLoop::isMainThread() || isTestProcess) return;
    const auto services = platform::services();
    if (!services->workspace) return;
    // The workspace callback holds the observation weakly, so a registration left in place does
    // not keep it alive.
    std::weak_ptr<FocusNativeObservation> weak = weak_from_this();
    workspace_.push_back(services->workspace->observe([weak](const platform::WorkspaceNotification& n) {
        if (auto self = weak.lock()) self->handleWorkspace(n);
    }));
    // The application already in front sends no new activation, so its entry has to be made here.
    refreshEntry();
}

void FocusNativeObservation::stop() {
    // The flag goes first, so blocks already on the queue or on their way to the main thread find
    // it cleared and report nothing.
    flag_->clear();
    if (entry_) entry_->stop();
    entry_.reset();
    const auto services = platform::services();
    for (const auto id : workspace_) {
        if (services->workspace) services->workspace->removeObserver(id);
    }
    workspace_.clear();
}

void FocusNativeObservation::handleWorkspace(const platform::WorkspaceNotification& n) {
    using Kind = platform::WorkspaceNotification::Kind;
    if (n.kind == Kind::didTerminateApplication) {
        // A termination is reported only for a process that can still be identified.
        if (!n.application || n.application->pid <= 0) return;
        auto app = *n.application;
        app.isTerminated = false;
        const auto launched = ProcessLaunchIdentity::safeLaunchTimeInterval(app, {});
        // A pid can be reused, so the launch time is needed to say which process ended. Without a
        // finite, positive one, neither the tracker nor the handler hears of the termination.
        if (!launched || !std::isfinite(*launched) || *launched <= 0) return;
        WindowMRUTracker::shared().removeApp(n.application->pid);
        // The tracker has dropped the process by now whether or not the observation still runs;
        // the flag decides about the event alone.
        if (flag_->read()) event_(FocusRecoveryEvent::processTerminated({n.application->pid, *launched}));
        return;
    }
    if (!flag_->read()) return;
    if (n.kind == Kind::didActivateApplication) {
        if (n.application) {
            const auto pid = n.application->pid;
            AppSwitchHistory::shared().recordActive(pid, false);
            WindowMRUTracker::shared().recordAppActivated(pid);
        }
        // The event goes out even when the notification names no application; the two histories
        // are updated just when it does.
        event_(FocusRecoveryEvent::activated(FocusRecoveryProcess::fromApplication(n.application)));
        refreshEntry();
    } else if (n.kind == Kind::didDeactivateApplication) {
        event_(FocusRecoveryEvent::check());
    }
}

void FocusNativeObservation::refreshEntry() {
    // The old entry is stopped before any early return, so the cases below that are not watched
    // leave no entry behind.
    if (entry_) entry_->stop();
    entry_.reset();
    if (!flag_->read()) return;
    const auto front = FocusRecoveryProcess::frontmost();
    const auto services = platform::services();
    // This process is not watched for its own focus changes.
    if (!front || (services->workspace && front->pid == services->workspace->currentProcessID())) return;
    // An application excluded from the window features is not watched at all.
    if (const auto app = services->workspace ? services->workspace->application(front->pid) : std::nullopt) {
        std::optional<std::string> executable;
        if (app->executablePath) executable = std::filesystem::path(*app->executablePath).filename().string();
        const auto config = ConfigManager::shared().configSnapshot();
        const auto policy = config->general.exclusionPolicy(app->bundleIdentifier, app->localizedName, executable);
        if (policy && policy->disables(AppExclusionFeature::windowAndTrackpad)) return;
    }
    // The entry shares the outer flag as its parent, so stopping the observation also reaches work
    // that the entry has in flight.
    entry_ = std::make_shared<Entry>(*front, flag_, event_, monotonicNowSeconds() + registrationWindow);
    entry_->start();
}

// ---- Entry

FocusNativeObservation::Entry::Entry(FocusRecoveryProcess process, std::shared_ptr<FocusObservationFlag> parent, Handler event,
                                     double deadline)
    : process_(process), parent_(std::move(parent)), event_(std::move(event)), deadline_(deadline) {}

// Asked from the main thread and from the queue. The flags carry their own locks, and the front
// process is read afresh each time.
bool FocusNativeObservation::Entry::isCurrent() const {
    return flag_->read() && parent_->read() && FocusRecoveryProcess::frontmost() == std::optional(process_);
}

void FocusNativeObservation::Entry::start() {
    std::weak_ptr<Entry> weak = weak_from_this();
    focusObservationQueue().async([weak] {
        if (auto self = weak.lock()) self->attach();
    });
}

void FocusNativeObservation::Entry::attach() {
    if (!isCurrent()) return;
    const auto services = platform::services();
    if (!services->accessibility) return;
    std::weak_ptr<Entry> weak = weak_from_this();
    auto created = services->accessibility->createObserver(process_.pid, [weak](const AccessibilityElement& e, const std::string& name) {
        if (auto self = weak.lock()) self->notified(e, name);
    });
    if (!created || !*created) return;
    auto observer = *created;
    // An observer whose registration failed is still handed over, with the result beside it, so
    // that adopt can plan the retry on the same observer.
    const bool subscribed = isCurrent() && subscribe(observer);
    // The observer field belongs to the main thread, hence the hop. Until adopt has run, notified
    // drops what arrives.
    deliverOnMain([weak, observer, subscribed] {
        if (auto self = weak.lock()) self->adopt(observer, subscribed);
    });
}

// Reports whether both application-wide registrations hold. The focused window is watched in
// either case, and its outcome does not change the result.
bool FocusNativeObservation::Entry::subscribe(const std::shared_ptr<platform::AccessibilityObserver>& observer) {
    if (!isCurrent() || !(monotonicNowSeconds() < deadline_)) return false;
    const auto app = platform::Accessibility::applicationElement(process_.pid);
    AXLive::setTimeout(app, elementTimeout);
    bool ok = true;
    for (const char* name : {"AXUIElementDestroyed", "AXFocusedWindowChanged"}) {
        // Asked before each registration, since a slow application can use up the time between two
        // of them.
        if (!isCurrent() || !(monotonicNowSeconds() < deadline_)) return false;
        const auto code = observer->addNotification(app, name);
        // An existing registration counts as success, so the retry can repeat both names after
        // just one had failed. A failure does not end the loop, and the other name still gets its
        // turn.
        if (code != AccessibilityError::success && code != AccessibilityError::notificationAlreadyRegistered) ok = false;
    }
    watchFocusedWindow(observer);
    return ok;
}

// Runs on the queue, once from subscribe and again for focus changes through the coalescer. Each
// run reads the focused window anew instead of relying on the notification's element.
void FocusNativeObservation::Entry::watchFocusedWindow(const std::shared_ptr<platform::AccessibilityObserver>& observer) {
    if (!isCurrent()) return;
    const auto app = platform::Accessibility::applicationElement(process_.pid);
    AXLive::setTimeout(app, elementTimeout);
    const auto focused = axElementAttribute(AXLive::copy(app, "AXFocusedWindow"));
    const auto* window = focused.get();
    if (!window || !isCurrent()) return;
    if (const auto id = windowIdOf(*window)) {
        WindowMRUTracker::shared().recordFocused(process_.pid, *id);
    }
    AXLive::setTimeout(*window, elementTimeout);
    // These registrations belong to the window element, not to the application, so a newly focused
    // window needs its own.
    for (const char* name : {"AXUIElementDestroyed", "AXWindowMiniaturized"}) {
        if (!isCurrent()) return;
        (void)observer->addNotification(*window, name);
    }
}

void FocusNativeObservation::Entry::adopt(std::shared_ptr<platform::AccessibilityObserver> observer, bool subscribed) {
    if (!isCurrent()) return;
    observer_ = observer;
    std::weak_ptr<Entry> weak = weak_from_this();
    // Focus changes can come in bursts: five of them before the queued read starts cost one read,
    // and one arriving during the read adds a single further read.
    focusedRead_ = FocusReadCoalescer::create([](std::function<void()> work) { focusObservationQueue().async(std::move(work)); },
                                              [weak, observer] {
                                                  if (auto self = weak.lock(); self && self->isCurrent()) self->watchFocusedWindow(observer);
                                              });
    if (!subscribed) {
        // There is one retry. Its result is dropped, so a second failure leaves the entry with
        // whatever registrations succeeded.
        retry_ = WindowFocusNative::scheduleTimer(retryDelay, [weak, observer] {
            auto self = weak.lock();
            if (!self) return;
            self->retry_.reset();
            // The timer just hands the work on, because registering may wait for the other
            // application.
            focusObservationQueue().async([weak, observer] {
                auto entry = weak.lock();
                if (entry && entry->isCurrent() && monotonicNowSeconds() < entry->deadline_) (void)entry->subscribe(observer);
            });
        });
    }
}

void FocusNativeObservation::Entry::notified(const AccessibilityElement& element, const std::string& name) {
    if (!isCurrent() || !observer_) return;
    if (name == "AXFocusedWindowChanged") {
        if (focusedRead_) focusedRead_->request();
        event_(FocusRecoveryEvent::check());
    } else if (name == "AXWindowMiniaturized") {
        std::weak_ptr<Entry> weak = weak_from_this();
        // The event needs a window id, and resolving it asks the other application, so that
        // happens on the queue.
        focusObservationQueue().async([weak, element] {
            if (auto self = weak.lock()) self->handleMiniaturized(element);
        });
    } else {
        event_(FocusRecoveryEvent::windowDestroyed());
    }
}

void FocusNativeObservation::Entry::handleMiniaturized(const AccessibilityElement& element) {
    if (!isCurrent()) return;
    AXLive::setTimeout(element, elementTimeout);
    // The element has to belong to the watched process, or another application's window would be
    // reported as vacated.
    if (AXLive::owner(element) != std::optional(process_.pid)) return;
    const auto id = windowIdOf(element);
    if (!id || !isCurrent()) return;
    std::weak_ptr<Entry> weak = weak_from_this();
    // Currency is asked once more on the main thread, as the front process may have changed while
    // the id was resolved.
    deliverOnMain([weak, id = *id] {
        if (auto self = weak.lock(); self && self->isCurrent()) self->event_(FocusRecoveryEvent::vacatedWindow(id));
    });
}

void FocusNativeObservation::Entry::stop() {
    // Cleared before the rest is released, so work that runs meanwhile stops at isCurrent. Queued
    // blocks may hold their own reference to the observer, so resetting the field need not destroy
    // it at once.
    flag_->clear();
    if (retry_ && retry_->cancel) retry_->cancel();
    retry_.reset();
    if (focusedRead_) focusedRead_->end();
    focusedRead_.reset();
    observer_.reset();
}

} // namespace morvane
