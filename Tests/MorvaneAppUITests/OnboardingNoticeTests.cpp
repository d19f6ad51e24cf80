// The finished walkthrough tells the person through the desktop's notification server.
#include "MorvaneApp/AppState/Notices/PersonNotices.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/UI/Onboarding/WelcomeGestureStageView.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(OnboardingNotice, TheRunningProgramPostsTheCompletionNotice) {
    const auto environment = OnboardingWindowController::Environment::live([] { return std::shared_ptr<AppState>(); });
    EXPECT_TRUE(environment.postCompletionNotice) << "the walkthrough's completion notice goes somewhere";
}

TEST(OnboardingNotice, TheNoticeSpeaksTheInterfaceLanguage) {
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    auto notice = PersonNotices::walkthroughCompleted();
    EXPECT_EQ(notice.summary, "Fenro is ready");
    EXPECT_NE(notice.body.find("right mouse button"), std::string::npos);
    EXPECT_EQ(notice.icon, "fenro");
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(PersonNotices::walkthroughCompleted().summary, "Fenro 已就绪");
    LocalizationManager::shared().setLanguage(previous);
}

} // namespace
} // namespace morvane::app
