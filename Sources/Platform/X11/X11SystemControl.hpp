#pragma once

#include "Platform/Host/SerialQueue.hpp"
#include "Platform/SystemControl.hpp"

#include <xcb/xcb.h>

#include <atomic>
#include <memory>

namespace morvane::platform {
class DesktopFacilities;
class LogindControl;
}

namespace morvane::platform::x11 {

class X11Connection;

// The session and desktop commands of a real X11 desktop. The screen lock and system sleep go to
// the login manager (absent: not offered); display sleep forces the displays off through the
// server's DPMS extension (absent or incapable: not offered); showing the desktop and moving
// between desktops are requests to the window manager through its standard hints, offered only
// when it lists them. Moving past the first or last desktop stays where it is (no wrap).
//
// The overview, the application launcher and the area screenshot are the desktop's own, reached
// through `DesktopFacilities` (absent: not offered).
//
// Quitting an application closes each of its managed windows as their close buttons would; once
// they are gone and the process has not ended by itself shortly after, it is sent SIGTERM. Only a
// process the X server itself names as the owner of a window on this display is ever signalled
// (never this process, never by a pid a window merely claims), and one that keeps a window open
// after the request (a prompt to save, say) is left to the user. Everything runs on the caller's
// thread except that wait, which runs on a queue of its own.
class X11SystemControl final : public SystemControl {
public:
    struct Options {
        // How long the windows of a quitting application may take to close.
        double closeGraceSeconds = 5.0;
        // How long a process without windows may take to end by itself before SIGTERM.
        double exitGraceSeconds = 1.0;
    };

    X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind);
    X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind, Options options);
    X11SystemControl(std::shared_ptr<X11Connection> connection, std::shared_ptr<LogindControl> logind,
                     std::shared_ptr<DesktopFacilities> facilities);
    ~X11SystemControl() override;

    bool supports(Command command) const override;
    bool perform(Command command) override;
    bool terminate(ProcessID pid) override;
    std::vector<std::string> programsToInstall(Command command) const override;

private:
    bool sleepDisplay();
    bool toggleShowingDesktop();
    bool moveDesktop(int step);
    void finishQuit(ProcessID pid, int processFd);

    const std::shared_ptr<X11Connection> connection_;
    const std::shared_ptr<LogindControl> logind_;
    std::shared_ptr<DesktopFacilities> facilities_;
    const Options options_;
    bool dpms_ = false;
    std::atomic<bool> stopping_{false};
    // Declared last: it drains while the members above still exist.
    SerialQueue queue_{"fenro.x11.system"};
};

} // namespace morvane::platform::x11
