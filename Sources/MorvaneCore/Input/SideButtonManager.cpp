/*
 * Looks up what mouse buttons 2 to 5 do in the mapping passed with each call. One function gives
 * the action, the other whether the button starts a gesture; neither consults the other, so a
 * button can have both.
 */
#include "MorvaneCore/Input/SideButtonManager.hpp"

#include <variant>

namespace morvane {

SideButtonManager& SideButtonManager::shared() {
    static auto* const instance = new SideButtonManager();
    return *instance;
}

std::optional<ActionModel> SideButtonManager::mappedAction(std::int64_t buttonNumber, const SideButtonMappingConfig& config) {
    const std::optional<ActionModel>* entry = nullptr;
    switch (buttonNumber) {
        case 2: entry = &config.button2Action; break;
        case 3: entry = &config.button3Action; break;
        case 4: entry = &config.button4Action; break;
        case 5: entry = &config.button5Action; break;
        default: return std::nullopt;
    }
    if (!entry->has_value()) return std::nullopt;
    // Only AI actions are tested for availability; other kinds are returned as configured.
    if (const auto* ai = std::get_if<ActionModel::AI>(&(*entry)->value); ai && !isAvailable(ai->kind)) return std::nullopt;
    return *entry;
}

bool SideButtonManager::isGestureTrigger(std::int64_t buttonNumber, TriggerButtonType trigger,
                                         const SideButtonMappingConfig& config) {
    switch (buttonNumber) {
        case 2: return trigger == TriggerButtonType::middleMouse || config.useButton2ForGesture;
        // Either the chosen trigger or the button's own flag is enough. Button 5 is matched with
        // no trigger type and depends on its flag alone.
        case 3: return trigger == TriggerButtonType::sideButtonBack || config.useButton3ForGesture;
        case 4: return trigger == TriggerButtonType::sideButtonForward || config.useButton4ForGesture;
        case 5: return config.useButton5ForGesture;
        default: return false;
    }
}

} // namespace morvane
