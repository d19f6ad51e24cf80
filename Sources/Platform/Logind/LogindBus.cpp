#include "Platform/Logind/LogindBus.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace morvane::platform::logind {

Bus openSystemBus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    return Bus(bus);
}

Bus openBus(const std::string& address) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0) {
        return nullptr;
    }
    return bus;
}

Bus openSessionBus(const std::string& address) {
    if (!address.empty()) return openBus(address);
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    return Bus(bus);
}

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

std::optional<std::string> ownSessionPath(sd_bus* bus, std::chrono::microseconds timeout) {
    const auto pathOf = [](const Message& reply) -> std::optional<std::string> {
        const char* path = nullptr;
        if (!reply || sd_bus_message_read(reply.get(), "o", &path) < 0 || !path) return std::nullopt;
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

#endif
