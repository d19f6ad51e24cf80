#pragma once

#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include <cstdint>

namespace morvane {

// Side-button mappings as the event tap reads them.
namespace SideButtonManager {

// Whether holding the mouse button starts a stroke under this trigger and mapping: the trigger's
// own button, or a side button (2 to 5) switched on for strokes.
bool isGestureTrigger(std::uint32_t button, TriggerButtonType trigger, const SideButtonMappingConfig& mapping);

} // namespace SideButtonManager

} // namespace morvane
