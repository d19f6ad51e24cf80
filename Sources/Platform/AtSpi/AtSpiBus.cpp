#include "Platform/AtSpi/AtSpiBus.hpp"
#include "Platform/AtSpi/AtSpiDetail.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include "Platform/Host/SystemLog.hpp"
#include "Platform/Logind/LogindBus.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace morvane::platform::atspi {

namespace {

using logind::Bus;

constexpr auto availabilityLifetime = std::chrono::seconds(3);
constexpr auto availabilityBudget = std::chrono::milliseconds(500);

AccessibilityError errorOf(int result, const sd_bus_error& error) {
    if (result == -ETIMEDOUT) return AccessibilityError::cannotComplete;
    if (sd_bus_error_is_set(&error)) {
        const char* name = error.name;
        if (!std::strcmp(name, SD_BUS_ERROR_UNKNOWN_METHOD) || !std::strcmp(name, SD_BUS_ERROR_UNKNOWN_INTERFACE) ||
            !std::strcmp(name, SD_BUS_ERROR_UNKNOWN_PROPERTY))
            return AccessibilityError::attributeUnsupported;
        if (!std::strcmp(name, SD_BUS_ERROR_UNKNOWN_OBJECT) || !std::strcmp(name, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
            !std::strcmp(name, SD_BUS_ERROR_NAME_HAS_NO_OWNER) || !std::strcmp(name, SD_BUS_ERROR_NO_REPLY) ||
            !std::strcmp(name, SD_BUS_ERROR_DISCONNECTED))
            return !std::strcmp(name, SD_BUS_ERROR_NO_REPLY) ? AccessibilityError::cannotComplete
                                                              : AccessibilityError::invalidUIElement;
        if (!std::strcmp(name, SD_BUS_ERROR_TIMEOUT)) return AccessibilityError::cannotComplete;
        return AccessibilityError::failure;
    }
    if (result == -ECONNRESET || result == -ENOTCONN || result == -ECONNREFUSED || result == -ENOENT)
        return AccessibilityError::cannotComplete;
    return AccessibilityError::failure;
}

} // namespace

AtSpiBus::AtSpiBus(std::string sessionAddress) : sessionAddress_(std::move(sessionAddress)) {}

std::string AtSpiBus::sessionAddress() {
    std::lock_guard lock(mutex_);
    if (sessionAddress_.empty()) {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) sessionAddress_ = address;
    }
    return sessionAddress_;
}

sd_bus* AtSpiBus::connection(const std::string& address, std::chrono::microseconds limit) {
    // sd-bus connections belong to one thread at a time: each thread keeps its own.
    thread_local std::map<std::string, Bus> connections;
    if (address.empty()) return nullptr;
    if (auto it = connections.find(address); it != connections.end()) {
        if (sd_bus_is_open(it->second.get()) > 0) return it->second.get();
        connections.erase(it);
    }
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0 ||
        !logind::awaitGreeting(raw, std::min<std::chrono::microseconds>(limit, logind::greetingLimit)))
        return nullptr;
    return connections.emplace(address, std::move(bus)).first->second.get();
}

Reply AtSpiBus::call(const std::string& address, const ObjectRef& object, const char* interface, const char* member,
                     Deadline deadline, const Arguments& arguments) {
    Reply reply;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        reply.error = AccessibilityError::cannotComplete;
        return reply;
    }
    sd_bus* bus = connection(address, left);
    if (!bus) {
        reply.error = AccessibilityError::cannotComplete;
        return reply;
    }
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, object.bus.c_str(), object.path.c_str(), interface, member) < 0) {
        reply.error = AccessibilityError::illegalArgument;
        return reply;
    }
    const Message request(raw);
    if (arguments && arguments(raw) < 0) {
        reply.error = AccessibilityError::illegalArgument;
        return reply;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* answer = nullptr;
    const int r = sd_bus_call(bus, raw, static_cast<std::uint64_t>(left.count()), &error, &answer);
    if (r < 0) {
        reply.error = errorOf(r, error);
    } else {
        reply.message.reset(answer);
    }
    sd_bus_error_free(&error);
    return reply;
}

Reply AtSpiBus::callSession(const ObjectRef& object, const char* interface, const char* member, Deadline deadline,
                            const Arguments& arguments) {
    return call(sessionAddress(), object, interface, member, deadline, arguments);
}

Reply AtSpiBus::callAccessibility(const ObjectRef& object, const char* interface, const char* member, Deadline deadline,
                                  const Arguments& arguments) {
    const auto address = accessibilityAddress();
    if (!address) {
        Reply reply;
        reply.error = AccessibilityError::cannotComplete;
        return reply;
    }
    return call(*address, object, interface, member, deadline, arguments);
}

Reply AtSpiBus::property(const std::string& address, const ObjectRef& object, const char* interface, const char* name,
                         Deadline deadline) {
    Reply reply = call(address, object, "org.freedesktop.DBus.Properties", "Get", deadline,
                       [&](sd_bus_message* m) { return sd_bus_message_append(m, "ss", interface, name); });
    if (reply && sd_bus_message_enter_container(reply.get(), 'v', nullptr) < 0) reply.error = AccessibilityError::failure;
    return reply;
}

std::optional<int> AtSpiBus::processOf(const std::string& address, const std::string& busName, Deadline deadline) {
    const Reply reply = call(address, {"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", deadline,
                             [&](sd_bus_message* m) { return sd_bus_message_append(m, "s", busName.c_str()); });
    std::uint32_t pid = 0;
    if (!reply || sd_bus_message_read(reply.get(), "u", &pid) < 0 || pid == 0) return std::nullopt;
    return static_cast<int>(pid);
}

bool AtSpiBus::readsAllPropertiesAtOnce(const std::string& busName, Deadline deadline) {
    {
        std::lock_guard lock(mutex_);
        if (const auto it = getAllByBus_.find(busName); it != getAllByBus_.end()) return it->second;
    }
    const auto address = accessibilityAddress();
    if (!address) return false;
    Reply reply = property(*address, {busName, rootPath}, "org.a11y.atspi.Application", "ToolkitName", deadline);
    // An application too busy to answer is asked again next time; one that names no toolkit has
    // its properties read one by one from now on, as a Qt one does.
    if (!reply && reply.error == AccessibilityError::cannotComplete) return false;
    const char* toolkit = nullptr;
    std::string name;
    if (reply && sd_bus_message_read(reply.get(), "s", &toolkit) >= 0 && toolkit) name = toolkit;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool safe = !name.empty() && name != "qt";
    std::lock_guard lock(mutex_);
    getAllByBus_[busName] = safe;
    return safe;
}

std::optional<std::string> AtSpiBus::accessibilityAddress() {
    {
        std::lock_guard lock(mutex_);
        if (checked_ && Clock::now() - checkedAt_ < availabilityLifetime) return address_;
    }
    const std::string session = sessionAddress();
    const Deadline deadline = Clock::now() + availabilityBudget;
    const ObjectRef launcher{"org.a11y.Bus", "/org/a11y/bus"};
    std::optional<std::string> address;
    std::string why;
    if (session.empty()) {
        why = "there is no session bus";
    } else if (Reply enabled = property(session, launcher, "org.a11y.Status", "IsEnabled", deadline); !enabled) {
        why = "the session bus has no accessibility bus launcher";
    } else {
        int on = 0;
        if (sd_bus_message_read(enabled.get(), "b", &on) < 0 || !on) {
            why = "the desktop has accessibility switched off (org.a11y.Status IsEnabled is false)";
        } else if (Reply reply = call(session, launcher, "org.a11y.Bus", "GetAddress", deadline); reply) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply.get(), "s", &text) >= 0 && text && *text) address = text;
        }
        if (!address && why.empty()) why = "the accessibility bus launcher gave no address";
    }
    if (!address && !loggedOff_.exchange(true)) {
        SystemLog::write(SystemLog::Level::info, "Accessibility",
                         "Elements inside other applications' windows are unsupported: " + why + ".");
    }
    std::lock_guard lock(mutex_);
    address_ = address;
    why_ = address ? std::string() : why;
    checked_ = true;
    checkedAt_ = Clock::now();
    return address_;
}

std::optional<std::string> AtSpiBus::unavailableReason() {
    if (accessibilityAddress()) return std::nullopt;
    std::lock_guard lock(mutex_);
    return why_.empty() ? std::optional<std::string>() : std::optional<std::string>(why_);
}

} // namespace morvane::platform::atspi

#endif
