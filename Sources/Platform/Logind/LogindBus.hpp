#pragma once

// The D-Bus plumbing shared by the login manager's clients: opening the bus, calling a method with
// a time-out, and finding this process's own session. Only built with sd-bus.
#if defined(FENRO_HAVE_SDBUS)

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace morvane::platform::logind {

inline constexpr const char* service = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// The system bus; null when it cannot be reached.
Bus openSystemBus();
// The bus at `address` (a test's own); null when it cannot be reached.
Bus openBus(const std::string& address);
// The session bus: the one at `address` when one is given (a test's own), else the user's; null
// when it cannot be reached.
Bus openSessionBus(const std::string& address);

// Calls `method` on the login manager's object `path` with the arguments `signature` describes and
// waits at most `timeout`; the reply, or null when the call failed or timed out.
Message call(sd_bus* bus, const char* path, const char* interface, const char* method, std::chrono::microseconds timeout,
             const char* signature, ...);

// Sends `request` (any method call) and waits at most `timeout`; the reply, or null when the call
// failed or timed out.
Message callWithReply(sd_bus* bus, sd_bus_message* request, std::chrono::microseconds timeout);

// The object path of this process's session: by XDG_SESSION_ID, else the one the login manager
// resolves for the caller, else by our pid; nothing when this process belongs to no session.
std::optional<std::string> ownSessionPath(sd_bus* bus, std::chrono::microseconds timeout);

} // namespace morvane::platform::logind

#endif
