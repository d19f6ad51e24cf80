#pragma once

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>

#include "Support/PrivateBus.hpp"

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

inline constexpr const char* fakeSessionPath = "/org/freedesktop/login1/session/_31";

// The login manager's side, answering on a thread of its own; `run` hands it work. It records the
// requests it was sent, one line each ("Lock", "Suspend interactive=0", "SetBrightness backlight
// acpi_video0 120").
class FakeLoginManager {
public:
    explicit FakeLoginManager(const std::string& address, bool ownName = true);
    ~FakeLoginManager();
    bool ok() const { return ok_; }
    void run(std::function<void(sd_bus*)> work);
    void prepareForSleep(bool sleeping);
    void sessionSignal(const char* member);
    void setProperty(const char* name, bool value);
    std::vector<std::string> requests() const;

    std::atomic<bool> active{true};
    std::atomic<bool> locked{false};
    // CanSuspend's answer ("yes" at first).
    void setCanSuspend(std::string answer);
    // Requests that fail with an access-denied error.
    std::atomic<bool> denies{false};

private:
    static int getSession(sd_bus_message* m, void*, sd_bus_error*);
    static int getProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                           sd_bus_error*);
    static int onLock(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onCanSuspend(sd_bus_message* m, void* userdata, sd_bus_error*);
    static int onSuspend(sd_bus_message* m, void* userdata, sd_bus_error* error);
    static int onSetBrightness(sd_bus_message* m, void* userdata, sd_bus_error* error);
    int record(sd_bus_message* m, sd_bus_error* error, std::string request);

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    std::vector<std::string> requests_;
    std::string canSuspend_ = "yes";
    std::thread thread_;
};

} // namespace morvane::testing

#endif
