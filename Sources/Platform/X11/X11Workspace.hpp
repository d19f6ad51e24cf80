#pragma once

#include "Platform/Host/ApplicationLaunchLookup.hpp"
#include "Platform/Host/DesktopEntryIndex.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"
#include "Platform/Workspace.hpp"

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::platform::x11 {

class X11Connection;
struct X11Window;

// Running applications as the processes that own the window manager's managed windows: each
// window's process (X-Resource, else _NET_WM_PID), /proc for its executable, parent and start
// time; its bundle identifier is what the application identity table names for its desktop
// entry, WM_CLASS or executable, else its desktop entry id, else WM_CLASS. The active window's process is frontmost, and stays so
// while the window manager names no active window. Changes of
// the client list and the active window are announced on the main loop. Thread-safe.
class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(std::shared_ptr<X11Connection> connection);
    ~X11Workspace() override;

    ProcessID currentProcessID() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> application(ProcessID pid) const override;
    std::vector<RunningApplication> applications(const std::string& bundleIdentifier) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(ProcessID pid) override;
    bool hide(ProcessID pid) override;
    bool unhide(ProcessID pid) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    // The desktop entries the launch lookup tries, best first.
    std::vector<std::string> namesLookedForApplication(const std::string& bundleIdentifier) const override;
    void openApplication(const std::string& bundlePath, bool activates, OpenCompletion completion) override;
    bool openURL(const std::string& url) override;
    // The opener's exit status is read on the thread that reaps it, and answered on the main loop.
    void openURLAndAnswer(const std::string& url, std::function<void(bool opened)> answer) override;
    ObserverID observe(NotificationHandler handler) override;
    ObserverID observeDistributed(std::optional<std::string> name, std::optional<std::string> object,
                                  DistributedHandler handler) override;
    using Workspace::postDistributed;
    void postDistributed(const std::string& name, std::optional<std::string> object, nlohmann::json userInfo) override;
    void removeObserver(ObserverID id) override;

    // The event thread's notice that the root window's properties changed.
    void onRootPropertyChanged(xcb_atom_t property);

    // /proc facts of a process, for the application record.
    static RunningApplication describeProcess(ProcessID pid);

private:
    // Where a configuration identifier is looked for on this desktop, as it is now.
    ApplicationLaunchLookup launchLookup() const;
    // Hands the address to xdg-open; `ended` gets its exit status (see launchDetached).
    bool launchOpener(const std::string& url, std::function<void(std::optional<int>)> ended);
    void readAfreshForAWhile();
    void refresh();
    // The live readings behind frontmostApplication and runningApplications.
    std::optional<RunningApplication> readFrontmost() const;
    std::vector<RunningApplication> readApplications() const;
    // The applications owning managed windows, `front` marked active.
    std::vector<RunningApplication> applicationsWith(ProcessID front) const;
    // Sets the identifier and name of the application that owns `window`.
    void nameApplication(RunningApplication& app, const X11Window& window) const;

    std::shared_ptr<X11Connection> connection_;
    VirtualObserverList<NotificationHandler> observers_;
    struct Distributed {
        std::optional<std::string> name;
        std::optional<std::string> object;
        DistributedHandler handler;
    };
    VirtualObserverList<Distributed> distributed_;
    mutable std::mutex mutex_;
    std::map<ProcessID, RunningApplication> known_;
    ProcessID frontmost_ = 0;
    // The application of the window that was active last.
    mutable std::optional<RunningApplication> lastFront_;
    bool seeded_ = false;
    mutable DesktopEntryIndex desktopEntries_;
    mutable std::mutex identitiesMutex_;
    // Identity and display name per WM_CLASS and executable.
    mutable std::map<std::string, std::pair<std::string, std::string>> identities_;
    // The answers kept between the window manager's notices (active window, client lists,
    // desktop): read live they cost round trips to the server and /proc reads, several times for
    // every action. A notice drops them; a reading begun before a notice is not kept.
    mutable std::optional<std::optional<RunningApplication>> frontCache_;
    mutable std::optional<std::vector<RunningApplication>> appsCache_;
    mutable double appsCachedAt_ = 0;
    // The kept window table's count of changes when the list was read (none: it keeps no table).
    mutable std::optional<std::uint64_t> appsChangeCount_;
    // Until then the list is read afresh: a hide or unhide of ours is under way, and the window
    // manager's change of the windows' state sends no notice to the root.
    double uncachedUntil_ = 0;
    std::uint64_t generation_ = 0;
    SerialQueue queue_{"fenro.x11.workspace"};
};

} // namespace morvane::platform::x11
