#include "MorvaneCore/Configuration/AIConfig.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AIConfigActionGateTest, WhichActionsTheSettingsLetRun) {
    AIConfig off;
    AIConfig on;
    on.isEnabled = true;
    AIConfig noAssistants = on;
    noAssistants.enableAIAssistants = false;
    const auto prompt = ActionModel::ai(AIActionType::customPrompt, "hi");
    const auto circle = ActionModel::ai(AIActionType::circleToSearch);

    EXPECT_TRUE(off.isActionAllowed(ActionModel::system(SystemActionType::volumeUp)));
    EXPECT_FALSE(off.isActionAllowed(prompt));
    EXPECT_TRUE(on.isActionAllowed(prompt));
    EXPECT_FALSE(noAssistants.isActionAllowed(prompt));
    // Circle to search is not an offered kind: never allowed, whatever its switch says.
    ASSERT_FALSE(isAvailable(AIActionType::circleToSearch));
    EXPECT_FALSE(on.isActionAllowed(circle));
}

} // namespace
} // namespace morvane
