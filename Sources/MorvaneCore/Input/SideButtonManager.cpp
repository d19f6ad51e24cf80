#include "MorvaneCore/Input/SideButtonManager.hpp"

namespace morvane {

SideButtonManager& SideButtonManager::shared() {
    static auto* instance = new SideButtonManager();
    return *instance;
}

bool SideButtonManager::isGestureTrigger(std::int64_t button, TriggerButtonType trigger, const SideButtonMappingConfig& c) {
    switch (button) {
    case 2: return trigger == TriggerButtonType::middleMouse || c.useButton2ForGesture;
    case 3: return trigger == TriggerButtonType::sideButtonBack || c.useButton3ForGesture;
    case 4: return trigger == TriggerButtonType::sideButtonForward || c.useButton4ForGesture;
    case 5: return c.useButton5ForGesture;
    default: return false;
    }
}

std::optional<ActionModel> SideButtonManager::action(std::int64_t button, const SideButtonMappingConfig& c) {
    const std::optional<ActionModel>* mapped = nullptr;
    switch (button) {
    case 2: mapped = &c.button2Action; break;
    case 3: mapped = &c.button3Action; break;
    case 4: mapped = &c.button4Action; break;
    case 5: mapped = &c.button5Action; break;
    default: return std::nullopt;
    }
    if (!*mapped || !(*mapped)->isAvailable()) return std::nullopt;
    return *mapped;
}

} // namespace morvane
