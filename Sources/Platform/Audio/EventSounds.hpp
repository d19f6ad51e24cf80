#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvane::platform {

class SerialQueue;

// Short feedback sounds of the desktop's sound theme (freedesktop event sound ids such as
// "complete" or "dialog-warning"), played through the sound server. Playing returns at once: the
// sound is started on a queue of its own, so neither the main thread nor the event tap ever waits
// on the sound server. The desktop's own switch for event sounds is respected.
class EventSounds {
public:
    struct Backend {
        // Starts one sound; false when it could not (no sound server, no such sound).
        std::function<bool(const std::string& eventId, const std::string& description)> play;
        // The desktop's "event sounds" setting; none when the desktop does not say.
        std::function<std::optional<bool>()> desktopAllowsEventSounds;
    };
    // libcanberra, opened on the first sound, and the GNOME-family setting read with gsettings.
    static Backend live();
    static EventSounds& shared();

    explicit EventSounds(Backend backend);
    ~EventSounds();
    EventSounds(const EventSounds&) = delete;
    EventSounds& operator=(const EventSounds&) = delete;

    void play(std::string eventId, std::string description = {});
    // Waits until every sound asked for so far was started or dropped (tests).
    void drain();

    // How long the desktop's setting is trusted before it is read again.
    static constexpr double settingLifetimeSeconds = 5.0;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace morvane::platform
