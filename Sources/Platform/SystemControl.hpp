#pragma once

#include "Platform/Identifiers.hpp"

#include <string>
#include <vector>

namespace morvane::platform {

// Session and desktop commands a system action may ask for. Each answers whether the request was
// handed to the system; a backend that offers a command at all says so through `supports`, so
// that callers can refuse clearly instead of failing silently.
class SystemControl {
public:
    // The last three are the desktop's own facilities (its overview, its application launcher, its
    // screenshot of a chosen area), which only some desktops have.
    enum class Command {
        lockScreen,
        sleepDisplay,
        sleepSystem,
        showDesktop,
        switchSpaceLeft,
        switchSpaceRight,
        showOverview,
        showApplicationLauncher,
        captureScreenshotArea
    };

    virtual ~SystemControl() = default;
    virtual bool supports(Command command) const = 0;
    // May block for a bus call's time-out: never call it on the main thread or the event-tap thread.
    virtual bool perform(Command command) = 0;
    // For a command not offered: the programs that would offer it if installed (none known: empty).
    virtual std::vector<std::string> programsToInstall(Command) const { return {}; }
    // Asks an application to quit (its windows are closed, then the process is asked to end);
    // false when it refused or is gone.
    virtual bool terminate(ProcessID pid) = 0;
};

} // namespace morvane::platform
