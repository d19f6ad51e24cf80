/*
 * Sends notices to the desktop's notification server over D-Bus. post() hands the notice to a pool
 * and returns; there send() opens the bus, builds the Notify call, waits a bounded time for the
 * reply and passes the id, or none, to the completion. Built without sd-bus, the same path runs
 * and the id is none.
 */
#include "Platform/Host/DesktopNotifications.hpp"

#include "Platform/Host/GlobalPool.hpp"
#include "Platform/Host/SystemLog.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include "Platform/Logind/LogindBus.hpp"

#include <systemd/sd-bus.h>
#endif

#include <memory>

namespace morvane::platform {

// Never deleted, so work still in the pool at exit does not find the instance gone.
DesktopNotifications& DesktopNotifications::shared() {
    static auto* instance = new DesktopNotifications(std::string());
    return *instance;
}

DesktopNotifications::DesktopNotifications(std::string address) : address_(std::move(address)) {}

void DesktopNotifications::post(Notice notice, std::function<void(std::optional<std::uint32_t>)> completion) {
    // The task owns the notice and completion but holds only a plain `this`, so an instance other
    // than the shared one must outlive its posted work.
    GlobalPool::userInitiated().async([this, notice = std::move(notice), completion = std::move(completion)] {
        const auto id = send(notice);
        if (completion) completion(id);
    });
}

#if defined(FENRO_HAVE_SDBUS)

namespace {

using logind::Bus;

Bus open(const std::string& address) { return logind::openSessionBus(address); }
using logind::Message;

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
    // A count of zero: the notice has no action buttons. From here `r` carries the first failure
    // past the remaining steps to the one check before the call.
    if (r >= 0) r = sd_bus_message_append(call.get(), "as", 0);
    // The hints are written entry by entry in an open container because their number varies: one
    // without a sound, two with it.
    if (r >= 0) r = sd_bus_message_open_container(call.get(), SD_BUS_TYPE_ARRAY, "{sv}");
    if (r >= 0) r = sd_bus_message_append(call.get(), "{sv}", "desktop-entry", "s", "fenro");
    if (r >= 0 && !notice.soundName.empty()) r = sd_bus_message_append(call.get(), "{sv}", "sound-name", "s", notice.soundName.c_str());
    if (r >= 0) r = sd_bus_message_close_container(call.get());
    // By the notification standard, -1 leaves the time on screen to the server.
    if (r >= 0) r = sd_bus_message_append(call.get(), "i", std::int32_t{-1});
    if (r < 0) return std::nullopt;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus.get(), call.get(), callTimeoutMicroseconds, &error, &reply);
    Message answer(reply);
    std::optional<std::uint32_t> id;
    std::uint32_t value = 0;
    // `answer` is read only after a successful call, as `reply` is otherwise still null. An
    // unreadable reply counts as a failure too.
    if (r >= 0 && sd_bus_message_read(answer.get(), "u", &value) >= 0) {
        id = value;
    } else {
        SystemLog::write(SystemLog::Level::info, "Notifications",
                         std::string("no notification shown: ") + (error.message ? error.message : "the server did not answer"));
    }
    // Only now, because the log line above still uses error.message.
    sd_bus_error_free(&error);
    return id;
}

#else

std::optional<std::uint32_t> DesktopNotifications::send(const Notice&) const { return std::nullopt; }

#endif

} // namespace morvane::platform
