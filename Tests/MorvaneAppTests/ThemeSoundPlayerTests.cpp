/*
 * Plays named sounds through a player whose backend only records, then checks which theme ids
 * arrived, on which threads, and how often the desktop setting was read. The backend writes to a
 * shared record under its mutex. Tests call drain() before reading that record, because playback
 * happens on another thread.
 */
#include "MorvaneApp/AppState/Presentation/ThemeSoundPlayer.hpp"
#include "Platform/Audio/EventSounds.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace morvane::app {
namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<std::string> played;
    std::vector<std::thread::id> threads;
    int settingReads = 0;
};

// The callbacks hold a reference to the record, so it must outlive the EventSounds built from
// them; the tests declare it first for that reason.
platform::EventSounds::Backend recording(Recorded& r, std::optional<bool> desktopSays) {
    return {.play =
                [&r](const std::string& id, const std::string&) {
                    std::lock_guard lock(r.mutex);
                    r.played.push_back(id);
                    r.threads.push_back(std::this_thread::get_id());
                    return true;
                },
            .desktopAllowsEventSounds =
                [&r, desktopSays] {
                    std::lock_guard lock(r.mutex);
                    ++r.settingReads;
                    return desktopSays;
                }};
}

// The state's two feedback sounds are the theme's, started away from the caller's thread.
TEST(ThemeSoundPlayerTests, TheStatesSoundsPlayFromTheThemeOffTheCallersThread) {
    Recorded r;
    platform::EventSounds sounds(recording(r, std::nullopt));
    ThemeSoundPlayer player(nullptr, sounds);
    player.play("Tink");
    player.play("Funk");
    player.play("Nothing");
    sounds.drain();
    // "Tink" maps to audio-volume-change and "Funk" to bell, in call order; "Nothing" has no theme
    // sound and leaves no entry.
    EXPECT_EQ(r.played, (std::vector<std::string>{"audio-volume-change", "bell"}));
    for (const auto& id : r.threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(r.settingReads, 1) << "the desktop's setting is read once for a burst of sounds";
}

TEST(ThemeSoundPlayerTests, TheDesktopsEventSoundsSwitchIsRespected) {
    Recorded r;
    // An explicit false silences playback, whereas the nullopt used in the test above still lets
    // sounds through.
    platform::EventSounds sounds(recording(r, false));
    ThemeSoundPlayer player(nullptr, sounds);
    player.play("Tink");
    sounds.drain();
    EXPECT_TRUE(r.played.empty());
}

} // namespace
} // namespace morvane::app
