#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneCore/Foundation/Permissions/DesktopSettingsPanels.hpp"

#include <memory>

namespace morvane::app::SettingsPanelGuidance {

// The window that tells the person what to do where no settings panel of the desktop holds what
// a button wanted to open: its title and steps in the interface language, one button.
AlertPresenter::Alert alert(DesktopSettingsPanels::Panel panel);

// Every settings button of the program shows that window through `alerts` from now on.
void install(std::weak_ptr<AlertPresenter> alerts);

} // namespace morvane::app::SettingsPanelGuidance
