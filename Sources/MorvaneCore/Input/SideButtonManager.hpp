#pragma once

#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"

#include <cstdint>
#include <optional>

namespace morvane {

// What the buttons beyond left and right do: start strokes, or run an action of their own. Button
// numbers are those mouse events carry: 2 middle, 3 back, 4 forward, 5 the extra thumb button.
// Keeps no state: every answer comes from the mapping passed in.
class SideButtonManager {
public:
    static SideButtonManager& shared();

    static std::optional<ActionModel> action(std::int64_t buttonNumber, const SideButtonMappingConfig& config) {
        return mappedAction(buttonNumber, config);
    }
    static bool isGestureTrigger(std::int64_t buttonNumber, TriggerButtonType trigger, const SideButtonMappingConfig& config);

    // The rule behind action(): the configured action, none for an AI action that is unavailable.
    static std::optional<ActionModel> mappedAction(std::int64_t buttonNumber, const SideButtonMappingConfig& config);
};

} // namespace morvane
