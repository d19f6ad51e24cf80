#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The delivery log gives a result as the engine gave it whatever the interface shows, and keeps a
// script's output and a typed text out of the log file as the failure line does.
TEST(DeliveryLogLineTests, ResultsAreLoggedAsGivenWithoutPrivatePayloads) {
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    const auto maximize = ActionModel::window(WindowActionType::maximize);
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::failed(std::string(EngineFailureTexts::frameNotAccepted)), maximize),
              "failed(窗口未接受目标尺寸)");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::indeterminate("late"), maximize), "indeterminate(late)");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::completed(), maximize), "completed");
    const auto script = ActionModel::shellScript("echo token");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::failed(EngineFailureTexts::scriptFailed(1, "token")), script),
              "failed((length=14))");
    LocalizationManager::shared().setLanguage(previous);
}

} // namespace
} // namespace morvane
