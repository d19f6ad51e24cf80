#include "Platform/X11/X11Workspace.hpp"

#include "Platform/ApplicationIdentifier.hpp"
#include "Platform/DistributedNotification.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/ApplicationLaunchLookup.hpp"
#include "Platform/Host/DesktopFacilities.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/DesktopEntryFile.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/X11/X11BackgroundLaunch.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11WindowList.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <xcb/xcb_icccm.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace morvane::platform::x11 {

namespace {

// An address the opener may be handed: a scheme, and no control characters or leading dash that
// a program could read as an option.
bool isWellFormedURL(const std::string& url) {
    if (url.empty() || url.size() > 8192 || url.front() == '-') return false;
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    // The starting point is read before anything can change it, so that the first change is news.
    refresh();
}

X11Workspace::~X11Workspace() { queue_.drain(); }

ProcessID X11Workspace::currentProcessID() const { return static_cast<ProcessID>(SystemInfo::processIdentifier()); }

RunningApplication X11Workspace::describeProcess(ProcessID pid) {
    RunningApplication app;
    app.pid = pid;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", pid), error);
    if (!error) {
        app.executablePath = exe.string();
        app.bundlePath = exe.string();
    }
    if (const auto stat = SystemInfo::processStat(static_cast<pid_t>(pid))) {
        app.localizedName = stat->name;
        app.parentPid = static_cast<ProcessID>(stat->parent);
        if (const auto started = SystemInfo::processStartTime(*stat)) app.launchDate = *started;
    } else {
        app.isTerminated = true;
    }
    return app;
}

// A window's hidden state changes without a notice on the root: the list is kept only briefly.
constexpr double applicationsMaxAge = 1.0;
// How long after a hide or unhide of ours the hidden state is read afresh on every request.
constexpr double hiddenStateSettleTime = 2.0;

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    std::uint64_t generation = 0;
    // Asked before the read: a change told while it runs makes the list read go stale at once.
    const auto changes = connection_->keepsWindows() ? std::optional(connection_->changeCount()) : std::nullopt;
    {
        std::lock_guard lock(mutex_);
        const double now = clock().uptime();
        // Young, or read from a window table that has not changed since (every window that comes,
        // goes, hides or is renamed changes it): the list stands. A server that went away has
        // nothing running any more.
        const bool young = now >= appsCachedAt_ && now - appsCachedAt_ < applicationsMaxAge;
        const bool unchanged = changes && appsChangeCount_ == changes;
        if (appsCache_ && (young || unchanged) && now >= uncachedUntil_ && connection_->isAlive()) return *appsCache_;
        generation = generation_;
    }
    auto apps = readApplications();
    std::lock_guard lock(mutex_);
    if (generation == generation_) {
        appsCache_ = apps;
        appsCachedAt_ = clock().uptime();
        appsChangeCount_ = changes;
    }
    return apps;
}

std::vector<RunningApplication> X11Workspace::readApplications() const {
    const auto frontmost = frontmostApplication();
    return applicationsWith(frontmost ? frontmost->pid : 0);
}

std::vector<RunningApplication> X11Workspace::applicationsWith(ProcessID front) const {
    const auto windows = X11WindowList::read(*connection_);
    std::map<ProcessID, RunningApplication> apps;
    for (const auto& window : windows) {
        if (window.pid <= 0 || apps.contains(window.pid)) continue;
        RunningApplication app = describeProcess(window.pid);
        nameApplication(app, window);
        const auto own = X11WindowList::ofProcess(windows, window.pid);
        app.isHidden = std::all_of(own.begin(), own.end(), [](const X11Window& w) { return w.hidden; });
        // A process that shows only panels, docks, trays or the desktop is no application a person
        // switches to or picks.
        app.activationPolicy = std::all_of(own.begin(), own.end(), [](const X11Window& w) {
            using Key = WindowLevelKey;
            return w.isDesktop || w.layer == VirtualWindowServer::levelForKey(Key::dock) ||
                   w.layer == VirtualWindowServer::levelForKey(Key::status);
        }) ? ActivationPolicy::accessory : ActivationPolicy::regular;
        app.isActive = window.pid == front;
        apps.emplace(window.pid, std::move(app));
    }
    std::vector<RunningApplication> list;
    for (auto& [pid, app] : apps) list.push_back(std::move(app));
    std::stable_sort(list.begin(), list.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return a.launchDate.value_or(0) < b.launchDate.value_or(0);
    });
    return list;
}

std::optional<RunningApplication> X11Workspace::application(ProcessID pid) const {
    for (auto& app : runningApplications()) {
        if (app.pid == pid) return app;
    }
    return std::nullopt;
}

std::vector<RunningApplication> X11Workspace::applications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplication> found;
    for (auto& app : runningApplications()) {
        if (app.bundleIdentifier && sameApplicationIdentifier(*app.bundleIdentifier, bundleIdentifier)) found.push_back(std::move(app));
    }
    return found;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (frontCache_ && connection_->isAlive()) return *frontCache_;
        generation = generation_;
    }
    auto front = readFrontmost();
    std::lock_guard lock(mutex_);
    if (generation == generation_) frontCache_ = front;
    return front;
}

std::optional<RunningApplication> X11Workspace::readFrontmost() const {
    // Without the hint (no window manager, or the server is gone) nothing is in front.
    const auto active = connection_->cardinals(connection_->root(), connection_->ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    if (!active) return std::nullopt;
    const auto window = active->empty() || (*active)[0] == 0 ? std::nullopt : X11WindowList::readWindow(*connection_, (*active)[0]);
    std::lock_guard lock(mutex_);
    if (!window || window->pid <= 0) {
        // The window manager names no window (or one that is gone): its application stays in
        // front, as an application does that closed its last window, until a window is active
        // again. A window manager without a focus fallback leaves the focus there, and who
        // moves it on must still know whose window left it.
        return lastFront_;
    }
    RunningApplication app = describeProcess(window->pid);
    nameApplication(app, *window);
    app.isActive = true;
    lastFront_ = app;
    return app;
}

bool X11Workspace::activate(ProcessID pid) {
    const auto desktop = X11WindowList::readDesktop(*connection_);
    const auto own = X11WindowList::ofProcess(desktop.windows, pid);
    if (own.empty()) return false;
    // Its frontmost window on screen: asking for a minimised one, or one on another desktop, would
    // have the window manager restore it or switch desktops, where bringing the application
    // forward leaves its minimised windows where they are. Only an application with no window on
    // screen has its frontmost window brought back.
    const auto shown = std::ranges::find_if(own, [&](const X11Window& w) { return X11WindowList::isOnScreen(w, desktop.currentDesktop); });
    X11WindowList::activate(*connection_, shown != own.end() ? shown->id : own.front().id);
    return true;
}

void X11Workspace::readAfreshForAWhile() {
    std::lock_guard lock(mutex_);
    ++generation_;
    appsCache_.reset();
    frontCache_.reset();
    uncachedUntil_ = clock().uptime() + hiddenStateSettleTime;
}

bool X11Workspace::hide(ProcessID pid) {
    const auto own = X11WindowList::ofProcess(X11WindowList::read(*connection_), pid);
    if (own.empty()) return false;
    readAfreshForAWhile();
    for (const auto& window : own) X11WindowList::iconify(*connection_, window.id);
    return true;
}

bool X11Workspace::unhide(ProcessID pid) {
    const auto own = X11WindowList::ofProcess(X11WindowList::read(*connection_), pid);
    if (own.empty()) return false;
    readAfreshForAWhile();
    for (auto it = own.rbegin(); it != own.rend(); ++it) X11WindowList::activate(*connection_, it->id);
    return true;
}

ApplicationLaunchLookup X11Workspace::launchLookup() const {
    // A configured identifier stands for its table row: the desktop's choice for the row's purpose,
    // then the row's programs; any other identifier is a desktop entry id itself.
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    return ApplicationLaunchLookup{.table = ApplicationIdentityTable::shared(),
                                   .installed = desktopEntries_.entries(),
                                   .folders = DefaultApplications::desktopFolders(),
                                   .desktops = currentDesktopNames(current ? current : "")};
}

std::optional<std::string> X11Workspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (bundleIdentifier.empty() || bundleIdentifier.find('/') != std::string::npos) return std::nullopt;
    if (auto path = launchLookup().find(bundleIdentifier)) return path->string();
    return std::nullopt;
}

std::vector<std::string> X11Workspace::namesLookedForApplication(const std::string& bundleIdentifier) const {
    auto names = launchLookup().candidates(bundleIdentifier);
    return names.empty() ? std::vector<std::string>{bundleIdentifier} : names;
}

void X11Workspace::nameApplication(RunningApplication& app, const X11Window& window) const {
    if (window.className.empty() && window.instanceName.empty() && window.applicationId.empty()) return;
    const std::string key =
        window.applicationId + '\n' + window.instanceName + '\n' + window.className + '\n' + app.executablePath.value_or("");
    {
        std::lock_guard lock(identitiesMutex_);
        if (auto known = identities_.find(key); known != identities_.end()) {
            app.bundleIdentifier = known->second.first;
            app.localizedName = known->second.second;
            return;
        }
    }
    LinuxApplicationTraits traits{.desktopEntryId = desktopEntries_.entryFor(window.applicationId, window.instanceName, window.className).value_or(""),
                                  .wmClassInstance = window.instanceName,
                                  .wmClass = window.className,
                                  .executable = app.executablePath.value_or("")};
    std::string identifier = ApplicationIdentityTable::shared().bundleIdentifier(traits);
    app.bundleIdentifier = identifier;
    // Whatever the window is known by names the application wherever an identifier is stored.
    KnownApplicationNames::remember(identifier, {traits.desktopEntryId, window.applicationId, window.instanceName, window.className});
    // The desktop entry's name in the user's language, else WM_CLASS.
    std::string name = ApplicationPresentation::shared().displayName(
        {.identity = identifier, .window = 0, .wmClass = window.className.empty() ? window.instanceName : window.className});
    app.localizedName = name;
    std::lock_guard lock(identitiesMutex_);
    // A handful of programs run in a session; the bound only keeps a pathological one in check.
    if (identities_.size() > 512) identities_.clear();
    identities_.emplace(key, std::pair{std::move(identifier), std::move(name)});
}

void X11Workspace::openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) {
    std::optional<RunningApplication> app;
    std::optional<WorkspaceError> error;
    std::error_code fsError;
    // A program started in the background: told so through its startup id, and the window in
    // front now keeps the focus while it comes up.
    const auto start = [&](const std::vector<std::string>& argv) -> std::optional<pid_t> {
        std::map<std::string, std::string> environment;
        const xcb_window_t keep = activates ? 0 : X11WindowList::activeWindow(*connection_);
        if (!activates) environment["DESKTOP_STARTUP_ID"] = X11BackgroundLaunch::startupIdentifier(argv.front());
        const auto pid = launchDetached(argv, nullptr, environment);
        if (!pid) return std::nullopt;
        if (keep) X11BackgroundLaunch::keepFocus(connection_, static_cast<ProcessID>(*pid), keep);
        return *pid;
    };
    if (bundlePath.empty() || !std::filesystem::exists(bundlePath, fsError)) {
        error = WorkspaceError::applicationNotFound;
    } else if (bundlePath.ends_with(".desktop")) {
        // A desktop entry starts its own command: the desktop's opener would open the entry as
        // a text file in an editor wherever no desktop environment claims it.
        const auto entry = DesktopEntryFile::read(bundlePath);
        const auto command = entry ? entry->command() : std::nullopt;
        if (!command || command->empty()) {
            error = WorkspaceError::launchFailed;
        } else if (const auto pid = start(*command)) {
            app = describeProcess(*pid);
        } else {
            error = WorkspaceError::launchFailed;
        }
    } else if (access(bundlePath.c_str(), X_OK) != 0) {
        // Documents go through the desktop's opener.
        if (!launchDetached({"xdg-open", bundlePath})) error = WorkspaceError::launchFailed;
    } else if (const auto pid = start({bundlePath})) {
        app = describeProcess(*pid);
    } else {
        error = WorkspaceError::launchFailed;
    }
    if (completion) MainLoop::shared().post([completion, app, error] { completion(app, error); });
}

bool X11Workspace::openURL(const std::string& url) { return launchOpener(url, nullptr); }

void X11Workspace::openURLAndAnswer(const std::string& url, std::function<void(bool opened)> answer) {
    auto ended = [answer](std::optional<int> status) {
        if (status != 0) {
            SystemLog::write(SystemLog::Level::warning, "X11",
                             status ? "The opener failed with status " + std::to_string(*status) : std::string("The opener was killed"));
        }
        MainLoop::shared().post([answer, opened = status == 0] { answer(opened); });
    };
    if (!launchOpener(url, std::move(ended))) MainLoop::shared().post([answer] { answer(false); });
}

bool X11Workspace::launchOpener(const std::string& url, std::function<void(std::optional<int>)> ended) {
    if (!isWellFormedURL(url)) return false;
    if (!ProcessRunner::which("xdg-open")) {
        SystemLog::write(SystemLog::Level::error, "X11", "Cannot open an address: xdg-open is not installed");
        return false;
    }
    // The address is one argument of the opener; no shell sees it.
    return launchDetached({"xdg-open", url}, std::move(ended)).has_value();
}

ObserverID X11Workspace::observe(NotificationHandler handler) { return observers_.add(std::move(handler)); }

ObserverID X11Workspace::observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                            DistributedHandler handler) {
    return distributed_.add({std::move(name), std::move(object), std::move(handler)});
}

void X11Workspace::postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) {
    // Delivered within this process; other processes are reached through the application's own
    // local socket.
    DistributedNotification notification{name, object, std::move(userInfo), currentProcessID()};
    for (const auto& entry : distributed_.snapshot()) {
        if (entry->name && *entry->name != name) continue;
        if (entry->object && entry->object != object) continue;
        MainLoop::shared().post([entry, notification] { entry->handler(notification); });
    }
}

void X11Workspace::removeObserver(ObserverID id) {
    observers_.remove(id);
    distributed_.remove(id);
}

void X11Workspace::onRootPropertyChanged(xcb_atom_t property) {
    auto& ewmh = connection_->ewmh();
    const bool news = property == ewmh._NET_ACTIVE_WINDOW || property == ewmh._NET_CLIENT_LIST || property == ewmh._NET_CURRENT_DESKTOP;
    if (!news && property != ewmh._NET_CLIENT_LIST_STACKING) return;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        frontCache_.reset();
        appsCache_.reset();
    }
    if (news) queue_.async([this] { refresh(); });
}

void X11Workspace::refresh() {
    // One reading of the front serves both the list and the front change.
    const auto front = frontmostApplication();
    const auto apps = applicationsWith(front ? front->pid : 0);
    std::vector<WorkspaceNotification> notices;
    {
        std::lock_guard lock(mutex_);
        std::map<ProcessID, RunningApplication> now;
        for (const auto& app : apps) now.emplace(app.pid, app);
        if (!seeded_) {
            // What runs at start is the starting point, not news.
            seeded_ = true;
            known_ = std::move(now);
            frontmost_ = front ? front->pid : 0;
            return;
        }
        for (const auto& [pid, app] : now) {
            if (!known_.contains(pid)) notices.push_back({WorkspaceNotification::Kind::didLaunchApplication, app});
        }
        for (const auto& [pid, app] : known_) {
            if (!now.contains(pid)) {
                RunningApplication gone = app;
                gone.isTerminated = true;
                notices.push_back({WorkspaceNotification::Kind::didTerminateApplication, gone});
            }
        }
        const ProcessID newFront = front ? front->pid : 0;
        if (newFront != frontmost_) {
            if (auto old = known_.find(frontmost_); old != known_.end() && now.contains(frontmost_))
                notices.push_back({WorkspaceNotification::Kind::didDeactivateApplication, now[frontmost_]});
            if (newFront != 0) notices.push_back({WorkspaceNotification::Kind::didActivateApplication, *front});
            frontmost_ = newFront;
        }
        known_ = std::move(now);
    }
    if (notices.empty()) return;
    const auto handlers = observers_.snapshot();
    MainLoop::shared().post([handlers, notices] {
        for (const auto& notice : notices) {
            for (const auto& handler : handlers) (*handler)(notice);
        }
    });
}

} // namespace morvane::platform::x11
