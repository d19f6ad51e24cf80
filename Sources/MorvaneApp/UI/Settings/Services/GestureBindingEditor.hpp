#pragma once

#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"

#include <memory>
#include <optional>

class QWidget;

namespace morvane::app {

// The rule editor locked to an action, for the pages that start from an action (window snapping):
// it edits the rule bound to the action in the resolved profile (the active one, else a disabled
// one), or makes a new one; none when no profile can be resolved.
std::unique_ptr<GestureActionEditor> makeRuleEditor(const GestureBindingCoordinator& coordinator, const std::shared_ptr<AppState>& state,
                                                    const ActionModel& action, const std::optional<UUID>& profileID, bool autoEnableOnSave,
                                                    std::optional<double> availableScreenHeight, QWidget* parent);

} // namespace morvane::app
