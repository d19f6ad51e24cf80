#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// Side-button mappings as the event tap reads them.
namespace SideButtonManager {

// Whether holding the mouse button starts a stroke under this trigger and mapping: the trigger's
// own button, or a side button (2 to 5) switched on for strokes.
bool isGestureTrigger(std::uint32_t button, TriggerButtonType trigger, const SideButtonMappingConfig& mapping);
// The action mapped to button 2 to 5; none when unset or an AI action this build does not offer.
std::optional<ActionModel> action(std::int64_t button, const SideButtonMappingConfig& mapping);

} // namespace SideButtonManager

} // namespace morvane
