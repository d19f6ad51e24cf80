#pragma once

#include "Platform/InputEvents.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// The two global emergency shortcuts: Control-Option-Command-P pauses or resumes listening,
// Control-Option-Command-comma opens the settings.
enum class EmergencyShortcutAction { togglePauseListening, openSettings };

std::string_view toString(EmergencyShortcutAction action);
std::optional<EmergencyShortcutAction> emergencyShortcutActionFromString(std::string_view raw);

namespace EmergencyShortcutMatcher {

// Only shift, control, option and command are looked at: caps lock and fn do not matter.
std::optional<EmergencyShortcutAction> match(std::uint16_t keyCode, std::uint64_t flags, bool enabled);
// The grabs that keep both chords from the applications; none while the shortcuts are off.
std::vector<platform::DeclaredKeyGrab> keyGrabs(bool enabled);
// The chord as this desktop names it: "Ctrl+Alt+Super+P".
std::string_view chordText(EmergencyShortcutAction action);
// One modifier flag's key as the chords name it ("Super" for control); empty for any other flag.
std::string_view modifierKeyText(std::uint64_t flag);

} // namespace EmergencyShortcutMatcher

} // namespace morvane
