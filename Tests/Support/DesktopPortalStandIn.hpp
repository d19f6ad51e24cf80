#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sd_bus;

namespace morvane::testing {

// The desktop portal's Settings interface on a bus, as a desktop serves it to its clients: Read
// answers the icon theme (org.gnome.desktop.interface icon-theme) wrapped in one variant, as
// ReadOne and newer portals do, or in two, as Read has long done, and, when given one, the colour
// scheme (org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer
// light) wrapped the same way; any other key is not found. change() sends SettingChanged. Needs
// sd-bus (FENRO_HAVE_SDBUS); without it never ready().
class PortalStandIn {
public:
    PortalStandIn(const std::string& address, std::string iconTheme, bool doubleVariant = true,
                  std::optional<unsigned> colorScheme = std::nullopt);
    ~PortalStandIn();
    PortalStandIn(const PortalStandIn&) = delete;
    PortalStandIn& operator=(const PortalStandIn&) = delete;
    bool ready() const { return ready_; }
    void change(std::string space, std::string key, std::string value);
    // Sends SettingChanged for the colour scheme (a uint32, as a desktop's portal sends it) and
    // answers the new value from now on.
    void changeColorScheme(unsigned value);
    // How many Read calls it answered, found or not.
    int reads() const { return reads_; }

private:
    struct Change {
        std::string space, key, value;
        std::optional<unsigned> number;
    };
    friend struct PortalStandInHandlers;
    void serve();

    sd_bus* bus_ = nullptr;
    std::string iconTheme_;
    bool doubleVariant_;
    std::optional<unsigned> colorScheme_; // guarded by mutex_
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::mutex mutex_;
    std::deque<Change> pending_;
    std::thread thread_;
};

} // namespace morvane::testing
