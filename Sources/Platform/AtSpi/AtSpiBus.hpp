#pragma once

// The D-Bus side of the accessibility bus: finding it through the session bus, whether the
// desktop has it switched on, and calls with a deadline on a connection of the calling thread.
// Only built with sd-bus.
#if defined(FENRO_HAVE_SDBUS)

#include "Platform/AccessibilityError.hpp"
#include "Platform/Logind/LogindBus.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace morvane::platform::atspi {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// One object on a bus: the connection's name and the object path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool operator==(const ObjectRef&) const = default;
};

// A reply, or why there is none: cannotComplete for a call that ran out of time (or a bus that
// cannot be reached), invalidUIElement for an object or a peer that is gone, attributeUnsupported
// for a method or an interface the object does not have, failure for any other error.
struct Reply {
    Message message;
    AccessibilityError error = AccessibilityError::success;
    explicit operator bool() const { return error == AccessibilityError::success && message; }
    sd_bus_message* get() const { return message.get(); }
};

// Appends a call's arguments; answers a negative errno on failure.
using Arguments = std::function<int(sd_bus_message*)>;

// The address of the session bus and the accessibility bus it names. Each thread that calls gets
// a connection of its own to each bus, so one caller waiting on a hung application never holds
// up another. Thread-safe.
class AtSpiBus {
public:
    // An empty address is DBUS_SESSION_BUS_ADDRESS, read at the first call.
    explicit AtSpiBus(std::string sessionAddress = {});

    // The accessibility bus's address when the bus runs and the desktop has it switched on
    // (org.a11y.Status IsEnabled). The answer is kept for a few seconds; the first time the bus
    // is off or missing this says so in the log, once.
    std::optional<std::string> accessibilityAddress();
    // Why accessibilityAddress() has none (in English), or nothing when it has one.
    std::optional<std::string> unavailableReason();

    Reply call(const std::string& address, const ObjectRef& object, const char* interface, const char* member,
               Deadline deadline, const Arguments& arguments = {});
    Reply callAccessibility(const ObjectRef& object, const char* interface, const char* member, Deadline deadline,
                            const Arguments& arguments = {});
    Reply callSession(const ObjectRef& object, const char* interface, const char* member, Deadline deadline,
                      const Arguments& arguments = {});
    // org.freedesktop.DBus.Properties.Get; the reply is positioned inside its variant.
    Reply property(const std::string& address, const ObjectRef& object, const char* interface, const char* name,
                   Deadline deadline);

    // The process that owns a connection name, from the bus daemon itself (never from the peer).
    std::optional<int> processOf(const std::string& address, const std::string& busName, Deadline deadline);

    std::string sessionAddress();

    // Whether the application on that connection answers org.freedesktop.DBus.Properties.GetAll.
    // Qt's accessibility bridge (Qt 6.4) reads a second argument of every Properties call and
    // crashes the application on GetAll, which has one: its properties are read one by one. The
    // toolkit is asked once per connection; until it answers, one by one.
    bool readsAllPropertiesAtOnce(const std::string& busName, Deadline deadline);

    // This thread's connection to `address`; null when it cannot be reached or a new one did not
    // greet within `limit`.
    static sd_bus* connection(const std::string& address, std::chrono::microseconds limit = logind::greetingLimit);

private:
    std::string sessionAddress_;
    std::mutex mutex_;
    std::optional<std::string> address_;
    std::string why_;
    Clock::time_point checkedAt_{};
    bool checked_ = false;
    std::atomic<bool> loggedOff_{false};
    std::map<std::string, bool, std::less<>> getAllByBus_;
};

} // namespace morvane::platform::atspi

#endif
