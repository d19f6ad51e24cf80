/*
 * Opens sd-bus connections within a time limit and makes blocking calls on them. Each open starts
 * a connection and ends in greeted(), which hands it back only once awaitGreeting() has driven the
 * handshake to its end. A record shared by the whole process, keyed by address and guarded by its
 * own mutex, lets a later open give up on a silent bus without waiting. Failures come back as
 * null, false or nothing, with no error text.
 */
#include "Platform/Logind/LogindBus.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include "Platform/Host/SystemLog.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <mutex>

namespace morvane::platform::logind {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The two records live differently: `since` loses an address when its bus greets, while `found`
// keeps it for the rest of the run.
struct SilentBuses {
    std::mutex mutex;
    std::map<std::string, SteadyClock::time_point> since;
    std::vector<std::string> found;
};

// Never deleted, so a thread still running while statics are destroyed can use it.
SilentBuses& silentBuses() {
    static auto* buses = new SilentBuses();
    return *buses;
}

std::string addressOf(sd_bus* bus) {
    const char* address = nullptr;
    return sd_bus_get_address(bus, &address) >= 0 && address ? std::string(address) : std::string();
}

// With a retry of 60 s, an address noted at 0 s counts as silent at 59 s but not at 60 s. An
// expired entry stays until a greeting erases it or a new silence overwrites it.
bool recentlySilent(const std::string& address) {
    auto& buses = silentBuses();
    std::lock_guard lock(buses.mutex);
    const auto it = buses.since.find(address);
    return it != buses.since.end() && SteadyClock::now() - it->second < silentBusRetry;
}

void forgetSilent(const std::string& address) {
    auto& buses = silentBuses();
    std::lock_guard lock(buses.mutex);
    buses.since.erase(address);
}

void noteSilent(const std::string& address, std::chrono::microseconds limit) {
    auto& buses = silentBuses();
    {
        // The lock ends with this block, so the log is written without it.
        std::lock_guard lock(buses.mutex);
        buses.since.insert_or_assign(address, SteadyClock::now());
        // A repeated silence has restarted the retry period above, but is neither listed nor
        // logged a second time.
        if (std::ranges::find(buses.found, address) != buses.found.end()) return;
        buses.found.push_back(address);
    }
    SystemLog::write(SystemLog::Level::warning, "D-Bus",
                     "the bus at " + address + " took the connection but did not answer within " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) +
                         " ms; going on without it");
}

// Owns `raw` before waiting, so a failed greeting also closes the connection.
Bus greeted(sd_bus* raw, RecentSilence recent) {
    Bus bus(raw);
    if (!awaitGreeting(raw, greetingLimit, recent)) return nullptr;
    return bus;
}

} // namespace

std::vector<std::string> unansweredBuses() {
    auto& buses = silentBuses();
    std::lock_guard lock(buses.mutex);
    return buses.found;
}

bool awaitGreeting(sd_bus* bus, std::chrono::microseconds limit, RecentSilence recent) {
    const std::string address = addressOf(bus);
    if (recent == RecentSilence::givesUp && recentlySilent(address)) return false;
    const auto answered = [&] {
        forgetSilent(address);
        return true;
    };
    // sd-bus would wait for the greeting inside the first call, bounded only by its own limit.
    const auto deadline = SteadyClock::now() + limit;
    for (;;) {
        const int ready = sd_bus_is_ready(bus);
        if (ready > 0) return answered();
        // A closed or failed connection is not noted as silent: the next open tries it afresh.
        if (ready < 0 || sd_bus_is_open(bus) <= 0) return false;
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) return false;
        // Measured after processing, so the time spent there counts against the limit too.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            // The last processing step may have completed the greeting just as the time ran out.
            if (sd_bus_is_ready(bus) > 0) return answered();
            break;
        }
        // More messages may already be queued, so process again before sleeping on the socket.
        if (processed > 0) continue;
        // A signal (-EINTR) or an expired wait goes round again; the fixed deadline keeps the
        // total bounded.
        if (const int waited = sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())); waited < 0 && waited != -EINTR) return false;
    }
    noteSilent(address, limit);
    return false;
}

Bus openSystemBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    return greeted(bus, RecentSilence::givesUp);
}

Bus openBus(const std::string& address, RecentSilence recent) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    // The address and the bus-client flag must be set before the start; the flag makes sd-bus send
    // the Hello that the greeting answers.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0) {
        return nullptr;
    }
    // greeted() takes ownership again, so it must be released here or the connection would be
    // closed twice.
    return greeted(bus.release(), recent);
}

Bus openSessionBus(const std::string& address, RecentSilence recent) {
    if (!address.empty()) return openBus(address, recent);
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    return greeted(bus, recent);
}

// The variadic arguments must have the C types sd-bus reads for `signature`: a C string for "s",
// an int for "b", a 32-bit unsigned for "u". A null or empty signature means no arguments.
Message call(sd_bus* bus, const char* path, const char* interface, const char* method, std::chrono::microseconds timeout,
             const char* signature, ...) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, service, path, interface, method) < 0) return nullptr;
    const Message request(raw);
    if (signature && *signature) {
        va_list arguments;
        va_start(arguments, signature);
        const int appended = sd_bus_message_appendv(raw, signature, arguments);
        va_end(arguments);
        if (appended < 0) return nullptr;
    }
    return callWithReply(bus, raw, timeout);
}

Message callWithReply(sd_bus* bus, sd_bus_message* request, std::chrono::microseconds timeout) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus, request, static_cast<std::uint64_t>(timeout.count()), &error, &reply);
    sd_bus_error_free(&error);
    if (r < 0) return nullptr;
    return Message(reply);
}

// Makes up to three calls, each with the full `timeout`: 500 ms can add up to 1.5 s.
std::optional<std::string> ownSessionPath(sd_bus* bus, std::chrono::microseconds timeout) {
    const auto pathOf = [](const Message& reply) -> std::optional<std::string> {
        const char* path = nullptr;
        if (!reply || sd_bus_message_read(reply.get(), "o", &path) < 0 || !path) return std::nullopt;
        // Copied because `path` points into the reply, which is released when the call's full
        // expression ends.
        return std::string(path);
    };
    std::optional<std::string> path;
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) {
        path = pathOf(call(bus, managerPath, managerInterface, "GetSession", timeout, "s", id));
    }
    if (!path) path = pathOf(call(bus, managerPath, managerInterface, "GetSession", timeout, "s", "auto"));
    if (!path) {
        const auto pid = static_cast<std::uint32_t>(::getpid());
        path = pathOf(call(bus, managerPath, managerInterface, "GetSessionByPID", timeout, "u", pid));
    }
    return path;
}

} // namespace morvane::platform::logind

#else

namespace morvane::platform::logind {

std::vector<std::string> unansweredBuses() { return {}; }

} // namespace morvane::platform::logind

#endif
