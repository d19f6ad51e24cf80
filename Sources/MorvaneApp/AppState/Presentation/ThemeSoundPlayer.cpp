#include "MorvaneApp/AppState/Presentation/ThemeSoundPlayer.hpp"

#include "Platform/Audio/EventSounds.hpp"

namespace morvane::app {

ThemeSoundPlayer::ThemeSoundPlayer(std::shared_ptr<PresentationLog> log, platform::EventSounds& sounds)
    : SoundPlayer(std::move(log)), sounds_(sounds) {}

std::optional<std::string_view> ThemeSoundPlayer::eventID(std::string_view name) {
    // A stroke that ran its rule: the theme's short tick. One that matched nothing: its bell.
    if (name == "Tink") return "audio-volume-change";
    if (name == "Funk") return "bell";
    return std::nullopt;
}

void ThemeSoundPlayer::play(const std::string& name) {
    SoundPlayer::play(name);
    if (const auto id = eventID(name)) sounds_.play(std::string(*id), name == "Tink" ? "Gesture recognised" : "Gesture not recognised");
}

} // namespace morvane::app
