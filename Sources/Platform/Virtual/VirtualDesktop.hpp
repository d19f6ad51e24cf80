#pragma once

#include "Platform/InputEvent.hpp"
#include "Platform/ObserverID.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualModel.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace morvane::platform {

class VirtualDisplays;
class VirtualWorkspace;
class VirtualWindowServer;
class VirtualInputEvents;
class VirtualPermissions;
class VirtualAccessibility;
class VirtualPreferenceDomains;
class VirtualPasteboard;
class VirtualScreenCapture;
class VirtualAudioOutput;
class VirtualBrightness;
class VirtualPointerDevices;
class VirtualSystemControl;
class MemorySecretBackend;
class VirtualDesktop;
class VirtualSession;
class VirtualKeyboardLayout;

// A scenario section another service reads (element trees, preference domains). The loader calls
// `application` for every application entry after the application and its windows exist, and
// `scenario` once at the end with the whole document.
struct ScenarioExtension {
    std::function<std::expected<void, std::string>(const nlohmann::json& application, ProcessID pid, VirtualDesktop&)> application;
    std::function<std::expected<void, std::string>(const nlohmann::json& scenario, VirtualDesktop&)> scenario;
};

// What changed in the virtual model. Services turn these into the announcements their callers
// expect (workspace notifications, accessibility observers, screen-parameter changes).
struct DesktopChange {
    enum class Kind {
        applicationLaunched,
        applicationTerminated,
        applicationActivated,
        applicationDeactivated,
        applicationHidden,
        applicationUnhidden,
        windowCreated,
        windowDestroyed,
        windowMoved,
        windowResized,
        windowMinimized,
        windowDeminimized,
        windowRetitled,
        windowOrderChanged,
        focusedWindowChanged,
        displaysChanged,
        activeSpaceChanged,
        systemWillSleep,
        systemDidWake,
        screensDidSleep,
        screensDidWake,
        screenLocked,
        screenUnlocked,
        sessionDidResignActive,
        sessionDidBecomeActive,
    };
    Kind kind;
    ProcessID pid = 0;
    WindowID window = 0;
    bool operator==(const DesktopChange&) const = default;
};

// An in-memory desktop: displays, running applications and their windows front to back, the
// pointer, focus and spaces. It owns the virtual services and installs them as the process's
// platform backend. Thread-safe; change observers run on the thread that made the change, after
// the model's lock is released.
class VirtualDesktop : public std::enable_shared_from_this<VirtualDesktop> {
public:
    using ChangeObserver = std::function<void(const DesktopChange&)>;
    using ObserverID = platform::ObserverID;
    // How a virtual application reacts to an event it received.
    using EventHandler = std::function<void(VirtualDesktop&, const InputEvent&)>;

    // A desktop with no displays whose only application is the own process (Fenro, an accessory
    // application without windows) at `ownPid`.
    static std::shared_ptr<VirtualDesktop> create(ProcessID ownPid = 500);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // The virtual services, one per interface.
    const Services& services() const { return services_; }
    // Makes this desktop the process's platform backend; the installed services keep it alive
    // until another backend is installed.
    void install() const;

    ProcessID ownPid() const { return ownPid_; }
    // The process that sends the system's own distributed notifications (screen lock).
    static constexpr ProcessID systemPid = 88;

    // The virtual services with their test controls.
    const std::shared_ptr<VirtualDisplays>& virtualDisplays() const { return displaysService_; }
    const std::shared_ptr<VirtualWorkspace>& virtualWorkspace() const { return workspaceService_; }
    const std::shared_ptr<VirtualWindowServer>& virtualWindowServer() const { return windowServerService_; }
    const std::shared_ptr<VirtualInputEvents>& virtualInputEvents() const { return inputEventsService_; }
    const std::shared_ptr<VirtualPermissions>& virtualPermissions() const { return permissionsService_; }
    const std::shared_ptr<VirtualAccessibility>& virtualAccessibility() const { return accessibilityService_; }
    const std::shared_ptr<VirtualPreferenceDomains>& virtualPreferenceDomains() const { return preferenceDomainsService_; }
    const std::shared_ptr<VirtualPasteboard>& virtualPasteboard() const { return pasteboardService_; }
    const std::shared_ptr<VirtualScreenCapture>& virtualScreenCapture() const { return screenCaptureService_; }
    const std::shared_ptr<VirtualAudioOutput>& virtualAudioOutput() const { return audioOutputService_; }
    const std::shared_ptr<VirtualBrightness>& virtualBrightness() const { return brightnessService_; }
    const std::shared_ptr<VirtualPointerDevices>& virtualPointerDevices() const { return pointerDevicesService_; }
    const std::shared_ptr<VirtualSystemControl>& virtualSystemControl() const { return systemControlService_; }
    const std::shared_ptr<MemorySecretBackend>& memorySecretStore() const { return secretStoreService_; }
    const std::shared_ptr<VirtualSession>& virtualSession() const { return sessionService_; }
    const std::shared_ptr<VirtualKeyboardLayout>& virtualKeyboardLayout() const { return keyboardLayoutService_; }

    // Displays. The first display added is the main display, its bounds' origin is (0, 0).
    DisplayID addDisplay(VirtualDisplay display);
    bool removeDisplay(DisplayID id);
    bool updateDisplay(DisplayID id, const std::function<void(VirtualDisplay&)>& change);
    std::vector<VirtualDisplay> displays() const;

    // Applications. Adding one launches it (announced); a pid of 0 picks the next free pid, and an
    // application without a launch date is stamped with the wall clock, as a running process has one.
    ProcessID addApplication(VirtualApplication application);
    bool terminateApplication(ProcessID pid);
    // Changes an application's descriptive fields (names, paths, policy); the pid and the running,
    // hidden and focus state stay as they are.
    bool updateApplication(ProcessID pid, const std::function<void(VirtualApplication&)>& change);
    // Makes the application frontmost (announced); fails for a missing or terminated one.
    bool activateApplication(ProcessID pid);
    bool setApplicationHidden(ProcessID pid, bool hidden);
    std::vector<VirtualApplication> applications() const;
    std::optional<VirtualApplication> application(ProcessID pid) const;
    std::optional<VirtualApplication> application(const std::string& bundleIdentifier) const;
    std::optional<ProcessID> frontmostPid() const;

    // Installed applications that can be launched (by bundle identifier or bundle path).
    void installApplication(VirtualApplication application);
    std::optional<VirtualApplication> installedApplication(const std::string& bundleIdentifierOrPath) const;
    // Launches an installed application (or finds it running); nothing when it is not installed.
    std::optional<ProcessID> launchApplication(const std::string& bundleIdentifierOrPath);

    // Addresses opened through the workspace, in order, and the ones each application received.
    void recordOpenedURL(const std::string& url, std::optional<ProcessID> handler);
    std::vector<std::string> openedURLs() const;
    std::vector<std::string> receivedURLs(ProcessID pid) const;
    // The running application, else the installed one, that opens the scheme (without case).
    std::optional<VirtualApplication> handlerForScheme(const std::string& scheme) const;

    // Windows, front to back: higher layers first, then most recently ordered front.
    // Adding puts the window at the front of its layer; an id of 0 picks the next free id.
    WindowID addWindow(VirtualWindow window);
    bool removeWindow(WindowID id);
    // Changes one window; the matching moved/resized/minimized/retitled changes are announced.
    bool updateWindow(WindowID id, const std::function<void(VirtualWindow&)>& change);
    bool orderWindowFront(WindowID id);
    // Gives the window keyboard focus inside its application.
    bool focusWindow(WindowID id);
    std::vector<VirtualWindow> windows() const;
    std::vector<VirtualWindow> windows(ProcessID ownerPid) const;
    std::optional<VirtualWindow> window(WindowID id) const;
    // The windows front to back with what the window list shows of them, read in one pass.
    struct ListedWindow {
        VirtualWindow window;
        bool isOnScreen = false;
        std::string ownerName;
    };
    std::vector<ListedWindow> listedWindows() const;
    // Whether the window is drawn now: not minimized, owner running and not hidden, on the active
    // space, not fully transparent.
    bool isOnScreen(const VirtualWindow& window) const;
    // The frontmost on-screen window containing the point (window-server coordinates).
    std::optional<VirtualWindow> windowAt(Point point) const;
    // The same, skipping windows that let pointer events pass through: the window a click reaches.
    std::optional<VirtualWindow> pointerTargetAt(Point point) const;

    // Spaces. The desktop starts on space 1.
    SpaceID activeSpace() const;
    void setActiveSpace(SpaceID space);

    // The pointer in window-server coordinates.
    Point pointer() const;
    void setPointer(Point location);

    // System states that the workspace announces.
    void simulateSleep();
    void simulateWake();
    void setScreensAsleep(bool asleep);
    void setScreenLocked(bool locked);
    void setSessionActive(bool active);

    // Input. Injects an event from a hardware device: it passes the taps and reaches the
    // application under the pointer (mouse) or the frontmost application (keyboard).
    void inject(InputEvent event);
    // Hands an event to the application: it keeps it and its handlers react. Called by the input
    // pipeline at the end; tests may call it to model input that bypasses the taps.
    void deliver(ProcessID pid, const InputEvent& event);
    std::vector<InputEvent> receivedEvents(ProcessID pid) const;
    void clearReceivedEvents();
    // Events that reached the system itself (system-defined keys, clicks on no window).
    std::vector<InputEvent> systemReceivedEvents() const;
    void addEventHandler(ProcessID pid, EventHandler handler);
    // A key chord of the application that closes its focused window (as a real application's
    // close shortcut does). Matches on the modifier keys in `flags` exactly.
    void addCloseWindowShortcut(ProcessID pid, std::uint16_t keyCode, EventFlags flags);
    // Handlers for events that reach the system itself.
    void addSystemEventHandler(EventHandler handler);

    ObserverID observeChanges(ChangeObserver observer);
    void removeChangeObserver(ObserverID id);

    // Extra scenario sections read by services created with the desktop.
    void addScenarioExtension(ScenarioExtension extension);
    std::vector<ScenarioExtension> scenarioExtensions() const;

private:
    explicit VirtualDesktop(ProcessID ownPid);
    void createServices();
    void announce(const std::vector<DesktopChange>& changes) const;
    bool isOnScreenLocked(const VirtualWindow& window) const;
    void insertByLayer(VirtualWindow window);

    struct Observer {
        ObserverID id;
        std::shared_ptr<ChangeObserver> callback;
    };

    const ProcessID ownPid_;
    Services services_;
    std::shared_ptr<VirtualDisplays> displaysService_;
    std::shared_ptr<VirtualWorkspace> workspaceService_;
    std::shared_ptr<VirtualWindowServer> windowServerService_;
    std::shared_ptr<VirtualInputEvents> inputEventsService_;
    std::shared_ptr<VirtualPermissions> permissionsService_;
    std::shared_ptr<VirtualAccessibility> accessibilityService_;
    std::shared_ptr<VirtualPreferenceDomains> preferenceDomainsService_;
    std::shared_ptr<VirtualPasteboard> pasteboardService_;
    std::shared_ptr<VirtualScreenCapture> screenCaptureService_;
    std::shared_ptr<VirtualAudioOutput> audioOutputService_;
    std::shared_ptr<VirtualBrightness> brightnessService_;
    std::shared_ptr<VirtualPointerDevices> pointerDevicesService_;
    std::shared_ptr<VirtualSystemControl> systemControlService_;
    std::shared_ptr<MemorySecretBackend> secretStoreService_;
    std::shared_ptr<VirtualSession> sessionService_;
    std::shared_ptr<VirtualKeyboardLayout> keyboardLayoutService_;

    mutable std::mutex mutex_;
    std::vector<VirtualDisplay> displays_;
    std::vector<VirtualApplication> applications_;
    std::vector<VirtualWindow> windows_; // front to back
    std::optional<ProcessID> frontmost_;
    SpaceID activeSpace_ = 1;
    Point pointer_;
    ProcessID nextPid_ = 1000;
    WindowID nextWindow_ = 100;
    DisplayID nextDisplay_ = 1;
    std::vector<Observer> observers_;
    ObserverID nextObserver_ = 1;
    std::vector<VirtualApplication> installed_;
    std::vector<std::string> openedURLs_;
    std::map<ProcessID, std::vector<std::string>> receivedURLs_;
    std::map<ProcessID, std::vector<InputEvent>> receivedEvents_;
    std::vector<InputEvent> systemReceived_;
    std::map<ProcessID, std::vector<std::shared_ptr<EventHandler>>> eventHandlers_;
    std::vector<std::shared_ptr<EventHandler>> systemHandlers_;
    std::vector<ScenarioExtension> scenarioExtensions_;
};

} // namespace morvane::platform
