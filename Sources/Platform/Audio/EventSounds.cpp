#include "Platform/Audio/EventSounds.hpp"

#include "Platform/Host/ProcessRunner.hpp"
#include "Platform/Host/SerialQueue.hpp"
#include "Platform/Host/SystemLog.hpp"
#include "Platform/OnDemand/CanberraOnDemand.hpp"

#include <chrono>
#include <mutex>

namespace morvane::platform {

struct EventSounds::State {
    Backend backend;
    // Touched on the queue only.
    std::optional<bool> allowed;
    std::chrono::steady_clock::time_point readAt;
};

namespace {

// The one context of the process, made on the sound queue when the first sound plays and kept, as
// a sound still playing ends with its context.
ca_context* canberraContext() {
    static ca_context* context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS || !made) {
            SystemLog::write(SystemLog::Level::info, "Sound", "the desktop's event sounds are not available (libcanberra)");
            return static_cast<ca_context*>(nullptr);
        }
        return made;
    }();
    return context;
}

bool playWithCanberra(const std::string& eventId, const std::string& description) {
    ca_context* context = canberraContext();
    if (!context) return false;
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS || !properties) return false;
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventId.c_str());
    if (!description.empty()) ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, description.c_str());
    ca_proplist_sets(properties, CA_PROP_APPLICATION_NAME, "Fenro");
    ca_proplist_sets(properties, CA_PROP_APPLICATION_ID, "fenro");
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL, "permanent");
    const int result = ca_context_play_full(context, 0, properties, nullptr, nullptr);
    ca_proplist_destroy(properties);
    return result == CA_SUCCESS;
}

std::optional<bool> gnomeEventSoundsSetting() {
    if (!ProcessRunner::which("gsettings")) return std::nullopt;
    ProcessRequest request{.executable = "gsettings", .arguments = {"get", "org.gnome.desktop.sound", "event-sounds"}};
    request.timeoutSeconds = 1.0;
    request.maxOutputBytes = 64;
    const auto result = ProcessRunner::run(request);
    if (!result || !result->succeeded()) return std::nullopt;
    if (result->standardOutput.starts_with("false")) return false;
    if (result->standardOutput.starts_with("true")) return true;
    return std::nullopt;
}

} // namespace

EventSounds::Backend EventSounds::live() { return {.play = playWithCanberra, .desktopAllowsEventSounds = gnomeEventSoundsSetting}; }

EventSounds& EventSounds::shared() {
    static auto* instance = new EventSounds(live());
    return *instance;
}

EventSounds::EventSounds(Backend backend)
    : state_(std::make_shared<State>(State{std::move(backend), std::nullopt, {}})), queue_(std::make_unique<SerialQueue>("fenro.sounds")) {}

EventSounds::~EventSounds() = default;

void EventSounds::play(std::string eventId, std::string description) {
    queue_->async([state = state_, eventId = std::move(eventId), description = std::move(description)] {
        const auto now = std::chrono::steady_clock::now();
        if (!state->allowed || now - state->readAt > std::chrono::duration<double>(settingLifetimeSeconds)) {
            const auto setting = state->backend.desktopAllowsEventSounds ? state->backend.desktopAllowsEventSounds() : std::nullopt;
            state->allowed = setting.value_or(true);
            state->readAt = now;
        }
        if (!*state->allowed || !state->backend.play) return;
        (void)state->backend.play(eventId, description);
    });
}

void EventSounds::drain() { queue_->drain(); }

} // namespace morvane::platform
