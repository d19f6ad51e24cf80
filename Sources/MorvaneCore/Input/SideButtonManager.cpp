#include "MorvaneCore/Input/SideButtonManager.hpp"

namespace morvane::SideButtonManager {

bool isGestureTrigger(std::uint32_t button, TriggerButtonType trigger, const SideButtonMappingConfig& mapping) {
    switch (button) {
    case 2: return trigger == TriggerButtonType::middleMouse || mapping.useButton2ForGesture;
    case 3: return trigger == TriggerButtonType::sideButtonBack || mapping.useButton3ForGesture;
    case 4: return trigger == TriggerButtonType::sideButtonForward || mapping.useButton4ForGesture;
    case 5: return mapping.useButton5ForGesture;
    default: return false;
    }
}

} // namespace morvane::SideButtonManager
