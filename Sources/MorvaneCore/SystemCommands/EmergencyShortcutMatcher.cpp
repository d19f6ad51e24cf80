#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"

#include "Platform/InputEvent.hpp"

namespace morvane {

std::string_view toString(EmergencyShortcutAction action) {
    switch (action) {
        case EmergencyShortcutAction::togglePauseListening: return "togglePauseListening";
        case EmergencyShortcutAction::openSettings: return "openSettings";
    }
    return {};
}

std::optional<EmergencyShortcutAction> emergencyShortcutActionFromString(std::string_view raw) {
    if (raw == "togglePauseListening") return EmergencyShortcutAction::togglePauseListening;
    if (raw == "openSettings") return EmergencyShortcutAction::openSettings;
    return std::nullopt;
}

std::optional<EmergencyShortcutAction> EmergencyShortcutMatcher::match(std::uint16_t keyCode, std::uint64_t flags, bool enabled) {
    using namespace platform::EventFlag;
    if (!enabled) return std::nullopt;
    if ((flags & (shift | control | alternate | command)) != (control | alternate | command)) return std::nullopt;
    if (keyCode == 35) return EmergencyShortcutAction::togglePauseListening;
    if (keyCode == 43) return EmergencyShortcutAction::openSettings;
    return std::nullopt;
}

} // namespace morvane
