#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace morvane::platform {
class EventSounds;
}

namespace morvane::app {

// The feedback sounds played from the desktop's sound theme: each named sound of the state is an
// event sound of the freedesktop theme, started without waiting (EventSounds).
class ThemeSoundPlayer final : public SoundPlayer {
public:
    ThemeSoundPlayer(std::shared_ptr<PresentationLog> log, platform::EventSounds& sounds);
    void play(const std::string& name) override;

    // The theme's event id for a named sound; none for a name the state never plays.
    static std::optional<std::string_view> eventID(std::string_view name);

private:
    platform::EventSounds& sounds_;
};

} // namespace morvane::app
