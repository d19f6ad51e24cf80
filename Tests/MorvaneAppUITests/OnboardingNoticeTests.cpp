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

// Checks that the live environment has a completion hook, and that the notice's text follows the
// interface language and the presence of a tray. The hook is only tested for being set, never
// called, so no notification is posted here. The text tests switch the shared language manager and
// put the previous language back at their end.
TEST(OnboardingNotice, TheRunningProgramPostsTheCompletionNotice) {
    const auto environment = OnboardingWindowController::Environment::live([] { return std::shared_ptr<AppState>(); });
    EXPECT_TRUE(environment.postCompletionNotice) << "the walkthrough's completion notice goes somewhere";
}

TEST(OnboardingNotice, TheNoticeSpeaksTheInterfaceLanguage) {
    // The checks below are EXPECTs, which carry on after a failure, so the restoring call at the
    // end is still reached. A failing ASSERT would return before it.
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    auto notice = PersonNotices::walkthroughCompleted(true);
    EXPECT_EQ(notice.summary, "Fenro is ready");
    EXPECT_NE(notice.body.find("right mouse button"), std::string::npos);
    EXPECT_EQ(notice.icon, "fenro");
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    // The notice is built anew after the switch, because the one above already holds its English
    // text.
    EXPECT_EQ(PersonNotices::walkthroughCompleted(true).summary, "Fenro 已就绪");
    LocalizationManager::shared().setLanguage(previous);
}

// On a desktop without a tray the notice points to the program's small window, not to a tray icon
// that is not there, in every language.
TEST(OnboardingNotice, WithoutATrayTheNoticeSpeaksOfTheSmallWindow) {
    const auto previous = LocalizationManager::shared().currentLanguage();
    const struct {
        AppLanguage language;
        const char* tray;
        const char* window;
    } cases[] = {
        {AppLanguage::en, "tray icon", "small window"},
        {AppLanguage::zhHans, "托盘", "小窗口"},
        {AppLanguage::zhHant, "系統匣", "小視窗"},
        {AppLanguage::ja, "トレイ", "ウインドウ"},
    };
    for (const auto& c : cases) {
        LocalizationManager::shared().setLanguage(c.language);
        // This shows that the tray word really occurs in this language's text; without it, the
        // absence check below could pass on a misspelt word.
        EXPECT_NE(PersonNotices::walkthroughCompleted(true).body.find(c.tray), std::string::npos) << c.tray;
        const auto body = PersonNotices::walkthroughCompleted(false).body;
        EXPECT_EQ(body.find(c.tray), std::string::npos) << body;
        // An empty body would satisfy the absence check alone, so the window word must be present
        // as well.
        EXPECT_NE(body.find(c.window), std::string::npos) << body;
    }
    LocalizationManager::shared().setLanguage(previous);
}

} // namespace
} // namespace morvane::app
