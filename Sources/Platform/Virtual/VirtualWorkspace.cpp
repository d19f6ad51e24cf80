/*
 * Presents the desktop's applications as a workspace and passes its changes on to observers. The
 * constructor subscribes to the desktop: lock and unlock become distributed notifications, and
 * other changes with a counterpart become workspace notifications. Both kinds are posted to the
 * main loop and go to two separate observer lists held in one shared object, which queued tasks
 * reference weakly. Queries and actions go straight to the desktop and return empty results or
 * false once it is gone.
 */
#include "Platform/Virtual/VirtualWorkspace.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/DistributedNotification.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <cctype>

namespace morvane::platform {

namespace {

std::optional<WorkspaceNotification::Kind> notificationKind(DesktopChange::Kind kind) {
    using K = DesktopChange::Kind;
    using N = WorkspaceNotification::Kind;
    switch (kind) {
    case K::applicationLaunched: return N::didLaunchApplication;
    case K::applicationTerminated: return N::didTerminateApplication;
    case K::applicationActivated: return N::didActivateApplication;
    case K::applicationDeactivated: return N::didDeactivateApplication;
    case K::applicationHidden: return N::didHideApplication;
    case K::applicationUnhidden: return N::didUnhideApplication;
    case K::activeSpaceChanged: return N::activeSpaceDidChange;
    case K::systemWillSleep: return N::willSleep;
    case K::systemDidWake: return N::didWake;
    case K::screensDidSleep: return N::screensDidSleep;
    case K::screensDidWake: return N::screensDidWake;
    case K::sessionDidResignActive: return N::sessionDidResignActive;
    case K::sessionDidBecomeActive: return N::sessionDidBecomeActive;
    default: return std::nullopt;
    }
}

// The desktop stores unknown texts as empty strings, while RunningApplication expresses them as
// absent values.
std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

} // namespace

VirtualWorkspace::VirtualWorkspace(std::weak_ptr<VirtualDesktop> desktop)
    : desktop_(std::move(desktop)), observers_(std::make_shared<Observers>()) {
    auto strong = desktop_.lock();
    if (!strong) {
        return;
    }
    std::weak_ptr<VirtualDesktop> weakDesktop = desktop_;
    std::weak_ptr<Observers> weakObservers = observers_;
    // The observer is registered for the desktop's lifetime; it holds both sides weakly.
    strong->observeChanges([this, weakDesktop, weakObservers](const DesktopChange& change) {
        auto desktop = weakDesktop.lock();
        // The workspace holds the observer list, so an expired list means the workspace is gone
        // and `this` must not be used.
        if (!desktop || weakObservers.expired()) {
            return;
        }
        // Handled before the mapping, since notificationKind has no case for these two and would
        // drop them. No object is set, so an observer that filters on an object does not receive
        // them.
        if (change.kind == DesktopChange::Kind::screenLocked || change.kind == DesktopChange::Kind::screenUnlocked) {
            deliverDistributed({.name = change.kind == DesktopChange::Kind::screenLocked ? screenLockedNotification
                                                                                           : screenUnlockedNotification,
                                .userInfo = nlohmann::json::object(),
                                .senderPid = VirtualDesktop::systemPid});
            return;
        }
        auto kind = notificationKind(change.kind);
        if (!kind) {
            return;
        }
        WorkspaceNotification notification{*kind, std::nullopt};
        // A pid of 0 marks a change that concerns no application, such as a space switch, and the
        // notification then carries none.
        if (change.pid != 0) {
            // Captured now: by the time the main loop delivers it the application may be gone.
            if (auto app = desktop->application(change.pid)) {
                notification.application = running(*app, desktop->frontmostPid());
            }
        }
        announce(std::move(notification));
    });
}

// Builds a detached description that does not follow later changes. With no frontmost application
// the comparison is false for every pid, so nothing is marked active.
RunningApplication VirtualWorkspace::running(const VirtualApplication& application, std::optional<ProcessID> frontmost) const {
    return {.pid = application.pid,
            .bundleIdentifier = nonEmpty(application.bundleIdentifier),
            .localizedName = nonEmpty(application.name),
            .executablePath = nonEmpty(application.executablePath),
            .bundlePath = nonEmpty(application.bundlePath),
            .activationPolicy = application.activationPolicy,
            .launchDate = application.launchDate,
            .parentPid = application.parentPid,
            .isHidden = application.isHidden,
            .isTerminated = application.isTerminated,
            .isActive = frontmost == application.pid};
}

void VirtualWorkspace::announce(WorkspaceNotification notification) {
    // A notification still queued when the workspace is destroyed finds the list gone and is
    // dropped.
    std::weak_ptr<Observers> weakObservers = observers_;
    MainLoop::shared().post([weakObservers, notification = std::move(notification)] {
        auto observers = weakObservers.lock();
        if (!observers) {
            return;
        }
        for (const auto& [id, handler] : observers->workspace.entries()) {
            // A handler may remove another one during the round; the check keeps the removed one
            // from being called.
            if (observers->workspace.contains(id)) {
                (*handler)(notification);
            }
        }
    });
}

ProcessID VirtualWorkspace::currentProcessID() const {
    auto desktop = desktop_.lock();
    return desktop ? desktop->ownPid() : 0;
}

std::vector<RunningApplication> VirtualWorkspace::runningApplications() const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return {};
    }
    // Read once before the loop, so that every entry is compared with the same pid even if
    // activation changes meanwhile.
    const auto frontmost = desktop->frontmostPid();
    std::vector<RunningApplication> result;
    for (const auto& app : desktop->applications()) {
        result.push_back(running(app, frontmost));
    }
    return result;
}

std::optional<RunningApplication> VirtualWorkspace::application(ProcessID pid) const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return std::nullopt;
    }
    auto app = desktop->application(pid);
    // The desktop can still return an application that has quit; here it counts as not found.
    if (!app || app->isTerminated) {
        return std::nullopt;
    }
    return running(*app, desktop->frontmostPid());
}

std::vector<RunningApplication> VirtualWorkspace::applications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplication> result;
    for (auto& app : runningApplications()) {
        // An application without a bundle identifier matches nothing, not even an empty search
        // string, because an absent value differs from every string.
        if (app.bundleIdentifier == bundleIdentifier) {
            result.push_back(std::move(app));
        }
    }
    return result;
}

std::optional<RunningApplication> VirtualWorkspace::frontmostApplication() const {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return std::nullopt;
    }
    auto pid = desktop->frontmostPid();
    // Going through application() means that a front pid whose application has terminated gives
    // nothing.
    return pid ? application(*pid) : std::nullopt;
}

bool VirtualWorkspace::activate(ProcessID pid) {
    auto desktop = desktop_.lock();
    return desktop && desktop->activateApplication(pid);
}

bool VirtualWorkspace::hide(ProcessID pid) {
    auto desktop = desktop_.lock();
    return desktop && desktop->setApplicationHidden(pid, true);
}

bool VirtualWorkspace::unhide(ProcessID pid) {
    auto desktop = desktop_.lock();
    return desktop && desktop->setApplicationHidden(pid, false);
}

std::optional<std::string> VirtualWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    auto desktop = desktop_.lock();
    if (!desktop || bundleIdentifier.empty()) {
        return std::nullopt;
    }
    // A running application is preferred. If it has no bundle path, the search goes on to the
    // installed ones and does not stop at the empty path.
    if (auto app = desktop->application(bundleIdentifier); app && !app->bundlePath.empty()) {
        return app->bundlePath;
    }
    if (auto app = desktop->installedApplication(bundleIdentifier); app && !app->bundlePath.empty()) {
        return app->bundlePath;
    }
    return std::nullopt;
}

void VirtualWorkspace::openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) {
    std::optional<RunningApplication> opened;
    std::optional<WorkspaceError> error;
    if (auto desktop = desktop_.lock()) {
        if (auto pid = desktop->launchApplication(bundlePath)) {
            if (activates) {
                desktop->activateApplication(*pid);
            }
            // Described after the activation, so that isActive reflects it.
            opened = application(*pid);
        } else {
            error = WorkspaceError::applicationNotFound;
        }
    } else {
        // A missing desktop reports launchFailed, whereas a bundle the desktop could not launch
        // reports applicationNotFound.
        error = WorkspaceError::launchFailed;
    }
    // The launch is already over at this point; only the report goes through the main loop.
    // Without a completion, a failure goes unreported.
    if (completion) {
        MainLoop::shared().post([completion = std::move(completion), opened, error] { completion(opened, error); });
    }
}

bool VirtualWorkspace::openURL(const std::string& url) {
    auto desktop = desktop_.lock();
    if (!desktop) {
        return false;
    }
    // A scheme is letters, digits, "+", "-" and "." after a leading letter, ended by ":".
    const auto colon = url.find(':');
    // Requiring colon > 0 rules out an empty scheme such as ":x" before the first character is
    // read. The cast is needed because isalpha is undefined for negative char values.
    bool wellFormed = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
    for (std::size_t i = 0; wellFormed && i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // "mailto:a" passes, while "a b:c" stops at the space and is rejected.
        wellFormed = std::isalnum(c) || c == '+' || c == '-' || c == '.';
    }
    if (!wellFormed) {
        return false;
    }
    auto handler = desktop->handlerForScheme(url.substr(0, colon));
    std::optional<ProcessID> pid;
    if (handler) {
        // A handler with pid 0 is installed but not running, so it is launched by its bundle
        // identifier, and that launch may fail and leave no pid.
        pid = handler->pid != 0 ? std::optional(handler->pid) : desktop->launchApplication(handler->bundleIdentifier);
    }
    // A well-formed URL is recorded even when nothing could open it, then without a pid; a
    // malformed one has already returned and leaves no record.
    desktop->recordOpenedURL(url, pid);
    if (pid) {
        desktop->activateApplication(*pid);
    }
    return pid.has_value();
}

ObserverID VirtualWorkspace::observe(NotificationHandler handler) { return observers_->workspace.add(std::move(handler)); }

ObserverID VirtualWorkspace::observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                                DistributedHandler handler) {
    // The two lists hand out ids independently, so the same number can occur in both. The extra
    // bit tells removeObserver which list is meant, and must therefore lie above any id a list
    // hands out.
    return observers_->distributed.add({std::move(name), std::move(object), std::move(handler)}) | distributedBit;
}

void VirtualWorkspace::postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) {
    // The sender is this process, or 0 once the desktop is gone; delivery still takes place, as it
    // needs only the observer list.
    deliverDistributed({.name = name, .object = std::move(object), .userInfo = std::move(userInfo), .senderPid = currentProcessID()});
}

void VirtualWorkspace::deliverDistributed(DistributedNotification notification) {
    std::weak_ptr<Observers> weakObservers = observers_;
    MainLoop::shared().post([weakObservers, notification = std::move(notification)] {
        auto observers = weakObservers.lock();
        if (!observers) {
            return;
        }
        for (const auto& [id, observer] : observers->distributed.entries()) {
            if (!observers->distributed.contains(id)) {
                continue;
            }
            // An absent filter matches everything: an observer with a name and no object receives
            // that name for any object. One with an object set does not receive notifications that
            // carry none.
            if ((observer->name && *observer->name != notification.name) ||
                (observer->object && observer->object != notification.object)) {
                continue;
            }
            observer->handler(notification);
        }
    });
}

void VirtualWorkspace::removeObserver(ObserverID id) {
    if (id & distributedBit) {
        // The bit is stripped first because the list knows the observer only by the id it handed
        // out.
        observers_->distributed.remove(id & ~distributedBit);
    } else {
        observers_->workspace.remove(id);
    }
}

} // namespace morvane::platform
