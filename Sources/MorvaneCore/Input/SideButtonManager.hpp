#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// The roles of the mouse's extra buttons: whether one starts strokes, and the action it runs on
// a click. Pure answers over the configuration.
class SideButtonManager {
public:
    static SideButtonManager& shared();

    // Button 2 with the middle trigger or its own switch; 3 and 4 with the back and forward
    // triggers or their switches; 5 with its switch; any other number never.
    static bool isGestureTrigger(std::int64_t buttonNumber, TriggerButtonType trigger, const SideButtonMappingConfig& config);
    // The action mapped to button 2 to 5; none when unset or an AI action this build lacks.
    static std::optional<ActionModel> action(std::int64_t buttonNumber, const SideButtonMappingConfig& config);
};

} // namespace morvane
