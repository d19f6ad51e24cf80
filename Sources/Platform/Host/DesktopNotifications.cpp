#include "Platform/Host/DesktopNotifications.hpp"

#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SystemLog.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <memory>

namespace morvane::platform {

DesktopNotifications& DesktopNotifications::shared() {
    static auto* instance = new DesktopNotifications(std::string());
    return *instance;
}

DesktopNotifications::DesktopNotifications(std::string address) : address_(std::move(address)) {}

void DesktopNotifications::post(Notice notice, std::function<void(std::optional<std::uint32_t>)> completion) {
    GlobalPool::userInitiated().async([this, notice = std::move(notice), completion = std::move(completion)] {
        const auto id = send(notice);
        if (completion) completion(id);
    });
}

#if defined(FENRO_HAVE_SDBUS)

namespace {

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

Bus open(const std::string& address) {
    sd_bus* raw = nullptr;
    if (address.empty()) {
        if (sd_bus_open_user(&raw) < 0) return nullptr;
        return Bus(raw);
    }
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0) return nullptr;
    return bus;
}

struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

} // namespace

std::optional<std::uint32_t> DesktopNotifications::send(const Notice& notice) const {
    Bus bus = open(address_);
    if (!bus) return std::nullopt;
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &raw, service, path, interface, "Notify") < 0) return std::nullopt;
    Message call(raw);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    int r = sd_bus_message_append(call.get(), "susss", "Fenro", std::uint32_t{0}, notice.icon.c_str(), notice.summary.c_str(),
                                  notice.body.c_str());
    if (r >= 0) r = sd_bus_message_append(call.get(), "as", 0);
    if (r >= 0) r = sd_bus_message_open_container(call.get(), SD_BUS_TYPE_ARRAY, "{sv}");
    if (r >= 0) r = sd_bus_message_append(call.get(), "{sv}", "desktop-entry", "s", "fenro");
    if (r >= 0 && !notice.soundName.empty()) r = sd_bus_message_append(call.get(), "{sv}", "sound-name", "s", notice.soundName.c_str());
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    if (r >= 0) r = sd_bus_message_append(call.get(), "i", std::int32_t{-1});
    if (r < 0) return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), callTimeoutMicroseconds, &error, &reply);
    Message answer(reply);
    std::optional<std::uint32_t> id;
    std::uint32_t value = 0;
    if (r >= 0 && sd_bus_message_read(answer.get(), "u", &value) >= 0) {
        id = value;
    } else {
        SystemLog::write(SystemLog::Level::info, "Notifications",
                         std::string("no notification shown: ") + (error.message ? error.message : "the server did not answer"));
    }
    sd_bus_error_free(&error);
    return id;
}

#else

std::optional<std::uint32_t> DesktopNotifications::send(const Notice&) const { return std::nullopt; }

#endif

} // namespace morvane::platform
