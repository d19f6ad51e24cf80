/*
 * Answers Read and sends SettingChanged over a bus connection that one thread serves. The
 * constructor connects, registers the object, takes the portal's name and then starts serve();
 * from there until the destructor has joined that thread, nothing else uses the connection. A
 * test's calls to change() and changeColorScheme() put entries in pending_ under mutex_, and
 * serve() picks them up and sends them. Without sd-bus the methods do nothing and ready_ stays
 * false.
 */
#include "Support/DesktopPortalStandIn.hpp"

#include "Platform/Host/DesktopSettingsPortal.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace morvane::testing {

using platform::DesktopSettingsPortal;

#if defined(FENRO_HAVE_SDBUS)

struct PortalStandInHandlers {
    static int onRead(sd_bus_message* message, void* userdata, sd_bus_error* error);
};

int PortalStandInHandlers::onRead(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    auto* self = static_cast<PortalStandIn*>(userdata);
    ++self->reads_;
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &space, &key) < 0) return -EINVAL;
    const bool iconTheme = std::string_view(space) == DesktopSettingsPortal::iconThemeNamespace && std::string_view(key) == DesktopSettingsPortal::iconThemeKey;
    // Copied under the lock because changeColorScheme() writes it from another thread. The key
    // check and the reply both use this one copy, so they cannot disagree.
    const std::optional<unsigned> scheme = [&] {
        std::lock_guard lock(self->mutex_);
        return self->colorScheme_;
    }();
    // With no colour scheme set, this key is answered NotFound like an unknown one.
    const bool colorScheme = scheme && std::string_view(space) == "org.freedesktop.appearance" && std::string_view(key) == "color-scheme";
    if (!iconTheme && !colorScheme)
        return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    sd_bus_message* reply = nullptr;
    if (sd_bus_message_new_method_return(message, &reply) < 0) return -ENOMEM;
    const auto appendValue = [&] {
        if (iconTheme) sd_bus_message_append(reply, "v", "s", self->iconTheme_.c_str());
        else sd_bus_message_append(reply, "v", "u", std::uint32_t(*scheme));
    };
    // The outer container holds the variant that appendValue() adds, so an icon theme goes out as
    // a variant in a variant in the first case and as one variant around the string in the other.
    if (self->doubleVariant_) {
        sd_bus_message_open_container(reply, SD_BUS_TYPE_VARIANT, "v");
        appendValue();
        sd_bus_message_close_container(reply);
    } else {
        appendValue();
    }
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent < 0 ? sent : 1;
}

PortalStandIn::PortalStandIn(const std::string& address, std::string iconTheme, bool doubleVariant, std::optional<unsigned> colorScheme)
    : iconTheme_(std::move(iconTheme)), doubleVariant_(doubleVariant), colorScheme_(colorScheme) {
    // A failed step leaves ready_ false and starts no thread; the destructor copes with both a
    // null and a half-opened bus_.
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
        return;
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Read", "ss", "v", &PortalStandInHandlers::onRead, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
        SD_BUS_VTABLE_END,
    };
    if (sd_bus_add_object_vtable(bus_, nullptr, DesktopSettingsPortal::path, DesktopSettingsPortal::interface, vtable, this) < 0) return;
    // Flags of 0 neither queue for the name nor replace its owner, so a name already taken on this
    // bus fails here.
    if (sd_bus_request_name(bus_, DesktopSettingsPortal::service, 0) < 0) return;
    ready_ = true;
    thread_ = std::thread([this] { serve(); });
}

PortalStandIn::~PortalStandIn() {
    stop_ = true;
    // The thread uses bus_ until it ends, so it is joined before the connection is closed.
    if (thread_.joinable()) thread_.join();
    if (bus_) sd_bus_flush_close_unref(bus_);
}

void PortalStandIn::change(std::string space, std::string key, std::string value) {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(space), std::move(key), std::move(value), std::nullopt});
}

void PortalStandIn::changeColorScheme(unsigned value) {
    std::lock_guard lock(mutex_);
    // Value and signal are set under one lock, so a client that reads again after the signal gets
    // the new value.
    colorScheme_ = value;
    pending_.push_back({"org.freedesktop.appearance", "color-scheme", {}, value});
}

void PortalStandIn::serve() {
    while (!stop_) {
        std::deque<Change> changes;
        {
            std::lock_guard lock(mutex_);
            // Swapped out so that the lock is not held while the signals are sent.
            changes.swap(pending_);
        }
        for (const auto& c : changes) {
            if (c.number)
                sd_bus_emit_signal(bus_, DesktopSettingsPortal::path, DesktopSettingsPortal::interface, "SettingChanged", "ssv", c.space.c_str(),
                                   c.key.c_str(), "u", std::uint32_t(*c.number));
            else
                sd_bus_emit_signal(bus_, DesktopSettingsPortal::path, DesktopSettingsPortal::interface, "SettingChanged", "ssv", c.space.c_str(),
                                   c.key.c_str(), "s", c.value.c_str());
        }
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        // At most 20 ms, given in microseconds: this bounds how long a queued change or stop_ goes
        // unnoticed on a quiet bus.
        sd_bus_wait(bus_, 20'000);
    }
}

#else

PortalStandIn::PortalStandIn(const std::string&, std::string iconTheme, bool doubleVariant, std::optional<unsigned> colorScheme)
    : iconTheme_(std::move(iconTheme)), doubleVariant_(doubleVariant), colorScheme_(colorScheme) {}
PortalStandIn::~PortalStandIn() = default;
void PortalStandIn::change(std::string, std::string, std::string) {}
void PortalStandIn::changeColorScheme(unsigned) {}
void PortalStandIn::serve() {}

#endif

} // namespace morvane::testing
