/*
 * Sends the login manager blocking requests for this process's session over a private connection.
 * Both connect functions go through connectOver(), which yields an object only when the bus has
 * greeted and the session path is known, so the other methods never check for a missing bus. Every
 * request holds the connection's mutex until its reply or time-out. Without sd-bus, connecting
 * gives null and the requests answer false.
 */
#include "Platform/Logind/LogindControl.hpp"

#include <mutex>

#if defined(FENRO_HAVE_SDBUS)
#include "Platform/Logind/LogindBus.hpp"
#endif

namespace morvane::platform {

#if defined(FENRO_HAVE_SDBUS)
namespace {
// The caller waits on the main thread: a login manager that hangs must not hold it.
constexpr std::chrono::milliseconds callTimeout{500};
} // namespace
#endif

// The mutex guards `bus`, which sd-bus does not let several threads use at once. `sessionPath` is
// set before the object is handed out and not changed later, so it is read without the lock.
struct LogindControl::Connection {
    std::string sessionPath;
#if defined(FENRO_HAVE_SDBUS)
    std::mutex mutex;
    logind::Bus bus;
#endif
};

LogindControl::LogindControl(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

// Defined here, where Connection is complete, because the unique_ptr must be able to delete it.
LogindControl::~LogindControl() = default;

#if defined(FENRO_HAVE_SDBUS)
namespace {

std::unique_ptr<LogindControl::Connection> connectOver(logind::Bus bus) {
    if (!bus) return nullptr;
    auto connection = std::make_unique<LogindControl::Connection>();
    const auto path = logind::ownSessionPath(bus.get(), callTimeout);
    // Returning here destroys `bus`, which closes the connection.
    if (!path) return nullptr;
    connection->bus = std::move(bus);
    connection->sessionPath = *path;
    return connection;
}

} // namespace
#endif

std::shared_ptr<LogindControl> LogindControl::connectSystem() {
#if defined(FENRO_HAVE_SDBUS)
    if (auto connection = connectOver(logind::openSystemBus())) {
        // The constructor is private, so std::make_shared could not call it.
        return std::shared_ptr<LogindControl>(new LogindControl(std::move(connection)));
    }
#endif
    return nullptr;
}

std::shared_ptr<LogindControl> LogindControl::connect(const std::string& address) {
#if defined(FENRO_HAVE_SDBUS)
    if (auto connection = connectOver(logind::openBus(address))) {
        return std::shared_ptr<LogindControl>(new LogindControl(std::move(connection)));
    }
#else
    (void)address;
#endif
    return nullptr;
}

// True means the request was answered without an error, not that the screen is locked by now.
bool LogindControl::lockSession() {
#if defined(FENRO_HAVE_SDBUS)
    std::lock_guard lock(connection_->mutex);
    return logind::call(connection_->bus.get(), connection_->sessionPath.c_str(), logind::sessionInterface, "Lock", callTimeout,
                        "") != nullptr;
#else
    return false;
#endif
}

bool LogindControl::canSuspend() {
#if defined(FENRO_HAVE_SDBUS)
    std::lock_guard lock(connection_->mutex);
    const auto reply =
        logind::call(connection_->bus.get(), logind::managerPath, logind::managerInterface, "CanSuspend", callTimeout, "");
    // Points into `reply`, so it is compared while the reply is still held.
    const char* answer = nullptr;
    // "challenge" needs a password, which a non-interactive request never gets; "na" and "no" refuse.
    return reply && sd_bus_message_read(reply.get(), "s", &answer) >= 0 && answer && std::string_view(answer) == "yes";
#else
    return false;
#endif
}

bool LogindControl::suspend() {
#if defined(FENRO_HAVE_SDBUS)
    std::lock_guard lock(connection_->mutex);
    // The 0 is the boolean "interactive" argument, passed as the int that sd-bus reads for "b".
    return logind::call(connection_->bus.get(), logind::managerPath, logind::managerInterface, "Suspend", callTimeout, "b",
                        0) != nullptr;
#else
    return false;
#endif
}

bool LogindControl::setBrightness(std::string_view subsystem, std::string_view name, std::uint32_t value) {
#if defined(FENRO_HAVE_SDBUS)
    // A string_view need not end in a null character, which the "s" arguments require, hence the
    // copies.
    const std::string subsystemText(subsystem), nameText(name);
    std::lock_guard lock(connection_->mutex);
    return logind::call(connection_->bus.get(), connection_->sessionPath.c_str(), logind::sessionInterface, "SetBrightness",
                        callTimeout, "ssu", subsystemText.c_str(), nameText.c_str(), value) != nullptr;
#else
    (void)subsystem;
    (void)name;
    (void)value;
    return false;
#endif
}

// The reference stays valid only as long as this object.
const std::string& LogindControl::sessionPath() const { return connection_->sessionPath; }

} // namespace morvane::platform
