/*
 * Mirrors the active and locked state of this process's session and turns the login manager's
 * signals into notices on the main loop. start() does its blocking set-up on the caller's thread,
 * then leaves the bus to a reader thread, which runs the signal callbacks. These update the state
 * under the mutex and post a notice, while state() returns a copy from any thread. Destruction
 * stops and joins the reader before it frees what the reader uses.
 */
#include "Platform/Logind/LogindSession.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualObserverList.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#if defined(FENRO_HAVE_SDBUS)
#include "Platform/Logind/LogindBus.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

namespace morvane::platform {

#if defined(FENRO_HAVE_SDBUS)
namespace {
using logind::managerInterface;
using logind::managerPath;
using logind::sessionInterface;
constexpr const char* loginService = logind::service;
// The login manager answers at once; one that hangs must not hold the start-up for long.
constexpr std::chrono::seconds lookupTimeout{2};
} // namespace
#endif

// The signal matches and the reader thread keep a raw pointer to this object, so it must stay at
// one address; the unique_ptr that holds it ensures that.
struct LogindSession::Connection {
    using Observers = VirtualObserverList<NoticeHandler>;
    mutable std::mutex mutex;
    SessionState state;
    // Shared so that a notice waiting on the main loop can tell whether the list still exists.
    std::shared_ptr<Observers> observers = std::make_shared<Observers>();
    std::string sessionPath;

    // The closure holds only a weak pointer: a notice still queued when the session is destroyed
    // does nothing. Once locked, `list` keeps the observers alive for the whole delivery, even if
    // a handler drops the session.
    void announce(SessionNotice notice) {
        std::weak_ptr<Observers> weak = observers;
        MainLoop::shared().post([weak, notice] {
            const auto list = weak.lock();
            if (!list) return;
            for (const auto& [id, handler] : list->entries()) {
                // A handler may remove another one during delivery; the check skips an observer
                // that is gone by its turn.
                if (list->contains(id)) (*handler)(notice);
            }
        });
    }
    // Announces only real changes: the lock arrives both as a signal and as the hint.
    void setLocked(bool locked) {
        {
            // When Lock arrives first, it sets true and posts one notice; the LockedHint of true
            // that follows finds the state equal and returns. The lock is released before the
            // notice is posted.
            std::lock_guard lock(mutex);
            if (state.isLocked == locked) return;
            state.isLocked = locked;
        }
        announce({locked ? SessionNotice::Kind::locked : SessionNotice::Kind::unlocked});
    }
    void setActive(bool active) {
        {
            std::lock_guard lock(mutex);
            if (state.isActive == active) return;
            state.isActive = active;
        }
        announce({active ? SessionNotice::Kind::becameActive : SessionNotice::Kind::resignedActive});
    }

#if defined(FENRO_HAVE_SDBUS)
    logind::Bus owned;
    // The same bus as `owned`, without ownership.
    sd_bus* bus = nullptr;
    std::vector<sd_bus_slot*> slots;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;

    // Also cleans up after a start() that failed halfway: the reader may not be running and
    // `wakeFd` may still be -1. The flag is set before the wake-up so that the woken reader sees
    // it. The join comes before the slots, the bus and the descriptor are released, since the
    // reader uses them all.
    ~Connection() {
        stopping.store(true);
        if (wakeFd >= 0) {
            // An eventfd takes writes of exactly eight bytes, hence the 64-bit value.
            const std::uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
        if (reader.joinable()) reader.join();
        for (auto* slot : slots) sd_bus_slot_unref(slot);
        owned.reset();
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // sd-bus stores a "b" property in an int, not a bool. Nothing is returned when the read fails,
    // which leaves the fallback to the caller.
    std::optional<bool> readBool(const char* property) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int value = 0;
        const int r = sd_bus_get_property_trivial(bus, loginService, sessionPath.c_str(), sessionInterface, property, &error, 'b',
                                                  &value);
        sd_bus_error_free(&error);
        if (r < 0) return std::nullopt;
        return value != 0;
    }

    // The signal carries true before the machine sleeps and false after it wakes. Neither changes
    // `state`; both are only announced.
    static int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
        int sleeping = 0;
        if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
        static_cast<Connection*>(userdata)->announce({sleeping ? SessionNotice::Kind::willSleep : SessionNotice::Kind::didWake});
        return 0;
    }
    static int onLock(sd_bus_message*, void* userdata, sd_bus_error*) {
        static_cast<Connection*>(userdata)->setLocked(true);
        return 0;
    }
    static int onUnlock(sd_bus_message*, void* userdata, sd_bus_error*) {
        static_cast<Connection*>(userdata)->setLocked(false);
        return 0;
    }
    // The message holds an interface name, an array of changed properties with values, and an
    // array of names without values. They must be read in that order. The match covers every
    // interface on the session object, so others are dropped first.
    static int onPropertiesChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Connection*>(userdata);
        const char* interface = nullptr;
        if (sd_bus_message_read(message, "s", &interface) < 0 || !interface || std::string_view(interface) != sessionInterface) {
            return 0;
        }
        if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0) return 0;
        // Entering returns 0 at the end of the array, which ends the loop.
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(message, "s", &name) < 0 || !name) return 0;
            const std::string_view property(name);
            int value = 0;
            // Each entry must be read to its end before its container can be left, so the value of
            // any other property is skipped. For Active=false followed by IdleHint=true, the first
            // calls setActive(false) and the second is only stepped over.
            if ((property == "Active" || property == "LockedHint") &&
                sd_bus_message_enter_container(message, 'v', "b") > 0) {
                if (sd_bus_message_read(message, "b", &value) < 0) return 0;
                sd_bus_message_exit_container(message);
                if (property == "Active") self->setActive(value != 0);
                else self->setLocked(value != 0);
            } else if (sd_bus_message_skip(message, "v") < 0) {
                return 0;
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        // Properties that changed without their values: read them again.
        if (sd_bus_message_enter_container(message, 'a', "s") > 0) {
            const char* name = nullptr;
            while (sd_bus_message_read(message, "s", &name) > 0 && name) {
                const std::string_view property(name);
                if (property == "Active") {
                    // A failed read keeps the last known state instead of guessing one.
                    if (auto v = self->readBool("Active")) self->setActive(*v);
                } else if (property == "LockedHint") {
                    if (auto v = self->readBool("LockedHint")) self->setLocked(*v);
                }
            }
        }
        return 0;
    }

    // The slot keeps the match alive, so it is stored until the destructor. When a match fails,
    // those made before it are released the same way.
    bool match(const char* path, const char* interface, const char* member, sd_bus_message_handler_t handler) {
        sd_bus_slot* slot = nullptr;
        if (sd_bus_match_signal(bus, &slot, loginService, path, interface, member, handler, this) < 0) return false;
        slots.push_back(slot);
        return true;
    }

    // The matches are made before the properties are read: a change after the read then waits in
    // the bus's queue for the reader instead of being lost. On false the object is unusable and is
    // to be destroyed.
    bool start(logind::Bus opened) {
        if (!opened) return false;
        owned = std::move(opened);
        bus = owned.get();
        const auto path = logind::ownSessionPath(bus, lookupTimeout);
        if (!path) return false;
        sessionPath = *path;
        if (!match(managerPath, managerInterface, "PrepareForSleep", onPrepareForSleep)) return false;
        if (!match(sessionPath.c_str(), sessionInterface, "Lock", onLock)) return false;
        if (!match(sessionPath.c_str(), sessionInterface, "Unlock", onUnlock)) return false;
        if (!match(sessionPath.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged", onPropertiesChanged)) {
            return false;
        }
        // An unreadable property counts as active and unlocked. These first values are set without
        // a notice, and without the mutex because no other thread knows the object yet.
        state.isActive = readBool("Active").value_or(true);
        state.isLocked = readBool("LockedHint").value_or(false);
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) return false;
        // Started last: from here on the reader alone uses the bus.
        reader = std::thread([this] { run(); });
        return true;
    }

    void run() {
        while (!stopping.load()) {
            int r;
            // Drained until nothing is left, because messages sd-bus has already read from the
            // socket would not wake the poll below.
            while ((r = sd_bus_process(bus, nullptr)) > 0) {
                if (stopping.load()) return;
            }
            if (r < 0) return; // the bus went away: the last state stays
            // Asked for anew each round, since the events sd-bus wants change, for example while
            // it has output left to send.
            pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {wakeFd, POLLIN, 0}};
            std::uint64_t until = 0;
            int timeout = -1;
            // `until` is a point in time, not a duration. Instead of converting it, the loop looks
            // again every 100 ms while sd-bus has a timer pending, and otherwise sleeps until a
            // descriptor is ready.
            if (sd_bus_get_timeout(bus, &until) > 0 && until != UINT64_MAX) timeout = 100;
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
        }
    }
#endif
};

LogindSession::LogindSession(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LogindSession::~LogindSession() = default;

// Tells whether sd-bus support was built in, not whether a login manager can be reached.
bool LogindSession::isAvailable() {
#if defined(FENRO_HAVE_SDBUS)
    return true;
#else
    return false;
#endif
}

std::shared_ptr<LogindSession> LogindSession::connectSystem() {
#if defined(FENRO_HAVE_SDBUS)
    auto connection = std::make_unique<Connection>();
    // On failure `connection` is destroyed on return, which undoes whatever start() had set up.
    if (!connection->start(logind::openSystemBus())) return nullptr;
    return std::shared_ptr<LogindSession>(new LogindSession(std::move(connection)));
#else
    return nullptr;
#endif
}

std::shared_ptr<LogindSession> LogindSession::connect(const std::string& address) {
#if defined(FENRO_HAVE_SDBUS)
    auto connection = std::make_unique<Connection>();
    if (!connection->start(logind::openBus(address))) return nullptr;
    return std::shared_ptr<LogindSession>(new LogindSession(std::move(connection)));
#else
    (void)address;
    return nullptr;
#endif
}

SessionState LogindSession::state() const {
    std::lock_guard lock(connection_->mutex);
    return connection_->state;
}

// The handler is not called with the present state, only with later notices; the caller reads
// state() for the starting point.
ObserverID LogindSession::observe(NoticeHandler handler) { return connection_->observers->add(std::move(handler)); }

// A notice already posted but not yet delivered no longer reaches the removed handler.
void LogindSession::removeObserver(ObserverID id) { connection_->observers->remove(id); }

const std::string& LogindSession::sessionPath() const { return connection_->sessionPath; }

} // namespace morvane::platform
