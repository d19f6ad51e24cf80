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

std::optional<ActionModel> action(std::int64_t button, const SideButtonMappingConfig& mapping) {
    const std::optional<ActionModel>* mapped = nullptr;
    switch (button) {
    case 2: mapped = &mapping.button2Action; break;
    case 3: mapped = &mapping.button3Action; break;
    case 4: mapped = &mapping.button4Action; break;
    case 5: mapped = &mapping.button5Action; break;
    default: return std::nullopt;
    }
    if (!*mapped || !(*mapped)->isAvailable()) return std::nullopt;
    return *mapped;
}

} // namespace morvane::SideButtonManager
