#pragma once

#include "Platform/Identifiers.hpp"

namespace morvane::platform {

// Session and desktop commands a system action may ask for. Each answers whether the request was
// handed to the system; a backend that offers a command at all says so through `supports`, so
// that callers can refuse clearly instead of failing silently.
class SystemControl {
public:
    enum class Command { lockScreen, sleepDisplay, sleepSystem, showDesktop, switchSpaceLeft, switchSpaceRight };

    virtual ~SystemControl() = default;
    virtual bool supports(Command command) const = 0;
    virtual bool perform(Command command) = 0;
    // Asks an application to quit (its windows are closed, then the process is asked to end);
    // false when it refused or is gone.
    virtual bool terminate(ProcessID pid) = 0;
};

} // namespace morvane::platform
