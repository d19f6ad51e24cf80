#include "Platform/AtSpi/AtSpiEvents.hpp"

#if defined(FENRO_HAVE_SDBUS)

#include "Platform/AtSpi/AtSpiDetail.hpp"

#include <array>
#include <cstring>

namespace morvane::platform::atspi {

namespace {

constexpr std::array registeredEvents{
    "object:state-changed:focused", "object:children-changed", "object:property-change:accessible-name",
    "object:property-change:accessible-value", "object:text-changed", "object:text-selection-changed",
    "object:text-caret-moved", "object:value-changed",
};

} // namespace

AtSpiEvents::AtSpiEvents(AtSpiAccessibility& owner, std::string address)
    : owner_(owner), address_(std::move(address)), thread_([this] { run(); }) {}

AtSpiEvents::~AtSpiEvents() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

int AtSpiEvents::onSignal(sd_bus_message* message, void* self, sd_bus_error*) {
    static_cast<AtSpiEvents*>(self)->handle(message);
    return 0;
}

void AtSpiEvents::run() {
    sd_bus* bus = AtSpiBus::connection(address_);
    if (!bus) return;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_match_signal(bus, &slot, nullptr, nullptr, "org.a11y.atspi.Event.Object", nullptr, &AtSpiEvents::onSignal,
                            this) < 0)
        return;
    for (const char* event : registeredEvents) {
        // Sent without waiting: the registry tells every application, which then starts sending.
        sd_bus_message* request = nullptr;
        if (sd_bus_message_new_method_call(bus, &request, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                           "org.a11y.atspi.Registry", "RegisterEvent") < 0)
            continue;
        if (sd_bus_message_append(request, "s", event) >= 0 && sd_bus_message_append(request, "as", 0) >= 0 &&
            sd_bus_message_append(request, "s", "") >= 0)
            sd_bus_call_async(bus, nullptr, request, nullptr, nullptr, 0);
        sd_bus_message_unref(request);
    }
    while (!stop_) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r > 0) continue;
        if (sd_bus_wait(bus, 100'000) < 0) break;
    }
    for (const char* event : registeredEvents) {
        sd_bus_call_method_async(bus, nullptr, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                 "org.a11y.atspi.Registry", "DeregisterEvent", nullptr, nullptr, "s", event);
    }
    sd_bus_flush(bus);
    sd_bus_slot_unref(slot);
}

void AtSpiEvents::handle(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    const char* path = sd_bus_message_get_path(message);
    const char* member = sd_bus_message_get_member(message);
    if (!sender || !path || !member) return;
    const char* kind = nullptr;
    std::int32_t detail1 = 0, detail2 = 0;
    if (sd_bus_message_read(message, "sii", &kind, &detail1, &detail2) < 0 || !kind) return;
    const auto pid = owner_.processOfBus(sender);
    if (!pid || !owner_.hooks_.notify) return;
    const AccessibilityElement element = owner_.elementOf(*pid, {sender, path});
    std::string notification;
    std::optional<AccessibilityElement> about;
    if (!std::strcmp(member, "StateChanged")) {
        if (!std::strcmp(kind, "focused") && detail1 == 1) notification = "AXFocusedUIElementChanged";
    } else if (!std::strcmp(member, "ChildrenChanged")) {
        ObjectRef child;
        if (sd_bus_message_enter_container(message, 'v', "(so)") > 0 && readObject(message, child) > 0 && !isNullObject(child)) {
            about = owner_.elementOf(*pid, child);
        }
        if (!std::strncmp(kind, "add", 3)) notification = "AXCreated";
        if (!std::strncmp(kind, "remove", 6)) notification = "AXUIElementDestroyed";
    } else if (!std::strcmp(member, "PropertyChange")) {
        if (!std::strcmp(kind, "accessible-name")) notification = "AXTitleChanged";
        if (!std::strcmp(kind, "accessible-value")) notification = "AXValueChanged";
    } else if (!std::strcmp(member, "TextChanged") || !std::strcmp(member, "ValueChanged")) {
        notification = "AXValueChanged";
    } else if (!std::strcmp(member, "TextSelectionChanged") || !std::strcmp(member, "TextCaretMoved")) {
        notification = "AXSelectedTextChanged";
    }
    if (notification.empty()) return;
    owner_.hooks_.notify(about.value_or(element), notification);
}

} // namespace morvane::platform::atspi

#endif
