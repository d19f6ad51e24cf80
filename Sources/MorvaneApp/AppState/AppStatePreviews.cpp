#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <fmt/format.h>

namespace morvane::app {

// The snap and resize previews and the click-teach window are later windows: their least forms
// record what they were asked to show.
void AppState::windowSnapPreviewRequested(SnapZone zone, const platform::Screen&) {
    windows_.log->record("snapPreview", "show", std::to_string(static_cast<int>(zone)));
}

void AppState::windowSnapPreviewDismissed() { windows_.log->record("snapPreview", "dismiss"); }

void AppState::windowResizePreviewRequested(platform::Rect frame, WindowResizeAnchor) {
    windows_.log->record("resizePreview", "show",
                         fmt::format("{},{},{},{}", frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
}

void AppState::windowResizePreviewDismissed() { windows_.log->record("resizePreview", "dismiss"); }

void AppState::clickTeachDidCapture(platform::Point point, const std::optional<CapturedClickAction>& captured) {
    windows_.log->record("clickTeach", captured ? "captured" : "missed", fmt::format("{},{}", point.x, point.y));
}

void AppState::clickTeachDidCancel() { windows_.log->record("clickTeach", "cancel"); }

void AppState::passiveClickDidOccur(platform::Point point, const std::optional<PassiveClickAction>& click) {
    if (!click) return;
    windows_.log->record("clickCoach", "observed", fmt::format("{},{}", point.x, point.y));
}

void AppState::sideButtonUnconfiguredDidPress(int buttonNumber, platform::Point) {
    windows_.log->record("sideButtonDiscovery", "press", std::to_string(buttonNumber));
}

void AppState::handleEmergencyShortcut(EmergencyShortcutAction action) {
    // The same chord may arrive by two roads at once: it counts once.
    const double now = uptime();
    if (now - lastEmergencyShortcutUptime < 0.25) return;
    lastEmergencyShortcutUptime = now;
    switch (action) {
    case EmergencyShortcutAction::togglePauseListening:
        FenroLog::info("Lifecycle", "紧急快捷键：切换监听");
        toggleEnabled();
        showCompletedToast(L10n::tr(isEnabled ? "hud.emergency.resumed" : "hud.emergency.paused"));
        break;
    case EmergencyShortcutAction::openSettings:
        openSettings();
        break;
    }
}

} // namespace morvane::app
