/*
 * Checks two lookups of the side button manager against a mapping configuration: whether a button
 * starts a gesture, and which action it is mapped to. Both are given the configuration with each
 * call, so the tests can use the shared manager without setting it up or restoring it.
 */
#include "MorvaneCore/Input/SideButtonManager.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(SideButtonManagerTest, WhichButtonsStartGestures) {
    SideButtonMappingConfig none;
    SideButtonMappingConfig all;
    all.useButton2ForGesture = all.useButton3ForGesture = all.useButton4ForGesture = all.useButton5ForGesture = true;
    struct Case {
        std::int64_t button;
        TriggerButtonType trigger;
        const SideButtonMappingConfig* config;
        bool expected;
    };
    // A button matching the trigger needs no option: 2 for middle, 3 for back, 4 for forward.
    // Otherwise its own option must be on, so button 2 with a right-button trigger is refused
    // under none and accepted under all. Buttons 0, 1 and 6 stay refused with every option on.
    for (const auto& c : {Case{2, TriggerButtonType::middleMouse, &none, true}, Case{2, TriggerButtonType::rightMouse, &none, false},
                          Case{2, TriggerButtonType::rightMouse, &all, true}, Case{3, TriggerButtonType::sideButtonBack, &none, true},
                          Case{3, TriggerButtonType::sideButtonForward, &none, false}, Case{4, TriggerButtonType::sideButtonForward, &none, true},
                          Case{5, TriggerButtonType::sideButtonForward, &none, false}, Case{5, TriggerButtonType::rightMouse, &all, true},
                          Case{0, TriggerButtonType::rightMouse, &all, false}, Case{1, TriggerButtonType::rightMouse, &all, false},
                          Case{6, TriggerButtonType::rightMouse, &all, false}}) {
        EXPECT_EQ(SideButtonManager::shared().isGestureTrigger(c.button, c.trigger, *c.config), c.expected) << c.button;
    }
}

TEST(SideButtonManagerTest, MappedActionsAndTheUnavailableAIAction) {
    SideButtonMappingConfig config;
    config.button2Action = ActionModel::system(SystemActionType::missionControl);
    config.button4Action = ActionModel::ai(AIActionType::customPrompt);
    EXPECT_EQ(SideButtonManager::shared().action(2, config), config.button2Action);
    EXPECT_EQ(SideButtonManager::shared().action(3, config), std::nullopt);
    // Whether this AI action is offered can differ, so the expectation is taken from isAvailable
    // and the check holds either way.
    const bool available = isAvailable(AIActionType::customPrompt);
    EXPECT_EQ(SideButtonManager::shared().action(4, config).has_value(), available);
    // Buttons outside 2 to 5 have no mapping and give no action.
    for (const std::int64_t other : {0, 1, 6}) EXPECT_EQ(SideButtonManager::shared().action(other, config), std::nullopt);

    // Every AI action that is not offered behaves as unmapped.
    for (const auto kind : allAIActionTypes()) {
        if (!isAvailable(kind)) {
            // Button 5 does have an action set here, so an empty result can only come from the
            // availability check.
            config.button5Action = ActionModel::ai(kind);
            EXPECT_EQ(SideButtonManager::shared().action(5, config), std::nullopt) << toString(kind);
        }
    }
}

} // namespace
} // namespace morvane
