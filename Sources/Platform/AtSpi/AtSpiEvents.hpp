#pragma once

#if defined(FENRO_HAVE_SDBUS)

#include <systemd/sd-bus.h>

#include <atomic>
#include <string>
#include <thread>

namespace morvane::platform::atspi {

class AtSpiAccessibility;

// The applications' notifications: a thread with its own connection to the accessibility bus
// that asks the registry to have them sent (applications send only what someone listens for)
// and turns each into the platform's notification on the element it is about. Ends its thread
// when destroyed.
class AtSpiEvents {
public:
    AtSpiEvents(AtSpiAccessibility& owner, std::string address);
    ~AtSpiEvents();
    AtSpiEvents(const AtSpiEvents&) = delete;
    AtSpiEvents& operator=(const AtSpiEvents&) = delete;

private:
    void run();
    static int onSignal(sd_bus_message* message, void* self, sd_bus_error* error);
    void handle(sd_bus_message* message);

    AtSpiAccessibility& owner_;
    const std::string address_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace morvane::platform::atspi

#endif
