#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/EventTap/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include "MorvaneCore/Windows/SnapZone.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace morvane::app {

void AppState::windowSnapPreviewRequested(SnapZone zone, const platform::Screen& screen) {
    if (!isEnabled || !config.general.enableWindowSnapping) return;
    // A gap that is no number or not positive is none; more than 32 points is 32.
    double gap = config.general.windowSnapGap;
    if (!std::isfinite(gap) || gap <= 0) gap = 0;
    gap = std::min(gap, 32.0);
    windows_.snapPreview->show(targetRect(zone, screen, gap));
}

void AppState::windowSnapPreviewDismissed() { windows_.snapPreview->hide(); }

void AppState::windowResizePreviewRequested(platform::Rect frame, WindowResizeAnchor anchor) {
    if (isEnabled && config.general.enableAnywhereWindowResize && config.general.showAnywhereResizeIndicator) {
        windows_.resizePreview->show(frame, anchor);
    } else {
        windows_.resizePreview->hide();
    }
}

void AppState::windowResizePreviewDismissed() { windows_.resizePreview->hide(); }

void AppState::passiveClickDidOccur(platform::Point point, const std::optional<PassiveClickAction>& click) {
    if (!click) return;
    windows_.log->record("clickCoach", "observed", fmt::format("{},{}", point.x, point.y));
    // Mined for the shortcut suggestions. No discovery notification exists yet to offer one.
    if (config.general.enablePassiveClickCoach && engine_.recordPassiveClick) {
        engine_.recordPassiveClick(*click, static_cast<int>(std::max<std::int64_t>(1, config.general.shortcutDiscoveryThreshold)), false);
    }
}

void AppState::sideButtonUnconfiguredDidPress(int buttonNumber, platform::Point at) {
    windows_.log->record("sideButtonDiscovery", "press", std::to_string(buttonNumber));
    const auto front = engine_.frontmostApplication ? engine_.frontmostApplication() : std::nullopt;
    // A press over the program's own windows (a practice window included) is not an offer's place.
    const auto& ui = MainThreadUISnapshotCache::shared();
    const bool overOwnInterface = ui.isPracticePanelActive() || ui.containsOwnWindow(at);
    auto& defaults = platform::UserDefaults::standard();
    if (!SideButtonDiscoveryGuide::consumeIfEligible(buttonNumber, config, isEnabled, overOwnInterface,
                                                     front ? front->bundleIdentifier : std::nullopt, front ? front->name : std::nullopt,
                                                     front ? front->executableName : std::nullopt, defaults)) {
        return;
    }
    if (isTestProcess_ || !windows_.clickCoach) return;
    std::weak_ptr<AppState> weak = weak_from_this();
    windows_.clickCoach->presentActionPrompt(
        L10n::tr("side_button.discovery.hud_message"), L10n::tr("side_button.discovery.btn_setup"), L10n::tr("side_button.discovery.btn_dismiss"),
        at, 6.0,
        [weak] {
            if (auto state = weak.lock()) state->openMouseScrollSettings(0);
        },
        [] {});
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
