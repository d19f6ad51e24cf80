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

namespace {

constexpr std::uint16_t pauseKey = 35;    // P
constexpr std::uint16_t settingsKey = 43; // comma
constexpr std::uint64_t chord = platform::EventFlag::control | platform::EventFlag::alternate | platform::EventFlag::command;

} // namespace

std::optional<EmergencyShortcutAction> EmergencyShortcutMatcher::match(std::uint16_t keyCode, std::uint64_t flags, bool enabled) {
    using namespace platform::EventFlag;
    if (!enabled) return std::nullopt;
    if ((flags & (shift | control | alternate | command)) != chord) return std::nullopt;
    if (keyCode == pauseKey) return EmergencyShortcutAction::togglePauseListening;
    if (keyCode == settingsKey) return EmergencyShortcutAction::openSettings;
    return std::nullopt;
}

std::vector<platform::DeclaredKeyGrab> EmergencyShortcutMatcher::keyGrabs(bool enabled) {
    if (!enabled) return {};
    return {{.keyCode = pauseKey, .modifiers = chord}, {.keyCode = settingsKey, .modifiers = chord}};
}

std::string_view EmergencyShortcutMatcher::modifierKeyText(std::uint64_t flag) {
    using namespace platform::EventFlag;
    if (flag == command) return "Ctrl";
    if (flag == alternate) return "Alt";
    if (flag == control) return "Super";
    if (flag == shift) return "Shift";
    return {};
}

std::string_view EmergencyShortcutMatcher::chordText(EmergencyShortcutAction action) {
    return action == EmergencyShortcutAction::togglePauseListening ? "Ctrl+Alt+Super+P" : "Ctrl+Alt+Super+Comma";
}

} // namespace morvane
