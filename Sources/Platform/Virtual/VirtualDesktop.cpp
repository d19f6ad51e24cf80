/*
 * Holds the simulated desktop's displays, applications, windows, pointer, active space, opened
 * addresses and input, together with the services that present them to the rest of the program.
 * create builds the object and its services, and install publishes them. A method with something
 * to announce changes the records under mutex_, releases the lock and passes DesktopChange entries
 * to announce, which calls the observers on the same thread. Input passes through deliver, which
 * records an event for a running application or for the system and then runs the matching
 * handlers. Readers return copies, which do not follow later changes.
 */
#include "Platform/Virtual/VirtualDesktop.hpp"

#include "Platform/Host/Clock.hpp"
#include "Platform/Secrets/MemorySecretBackend.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualAccessibilityScenario.hpp"
#include "Platform/Virtual/VirtualAudioOutput.hpp"
#include "Platform/Virtual/VirtualBrightness.hpp"
#include "Platform/Virtual/VirtualPointerDevices.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"
#include "Platform/Virtual/VirtualDisplays.hpp"
#include "Platform/Virtual/VirtualInputEvents.hpp"
#include "Platform/Virtual/VirtualKeyboardLayout.hpp"
#include "Platform/Virtual/VirtualPasteboard.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"
#include "Platform/Virtual/VirtualScreenCapture.hpp"
#include "Platform/Virtual/VirtualSession.hpp"
#include "Platform/Virtual/VirtualSystemKeys.hpp"
#include "Platform/Virtual/VirtualWindowServer.hpp"
#include "Platform/Virtual/VirtualWorkspace.hpp"

#include <algorithm>
#include <cctype>

namespace morvane::platform {

namespace {

// Linear search for the first item whose member equals key, or end() if there is none. Key is
// deduced from both the member and the argument, so the two types must match exactly. The iterator
// is good only while the caller holds mutex_ and leaves the vector's size alone.
template <typename T, typename Key>
auto findBy(std::vector<T>& items, Key T::*member, const Key& key) {
    return std::find_if(items.begin(), items.end(), [&](const T& item) { return item.*member == key; });
}

// Const overload for readers such as window and listedWindows, which see the vectors as const.
template <typename T, typename Key>
auto findBy(const std::vector<T>& items, Key T::*member, const Key& key) {
    return std::find_if(items.begin(), items.end(), [&](const T& item) { return item.*member == key; });
}

} // namespace

std::shared_ptr<VirtualDesktop> VirtualDesktop::create(ProcessID ownPid) {
    // The services are created in a second step because weak_from_this gives an empty pointer
    // until a shared_ptr owns the object.
    std::shared_ptr<VirtualDesktop> desktop(new VirtualDesktop(ownPid));
    desktop->createServices();
    // The program's own process is entered directly, so it has a record from the start and no
    // applicationLaunched change is announced for it.
    desktop->applications_.push_back({.pid = ownPid,
                                      .name = "Fenro",
                                      .activationPolicy = ActivationPolicy::accessory,
                                      .launchDate = platform::clock().wall()});
    return desktop;
}

VirtualDesktop::VirtualDesktop(ProcessID ownPid) : ownPid_(ownPid) {}

VirtualDesktop::~VirtualDesktop() = default;

void VirtualDesktop::createServices() {
    // Services hold a weak reference to the desktop, so a desktop that is no longer installed and
    // no longer held by a test goes away.
    const std::weak_ptr<VirtualDesktop> self = weak_from_this();
    // Permissions come first because the checks built further down capture a weak pointer to this
    // service.
    permissionsService_ = std::make_shared<VirtualPermissions>();
    displaysService_ = std::make_shared<VirtualDisplays>(self);
    workspaceService_ = std::make_shared<VirtualWorkspace>(self);
    windowServerService_ = std::make_shared<VirtualWindowServer>(self);
    inputEventsService_ = std::make_shared<VirtualInputEvents>(self);
    // services_ holds the same objects for install, while the typed members let the desktop reach
    // simulation calls such as injectHardwareEvent.
    services_.permissions = permissionsService_;
    services_.displays = displaysService_;
    services_.workspace = workspaceService_;
    services_.windowServer = windowServerService_;
    services_.inputEvents = inputEventsService_;

    // ---- Accessibility, preference domains, pasteboard, screen capture, audio output,
    // ---- brightness and the secret-store back-end are created below this line.
    const std::weak_ptr<VirtualPermissions> permissions = permissionsService_;
    // Builds a check that asks the permission service at each call instead of storing an answer.
    // It holds the service weakly and answers false once the service is gone.
    const auto granted = [permissions](PermissionKind kind) {
        return [permissions, kind] {
            const auto p = permissions.lock();
            return p && p->isGranted(kind);
        };
    };
    accessibilityService_ = VirtualAccessibility::create(self);
    accessibilityService_->setTrustCheck(granted(PermissionKind::accessibility));
    preferenceDomainsService_ = std::make_shared<VirtualPreferenceDomains>();
    pasteboardService_ = std::make_shared<VirtualPasteboard>();
    screenCaptureService_ = std::make_shared<VirtualScreenCapture>(self);
    screenCaptureService_->setCaptureAllowed(granted(PermissionKind::screenCapture));
    audioOutputService_ = std::make_shared<VirtualAudioOutput>();
    brightnessService_ = std::make_shared<VirtualBrightness>(self);
    secretStoreService_ = std::make_shared<MemorySecretBackend>();
    services_.accessibility = accessibilityService_;
    services_.preferenceDomains = preferenceDomainsService_;
    services_.pasteboard = pasteboardService_;
    services_.screenCapture = screenCaptureService_;
    services_.audioOutput = audioOutputService_;
    services_.brightness = brightnessService_;
    pointerDevicesService_ = std::make_shared<VirtualPointerDevices>();
    services_.pointerDevices = pointerDevicesService_;
    systemControlService_ = std::make_shared<VirtualSystemControl>(self);
    services_.systemControl = systemControlService_;
    services_.secretStore = secretStoreService_;
    sessionService_ = std::make_shared<VirtualSession>(self);
    services_.session = sessionService_;
    keyboardLayoutService_ = std::make_shared<VirtualKeyboardLayout>();
    services_.keyboardLayout = keyboardLayoutService_;
    // Media, volume and brightness keys that reach the system act on the sound output and the
    // displays.
    addSystemEventHandler([audio = std::weak_ptr(audioOutputService_), brightness = std::weak_ptr(brightnessService_)](
                              VirtualDesktop&, const InputEvent& event) {
        const auto press = systemKeyOf(event);
        if (!press) return;
        // The sound output is asked first and also answers true for releases and media keys, so
        // brightness sees only keys the sound output does not know. The weak pointers keep this
        // stored handler from owning either service.
        if (auto a = audio.lock(); a && a->receiveSystemKey(press->key, press->down)) return;
        if (auto b = brightness.lock()) b->receiveSystemKey(press->key, press->down);
    });
    addScenarioExtension(VirtualAccessibilityScenario::extension());
}

void VirtualDesktop::install() const {
    // The owner is set on a copy only. In services_ itself a strong pointer to the desktop would
    // form a cycle and keep it alive for good; in the copy it lasts as long as the installation
    // does.
    Services installed = services_;
    installed.owner = shared_from_this();
    platform::install(std::move(installed));
}

// Gives the first change to all observers before any of them gets the second. Call it without
// mutex_ held, because it takes the lock itself and observers may call back into the desktop.
void VirtualDesktop::announce(const std::vector<DesktopChange>& changes) const {
    if (changes.empty()) {
        return;
    }
    // The shared pointers keep a callback alive if it is removed while the round runs. A removed
    // observer can therefore still be called until that round ends.
    std::vector<std::shared_ptr<ChangeObserver>> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& observer : observers_) {
            callbacks.push_back(observer.callback);
        }
    }
    for (const auto& change : changes) {
        for (const auto& callback : callbacks) {
            (*callback)(change);
        }
    }
}

VirtualDesktop::ObserverID VirtualDesktop::observeChanges(ChangeObserver observer) {
    std::lock_guard lock(mutex_);
    // Ids count up and are not handed out again, so an old id cannot remove a newer observer.
    const ObserverID id = nextObserver_++;
    observers_.push_back({id, std::make_shared<ChangeObserver>(std::move(observer))});
    return id;
}

void VirtualDesktop::removeChangeObserver(ObserverID id) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [id](const Observer& observer) { return observer.id == id; });
}

// ---- Displays -------------------------------------------------------------------------------

DisplayID VirtualDesktop::addDisplay(VirtualDisplay display) {
    {
        std::lock_guard lock(mutex_);
        // An id of 0 asks for a fresh one, and a duplicate is replaced instead of refused, so
        // callers must go on with the returned id.
        if (display.id == 0 || findBy(displays_, &VirtualDisplay::id, display.id) != displays_.end()) {
            display.id = nextDisplay_;
        }
        // Keeps the counter above the ids entered so far, which lets the replacement above use it
        // without a search. With the counter at 2, a display given id 7 moves it to 8, and the
        // next one without an id gets 8.
        nextDisplay_ = std::max(nextDisplay_, display.id + 1);
        displays_.push_back(display);
    }
    announce({{DesktopChange::Kind::displaysChanged}});
    return display.id;
}

bool VirtualDesktop::removeDisplay(DisplayID id) {
    {
        std::lock_guard lock(mutex_);
        if (std::erase_if(displays_, [id](const VirtualDisplay& d) { return d.id == id; }) == 0) {
            return false;
        }
    }
    announce({{DesktopChange::Kind::displaysChanged}});
    return true;
}

// Runs change on the stored record with mutex_ held, so the callback must not call desktop methods
// that lock. A displaysChanged follows even if the callback altered nothing.
bool VirtualDesktop::updateDisplay(DisplayID id, const std::function<void(VirtualDisplay&)>& change) {
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(displays_, &VirtualDisplay::id, id);
        if (it == displays_.end()) {
            return false;
        }
        change(*it);
        // Undoes an id edited by the callback, since lookups and uniqueness rest on it.
        it->id = id;
    }
    announce({{DesktopChange::Kind::displaysChanged}});
    return true;
}

std::vector<VirtualDisplay> VirtualDesktop::displays() const {
    std::lock_guard lock(mutex_);
    return displays_;
}

// ---- Applications ---------------------------------------------------------------------------

ProcessID VirtualDesktop::addApplication(VirtualApplication application) {
    {
        std::lock_guard lock(mutex_);
        // Terminated applications keep their records, so their pids still count as taken and a
        // lookup by an old pid cannot hit a newer application.
        if (application.pid <= 0 || findBy(applications_, &VirtualApplication::pid, application.pid) != applications_.end()) {
            // Pids chosen by callers do not move the counter, hence the search. With nextPid_ at
            // 500, 500 in use and ownPid_ 501, the application gets 502 and the counter ends at
            // 503.
            while (findBy(applications_, &VirtualApplication::pid, nextPid_) != applications_.end() || nextPid_ == ownPid_) {
                ++nextPid_;
            }
            application.pid = nextPid_++;
        }
        // A record enters as running whatever the caller's copy said, while a launch date that is
        // already set is kept.
        application.isTerminated = false;
        if (!application.launchDate) application.launchDate = platform::clock().wall();
        applications_.push_back(application);
    }
    announce({{DesktopChange::Kind::applicationLaunched, application.pid}});
    return application.pid;
}

bool VirtualDesktop::terminateApplication(ProcessID pid) {
    std::vector<DesktopChange> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(applications_, &VirtualApplication::pid, pid);
        if (it == applications_.end() || it->isTerminated) {
            return false;
        }
        // The record is marked and not erased, so application(pid) still finds it while
        // applications() leaves it out.
        it->isTerminated = true;
        // Collected before the windows are erased and placed ahead of the termination. An
        // application with windows 4 and 6, front to back, gives windowDestroyed for 4, then for
        // 6, then applicationTerminated.
        for (const auto& window : windows_) {
            if (window.ownerPid == pid) {
                changes.push_back({DesktopChange::Kind::windowDestroyed, pid, window.id});
            }
        }
        std::erase_if(windows_, [pid](const VirtualWindow& w) { return w.ownerPid == pid; });
        changes.push_back({DesktopChange::Kind::applicationTerminated, pid});
        // No other application moves up, so frontmostPid answers nullopt until one is activated.
        if (frontmost_ == pid) {
            frontmost_.reset();
        }
    }
    announce(changes);
    return true;
}

// Edits descriptive fields such as the name and announces nothing. The callback runs with mutex_
// held, as in updateDisplay.
bool VirtualDesktop::updateApplication(ProcessID pid, const std::function<void(VirtualApplication&)>& change) {
    std::lock_guard lock(mutex_);
    auto it = findBy(applications_, &VirtualApplication::pid, pid);
    if (it == applications_.end()) {
        return false;
    }
    const VirtualApplication before = *it;
    change(*it);
    // These four fields are put back because other methods own them, such as terminateApplication,
    // setApplicationHidden and focusWindow, which announce what they change.
    it->pid = before.pid;
    it->isTerminated = before.isTerminated;
    it->isHidden = before.isHidden;
    it->focusedWindow = before.focusedWindow;
    return true;
}

// Makes the application frontmost and shows it if it was hidden. Window order and focused window
// stay as they are; orderWindowFront and focusWindow deal with those.
bool VirtualDesktop::activateApplication(ProcessID pid) {
    std::vector<DesktopChange> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(applications_, &VirtualApplication::pid, pid);
        if (it == applications_.end() || it->isTerminated) {
            return false;
        }
        if (it->isHidden) {
            it->isHidden = false;
            changes.push_back({DesktopChange::Kind::applicationUnhidden, pid});
        }
        // An empty frontmost_ also differs from pid, and then only the activation is added. With
        // 10 in front and 20 hidden, activating 20 announces unhidden for 20, deactivated for 10
        // and activated for 20.
        if (frontmost_ != pid) {
            if (frontmost_) {
                changes.push_back({DesktopChange::Kind::applicationDeactivated, *frontmost_});
            }
            frontmost_ = pid;
            changes.push_back({DesktopChange::Kind::applicationActivated, pid});
        }
    }
    // The list is empty if the application was already visible and in front; the call still
    // succeeds.
    announce(changes);
    return true;
}

bool VirtualDesktop::setApplicationHidden(ProcessID pid, bool hidden) {
    std::vector<DesktopChange> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(applications_, &VirtualApplication::pid, pid);
        if (it == applications_.end() || it->isTerminated) {
            return false;
        }
        if (it->isHidden == hidden) {
            return true;
        }
        it->isHidden = hidden;
        changes.push_back({hidden ? DesktopChange::Kind::applicationHidden : DesktopChange::Kind::applicationUnhidden, pid});
        // A hidden application gives up the front place. Showing it again does not give the place
        // back; that takes activateApplication.
        if (hidden && frontmost_ == pid) {
            frontmost_.reset();
            changes.push_back({DesktopChange::Kind::applicationDeactivated, pid});
        }
    }
    announce(changes);
    return true;
}

std::vector<VirtualApplication> VirtualDesktop::applications() const {
    std::lock_guard lock(mutex_);
    std::vector<VirtualApplication> running;
    for (const auto& application : applications_) {
        if (!application.isTerminated) {
            running.push_back(application);
        }
    }
    return running;
}

// Also finds terminated applications, unlike the search by bundle identifier, so callers that need
// a running one must check isTerminated.
std::optional<VirtualApplication> VirtualDesktop::application(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    auto it = findBy(applications_, &VirtualApplication::pid, pid);
    return it == applications_.end() ? std::nullopt : std::optional(*it);
}

std::optional<VirtualApplication> VirtualDesktop::application(const std::string& bundleIdentifier) const {
    std::lock_guard lock(mutex_);
    for (const auto& application : applications_) {
        if (!application.isTerminated && application.bundleIdentifier == bundleIdentifier) {
            return application;
        }
    }
    return std::nullopt;
}

std::optional<ProcessID> VirtualDesktop::frontmostPid() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

// ---- Windows --------------------------------------------------------------------------------

WindowID VirtualDesktop::addWindow(VirtualWindow window) {
    {
        std::lock_guard lock(mutex_);
        // As with displays, 0 or a duplicate id is replaced, and the returned id is the one to
        // use.
        if (window.id == 0 || findBy(windows_, &VirtualWindow::id, window.id) != windows_.end()) {
            while (findBy(windows_, &VirtualWindow::id, nextWindow_) != windows_.end()) {
                ++nextWindow_;
            }
            window.id = nextWindow_++;
        }
        // Moves the counter past an id chosen by the caller: after id 40 the next generated one is
        // at least 41.
        nextWindow_ = std::max(nextWindow_, window.id + 1);
        insertByLayer(window);
    }
    announce({{DesktopChange::Kind::windowCreated, window.ownerPid, window.id}});
    return window.id;
}

// Keeps windows_ front to back by descending layer, the order that hit tests and the choice of the
// next focus rely on. The window goes before the first one whose layer is not higher and so leads
// its own layer: among layers 3, 0, 0 a new layer 0 lands at index 1. The caller holds mutex_.
void VirtualDesktop::insertByLayer(VirtualWindow window) {
    auto position = std::find_if(windows_.begin(), windows_.end(),
                                 [&](const VirtualWindow& other) { return other.layer <= window.layer; });
    windows_.insert(position, std::move(window));
}

bool VirtualDesktop::removeWindow(WindowID id) {
    ProcessID owner = 0;
    bool lostFocus = false;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(windows_, &VirtualWindow::id, id);
        if (it == windows_.end()) {
            return false;
        }
        owner = it->ownerPid;
        // Erased before the search for the next focus, which could otherwise pick the closing
        // window itself. The owner is copied first because erasing invalidates the iterator.
        windows_.erase(it);
        auto app = findBy(applications_, &VirtualApplication::pid, owner);
        if (app != applications_.end() && app->focusedWindow == id) {
            // Focus moves to the application's next window front to back, as closing does.
            auto next = findBy(windows_, &VirtualWindow::ownerPid, owner);
            app->focusedWindow = next == windows_.end() ? 0 : next->id;
            lostFocus = true;
        }
    }
    // The destruction is announced before the focus change. The latter carries just the pid here;
    // the application's record holds the new window, or 0 for none.
    std::vector<DesktopChange> changes{{DesktopChange::Kind::windowDestroyed, owner, id}};
    if (lostFocus) {
        changes.push_back({DesktopChange::Kind::focusedWindowChanged, owner});
    }
    announce(changes);
    return true;
}

// Compares the window before and after the callback and announces one change per difference, so a
// call that moves and renames gives windowMoved, then windowRetitled. Visibility, alpha and spaces
// are stored without an announcement. The callback runs with mutex_ held.
bool VirtualDesktop::updateWindow(WindowID id, const std::function<void(VirtualWindow&)>& change) {
    std::vector<DesktopChange> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(windows_, &VirtualWindow::id, id);
        if (it == windows_.end()) {
            return false;
        }
        const VirtualWindow before = *it;
        change(*it);
        // Id and owner are put back after the callback, because focus and termination find windows
        // by them.
        it->id = id;
        it->ownerPid = before.ownerPid;
        // Has to be a copy, since the erase for a new layer invalidates the iterator before the
        // window is inserted again.
        const VirtualWindow after = *it;
        auto add = [&](DesktopChange::Kind kind) { changes.push_back({kind, after.ownerPid, id}); };
        if (after.frame.origin != before.frame.origin) add(DesktopChange::Kind::windowMoved);
        if (after.frame.size != before.frame.size) add(DesktopChange::Kind::windowResized);
        if (after.isMinimized != before.isMinimized) {
            add(after.isMinimized ? DesktopChange::Kind::windowMinimized : DesktopChange::Kind::windowDeminimized);
        }
        if (after.title != before.title) add(DesktopChange::Kind::windowRetitled);
        if (after.layer != before.layer) {
            // A new level re-sorts the window to the front of that level.
            windows_.erase(it);
            insertByLayer(after);
            add(DesktopChange::Kind::windowOrderChanged);
        }
    }
    announce(changes);
    return true;
}

bool VirtualDesktop::orderWindowFront(WindowID id) {
    ProcessID owner = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = findBy(windows_, &VirtualWindow::id, id);
        if (it == windows_.end()) {
            return false;
        }
        VirtualWindow window = *it;
        owner = window.ownerPid;
        windows_.erase(it);
        // Inserting again puts the window at the front of its own layer, still behind higher ones.
        // The change is announced even if it was there already.
        insertByLayer(window);
    }
    announce({{DesktopChange::Kind::windowOrderChanged, owner, id}});
    return true;
}

// Sets the focused window in the owner's record, without activating the application or raising the
// window.
bool VirtualDesktop::focusWindow(WindowID id) {
    ProcessID owner = 0;
    {
        std::lock_guard lock(mutex_);
        auto window = findBy(windows_, &VirtualWindow::id, id);
        if (window == windows_.end()) {
            return false;
        }
        owner = window->ownerPid;
        auto app = findBy(applications_, &VirtualApplication::pid, owner);
        // addWindow accepts a window whose owner has no record; such a window cannot take focus.
        if (app == applications_.end() || app->isTerminated) {
            return false;
        }
        // Focusing the focused window again succeeds without an announcement.
        if (app->focusedWindow == id) {
            return true;
        }
        app->focusedWindow = id;
    }
    announce({{DesktopChange::Kind::focusedWindowChanged, owner, id}});
    return true;
}

std::vector<VirtualWindow> VirtualDesktop::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

std::vector<VirtualWindow> VirtualDesktop::windows(ProcessID ownerPid) const {
    std::lock_guard lock(mutex_);
    std::vector<VirtualWindow> owned;
    std::copy_if(windows_.begin(), windows_.end(), std::back_inserter(owned),
                 [ownerPid](const VirtualWindow& w) { return w.ownerPid == ownerPid; });
    return owned;
}

std::optional<VirtualWindow> VirtualDesktop::window(WindowID id) const {
    std::lock_guard lock(mutex_);
    auto it = findBy(windows_, &VirtualWindow::id, id);
    return it == windows_.end() ? std::nullopt : std::optional(*it);
}

// Reads order, on-screen state and owner names under a single lock, so the entries agree with each
// other. The owner name is empty if no running application has that pid.
std::vector<VirtualDesktop::ListedWindow> VirtualDesktop::listedWindows() const {
    std::lock_guard lock(mutex_);
    std::vector<ListedWindow> listed;
    listed.reserve(windows_.size());
    for (const auto& window : windows_) {
        auto owner = findBy(applications_, &VirtualApplication::pid, window.ownerPid);
        listed.push_back({window, isOnScreenLocked(window),
                          owner != applications_.end() && !owner->isTerminated ? owner->name : std::string{}});
    }
    return listed;
}

// Expects mutex_ to be held already, which lets the loops over windows_ use it; isOnScreen takes
// the lock for outside callers.
bool VirtualDesktop::isOnScreenLocked(const VirtualWindow& window) const {
    if (window.isMinimized || !window.isVisible || window.alpha <= 0) {
        return false;
    }
    auto app = findBy(applications_, &VirtualApplication::pid, window.ownerPid);
    // Hiding an application takes its windows off screen without touching their own fields. A
    // window whose owner has no record is judged by its own fields alone.
    if (app != applications_.end() && (app->isHidden || app->isTerminated)) {
        return false;
    }
    // An empty list means the window shows on every space. With spaces 2 and 3 it shows only while
    // activeSpace_ is one of them.
    return window.spaces.empty() ||
           std::find(window.spaces.begin(), window.spaces.end(), activeSpace_) != window.spaces.end();
}

bool VirtualDesktop::isOnScreen(const VirtualWindow& window) const {
    std::lock_guard lock(mutex_);
    return isOnScreenLocked(window);
}

std::optional<VirtualWindow> VirtualDesktop::windowAt(Point point) const {
    std::lock_guard lock(mutex_);
    // The list runs front to back, so the first hit is the topmost window, including one that
    // ignores mouse events.
    for (const auto& window : windows_) {
        if (isOnScreenLocked(window) && window.frame.contains(point)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<VirtualWindow> VirtualDesktop::pointerTargetAt(Point point) const {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        // Windows that ignore mouse events are passed over, so the next one beneath becomes the
        // target.
        if (!window.ignoresMouseEvents && isOnScreenLocked(window) && window.frame.contains(point)) {
            return window;
        }
    }
    return std::nullopt;
}

// ---- Spaces and pointer ---------------------------------------------------------------------

SpaceID VirtualDesktop::activeSpace() const {
    std::lock_guard lock(mutex_);
    return activeSpace_;
}

void VirtualDesktop::setActiveSpace(SpaceID space) {
    {
        std::lock_guard lock(mutex_);
        // Choosing the current space again is not announced.
        if (activeSpace_ == space) {
            return;
        }
        activeSpace_ = space;
    }
    announce({{DesktopChange::Kind::activeSpaceChanged}});
}

Point VirtualDesktop::pointer() const {
    std::lock_guard lock(mutex_);
    return pointer_;
}

// Stores the location only; no input event or change arises from it.
void VirtualDesktop::setPointer(Point location) {
    std::lock_guard lock(mutex_);
    pointer_ = location;
}

// ---- Installed applications and addresses ----------------------------------------------------

void VirtualDesktop::installApplication(VirtualApplication application) {
    std::lock_guard lock(mutex_);
    // An installed entry is a template, not a process. Pid 0 makes addApplication pick a fresh one
    // when it is launched.
    application.pid = 0;
    installed_.push_back(std::move(application));
}

std::optional<VirtualApplication> VirtualDesktop::installedApplication(const std::string& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& application : installed_) {
        // An empty key must not match entries whose identifier or path was left empty.
        if (!key.empty() && (application.bundleIdentifier == key || application.bundlePath == key)) {
            return application;
        }
    }
    return std::nullopt;
}

// Answers the pid of a running application with this identifier or path if there is one, otherwise
// adds a copy of the installed entry. A key that matches neither gives nullopt.
std::optional<ProcessID> VirtualDesktop::launchApplication(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& application : applications_) {
            if (!application.isTerminated && !key.empty() &&
                (application.bundleIdentifier == key || application.bundlePath == key)) {
                return application.pid;
            }
        }
    }
    // Reached with the lock released, since installedApplication and addApplication both take it
    // themselves.
    auto installed = installedApplication(key);
    if (!installed) {
        return std::nullopt;
    }
    // addApplication keeps a date that is already set, so a date in the template has to be
    // overwritten here.
    installed->launchDate = platform::clock().wall();
    return addApplication(*installed);
}

void VirtualDesktop::recordOpenedURL(const std::string& url, std::optional<ProcessID> handler) {
    std::lock_guard lock(mutex_);
    openedURLs_.push_back(url);
    // Without a handler the address appears in the general list alone.
    if (handler) {
        receivedURLs_[*handler].push_back(url);
    }
}

std::vector<std::string> VirtualDesktop::openedURLs() const {
    std::lock_guard lock(mutex_);
    return openedURLs_;
}

std::vector<std::string> VirtualDesktop::receivedURLs(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    auto it = receivedURLs_.find(pid);
    return it == receivedURLs_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<VirtualApplication> VirtualDesktop::handlerForScheme(const std::string& scheme) const {
    std::lock_guard lock(mutex_);
    // Schemes compare without case.
    auto lower = [](std::string text) {
        // std::tolower is undefined for negative values other than EOF, so each char is taken as
        // unsigned char.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(scheme);
    auto opens = [&](const VirtualApplication& application) {
        return std::any_of(application.urlSchemes.begin(), application.urlSchemes.end(),
                           [&](const std::string& candidate) { return lower(candidate) == wanted; });
    };
    // Running applications win over installed ones. A result from installed_ has pid 0 and has to
    // be launched before it can receive anything.
    for (const auto& application : applications_) {
        if (!application.isTerminated && opens(application)) {
            return application;
        }
    }
    for (const auto& application : installed_) {
        if (opens(application)) {
            return application;
        }
    }
    return std::nullopt;
}

// ---- System states --------------------------------------------------------------------------

void VirtualDesktop::simulateSleep() { announce({{DesktopChange::Kind::systemWillSleep}}); }

// Like the other system states here, this is announced and not stored, so a repeated call
// announces again.
void VirtualDesktop::simulateWake() { announce({{DesktopChange::Kind::systemDidWake}}); }

void VirtualDesktop::setScreensAsleep(bool asleep) {
    announce({{asleep ? DesktopChange::Kind::screensDidSleep : DesktopChange::Kind::screensDidWake}});
}

void VirtualDesktop::setScreenLocked(bool locked) {
    announce({{locked ? DesktopChange::Kind::screenLocked : DesktopChange::Kind::screenUnlocked}});
}

void VirtualDesktop::setSessionActive(bool active) {
    announce({{active ? DesktopChange::Kind::sessionDidBecomeActive : DesktopChange::Kind::sessionDidResignActive}});
}

// ---- Input ----------------------------------------------------------------------------------

void VirtualDesktop::inject(InputEvent event) { inputEventsService_->injectHardwareEvent(std::move(event)); }

// An event for a pid without a running application goes to the system's log and handlers instead.
// That is how volume and brightness keys reach the handler added in createServices.
void VirtualDesktop::deliver(ProcessID pid, const InputEvent& event) {
    std::vector<std::shared_ptr<EventHandler>> handlers;
    {
        std::lock_guard lock(mutex_);
        auto app = findBy(applications_, &VirtualApplication::pid, pid);
        if (app == applications_.end() || app->isTerminated) {
            systemReceived_.push_back(event);
            handlers = systemHandlers_;
        } else {
            receivedEvents_[pid].push_back(event);
            if (auto it = eventHandlers_.find(pid); it != eventHandlers_.end()) {
                handlers = it->second;
            }
        }
    }
    // Run without the lock because handlers get the desktop and may change it, as the close-window
    // shortcut does. They work on a copied list, so a handler added meanwhile first sees the next
    // event.
    for (const auto& handler : handlers) {
        (*handler)(*this, event);
    }
}

std::vector<InputEvent> VirtualDesktop::receivedEvents(ProcessID pid) const {
    std::lock_guard lock(mutex_);
    auto it = receivedEvents_.find(pid);
    return it == receivedEvents_.end() ? std::vector<InputEvent>{} : it->second;
}

// Empties the logs of applications and system; handlers and opened addresses stay.
void VirtualDesktop::clearReceivedEvents() {
    std::lock_guard lock(mutex_);
    receivedEvents_.clear();
    systemReceived_.clear();
}

std::vector<InputEvent> VirtualDesktop::systemReceivedEvents() const {
    std::lock_guard lock(mutex_);
    return systemReceived_;
}

// The pid needs no record yet, but the handler runs only for events delivered while that
// application is running.
void VirtualDesktop::addEventHandler(ProcessID pid, EventHandler handler) {
    std::lock_guard lock(mutex_);
    eventHandlers_[pid].push_back(std::make_shared<EventHandler>(std::move(handler)));
}

void VirtualDesktop::addCloseWindowShortcut(ProcessID pid, std::uint16_t keyCode, EventFlags flags) {
    constexpr EventFlags modifiers = EventFlag::shift | EventFlag::control | EventFlag::alternate | EventFlag::command;
    addEventHandler(pid, [pid, keyCode, flags](VirtualDesktop& desktop, const InputEvent& event) {
        // Only the press counts, so the release does not close a second window. Flags outside the
        // four modifiers are masked off on both sides and cannot prevent a match.
        if (event.type != InputEventType::keyDown || event.keyCode() != keyCode ||
            (event.flags & modifiers) != (flags & modifiers)) {
            return;
        }
        // The handler looks up the focused window at each press. Since removeWindow moves focus to
        // the next window, repeated presses close them one by one until focusedWindow is 0.
        if (auto app = desktop.application(pid); app && app->focusedWindow != 0) {
            desktop.removeWindow(app->focusedWindow);
        }
    });
}

void VirtualDesktop::addSystemEventHandler(EventHandler handler) {
    std::lock_guard lock(mutex_);
    systemHandlers_.push_back(std::make_shared<EventHandler>(std::move(handler)));
}

void VirtualDesktop::addScenarioExtension(ScenarioExtension extension) {
    std::lock_guard lock(mutex_);
    scenarioExtensions_.push_back(std::move(extension));
}

// Returns a copy, so callers can run the extensions without holding the lock.
std::vector<ScenarioExtension> VirtualDesktop::scenarioExtensions() const {
    std::lock_guard lock(mutex_);
    return scenarioExtensions_;
}

} // namespace morvane::platform
