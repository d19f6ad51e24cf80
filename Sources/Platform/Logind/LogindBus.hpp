#pragma once

// The D-Bus plumbing shared by the login manager's clients and the session bus's: opening a bus
// within a time limit, calling a method with a time-out, and finding this process's own session.

#include <string>
#include <vector>

namespace morvane::platform::logind {

// The addresses of the buses that took this process's connection but did not greet it in time,
// this run, in the order they were found silent. Empty without sd-bus.
std::vector<std::string> unansweredBuses();

} // namespace morvane::platform::logind

#if defined(FENRO_HAVE_SDBUS)

#include <systemd/sd-bus.h>

#include <chrono>
#include <memory>
#include <optional>

namespace morvane::platform::logind {

inline constexpr const char* service = "org.freedesktop.login1";
inline constexpr const char* managerPath = "/org/freedesktop/login1";
inline constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
inline constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

struct BusCloser {
    void operator()(sd_bus* bus) const {
        // A flush waits for the greeting first: a bus that never gave it is closed as it is.
        if (sd_bus_is_ready(bus) > 0) sd_bus_flush_close_unref(bus);
        else sd_bus_close_unref(bus);
    }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// How long a bus may take to greet a new connection (to authenticate it and answer its Hello). A
// bus does that in milliseconds; one that accepts and never answers would otherwise hold the
// connection for sd-bus's own limit of 90 s, whatever time-out the first call carries.
inline constexpr std::chrono::milliseconds greetingLimit{2000};
// How long a bus found silent is not waited for again: every open of it in that time fails at once.
inline constexpr std::chrono::seconds silentBusRetry{60};

// How a wait treats a bus found silent less than silentBusRetry ago.
enum class RecentSilence {
    // Fails at once: every opener on the way of the start or of the main thread.
    givesUp,
    // Waits anyway: a caller that looks again on purpose, off the main thread or within a short
    // limit of its own (a bus silent at the start may answer now).
    waits,
};

// Waits at most `limit` for the started `bus` to greet; false when it closed, failed, or did not
// greet in time (then it is noted as silent: in the system log, in unansweredBuses(), and by
// every later wait for the same address that gives up on recent silence failing at once for
// silentBusRetry). A bus that greets is no longer taken as silent.
bool awaitGreeting(sd_bus* bus, std::chrono::microseconds limit, RecentSilence recent = RecentSilence::givesUp);

// Each open below waits at most greetingLimit for the bus's greeting.
// The system bus; null when it cannot be reached.
Bus openSystemBus();
// The bus at `address` (a test's own); null when it cannot be reached.
Bus openBus(const std::string& address, RecentSilence recent = RecentSilence::givesUp);
// The session bus: the one at `address` when one is given (a test's own), else the user's; null
// when it cannot be reached.
Bus openSessionBus(const std::string& address, RecentSilence recent = RecentSilence::givesUp);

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
