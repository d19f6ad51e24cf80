#include "MorvaneCore/Actions/EngineFailureTexts.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Input/InputDeliveryNative.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// The delivery log is English whatever the interface shows, and keeps a script's output and a
// typed text out of the log file as the failure line does.
TEST(DeliveryLogLineTests, ResultsAreLoggedInEnglishWithoutPrivatePayloads) {
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    const auto maximize = ActionModel::window(WindowActionType::maximize);
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::failed(std::string(EngineFailureTexts::frameNotAccepted)), maximize),
              "failed(The window did not take the requested size)");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::indeterminate("late"), maximize), "indeterminate(late)");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::completed(), maximize), "completed");
    const auto script = ActionModel::shellScript("echo token");
    EXPECT_EQ(InputDeliveryNative::loggedResult(ActionExecutionResult::failed(EngineFailureTexts::scriptFailed(1, "token")), script),
              "failed((length=14))");
    LocalizationManager::shared().setLanguage(previous);
}

} // namespace
} // namespace morvane
