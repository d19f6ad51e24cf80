#pragma once

#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualModel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvane::platform {

// What changed in the virtual model. Services turn these into the announcements their callers
// expect (workspace notifications, accessibility observers, screen-parameter changes).
struct DesktopChange {
    enum class Kind {
        applicationLaunched,
        applicationTerminated,
        applicationActivated,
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
    using ObserverID = std::uint64_t;

    // A desktop with no displays, no applications and the own process (Fenro) at `ownPid`.
    static std::shared_ptr<VirtualDesktop> create(ProcessID ownPid = 500);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // The virtual services, one per interface.
    const Services& services() const { return services_; }
    // Makes this desktop the process's platform backend.
    void install() const;

    ProcessID ownPid() const { return ownPid_; }

    // Displays. The first display added is the main display, its bounds' origin is (0, 0).
    DisplayID addDisplay(VirtualDisplay display);
    bool removeDisplay(DisplayID id);
    bool updateDisplay(DisplayID id, const std::function<void(VirtualDisplay&)>& change);
    std::vector<VirtualDisplay> displays() const;

    // Applications. Adding one launches it (announced); a pid of 0 picks the next free pid.
    ProcessID addApplication(VirtualApplication application);
    bool terminateApplication(ProcessID pid);
    // Makes the application frontmost (announced); fails for a missing or terminated one.
    bool activateApplication(ProcessID pid);
    bool setApplicationHidden(ProcessID pid, bool hidden);
    std::vector<VirtualApplication> applications() const;
    std::optional<VirtualApplication> application(ProcessID pid) const;
    std::optional<VirtualApplication> application(const std::string& bundleIdentifier) const;
    std::optional<ProcessID> frontmostPid() const;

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
    // Whether the window is drawn now: not minimized, owner running and not hidden, on the active
    // space, not fully transparent.
    bool isOnScreen(const VirtualWindow& window) const;
    // The frontmost on-screen window containing the point (window-server coordinates).
    std::optional<VirtualWindow> windowAt(Point point) const;

    // Spaces. The desktop starts on space 1.
    SpaceID activeSpace() const;
    void setActiveSpace(SpaceID space);

    // The pointer in window-server coordinates.
    Point pointer() const;
    void setPointer(Point location);

    ObserverID observeChanges(ChangeObserver observer);
    void removeChangeObserver(ObserverID id);

private:
    explicit VirtualDesktop(ProcessID ownPid);
    void createServices();
    void announce(const std::vector<DesktopChange>& changes) const;
    bool isOnScreenLocked(const VirtualWindow& window) const;

    struct Observer {
        ObserverID id;
        std::shared_ptr<ChangeObserver> callback;
    };

    const ProcessID ownPid_;
    Services services_;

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
};

} // namespace morvane::platform
