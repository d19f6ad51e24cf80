/*
 * Turns a settings panel into an informational alert with a localized title, steps and one button,
 * and hooks that alert into the shared permission manager.
 */
#include "MorvaneApp/AppState/SettingsServices/SettingsPanelGuidance.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"

namespace morvane::app::SettingsPanelGuidance {

AlertPresenter::Alert alert(DesktopSettingsPanels::Panel panel) {
    AlertPresenter::Alert shown;
    shown.style = AlertPresenter::Style::informational;
    shown.message = L10n::tr(DesktopSettingsPanels::guidanceTitleKey(panel));
    shown.informativeText = L10n::tr(DesktopSettingsPanels::guidanceKey(panel));
    shown.buttons = {L10n::tr("action.ok")};
    return shown;
}

void install(std::weak_ptr<AlertPresenter> alerts) {
    PermissionManager::SettingsOpening opening;
    // The hook holds the presenter weakly and so does not keep it alive; once the presenter is
    // gone, a request for guidance ends without a window.
    opening.showGuidance = [alerts = std::move(alerts)](DesktopSettingsPanels::Panel panel) {
        if (auto presenter = alerts.lock()) presenter->present(alert(panel), true, {});
    };
    PermissionManager::shared().setSettingsOpening(std::move(opening));
}

} // namespace morvane::app::SettingsPanelGuidance
