#include "MorvaneApp/UI/Overlays/OverlaysOnDemand.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// The recording forms stand for the real overlays: what each on-demand holder builds, and when.
TEST(OverlaysOnDemand, TheClickCoachIsBuiltAtItsFirstPresentationAndEveryCallReachesIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0;
    ClickCoachHUDOnDemand coach(nullptr, [&] {
        ++built;
        return std::make_shared<ClickCoachHUD>(log);
    });
    coach.hide();
    EXPECT_FALSE(coach.isPresentingHintOrPrompt());
    EXPECT_EQ(built, 0) << "hiding or asking builds nothing";
    EXPECT_EQ(coach.built(), nullptr);

    coach.present("R", "Close", {10, 20}, std::nullopt, nullptr, nullptr);
    coach.presentActionPrompt("Try it", "Yes", "No", {1, 2}, 3, nullptr, nullptr);
    coach.presentDiscovery(ClickDiscoverySuggestion{.title = "Copy"}, {0, 0}, std::nullopt, nullptr, nullptr);
    coach.hide();
    EXPECT_EQ(built, 1);
    ASSERT_NE(coach.built(), nullptr);
    const std::vector<PresentationCall> expected{{"clickCoach", "present", "R Close"},
                                                 {"clickCoach", "presentActionPrompt", "Try it"},
                                                 {"clickCoach", "presentDiscovery", "Copy"},
                                                 {"clickCoach", "hide", ""}};
    EXPECT_EQ(log->calls(), expected);
}

TEST(OverlaysOnDemand, TheAnswerPanelIsBuiltAtItsFirstPresentationAndEveryCallReachesIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0;
    std::shared_ptr<AIResponsePanel> made;
    AIResponsePanelOnDemand panel(nullptr, [&] {
        ++built;
        return made = std::make_shared<AIResponsePanel>(log);
    });
    EXPECT_EQ(panel.built(), nullptr);
    panel.presentExistingResponse(AIExistingResponse{.title = "Answer", .text = "42"});
    AIShortcutAssistantRequest assistant;
    assistant.profile.appName = "Editor";
    panel.presentShortcutAssistant(assistant);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(panel.built(), made.get());
    ASSERT_TRUE(made->lastExistingResponse);
    EXPECT_EQ(made->lastExistingResponse->text, "42");
    ASSERT_TRUE(made->lastShortcutAssistant);
    EXPECT_EQ(made->lastShortcutAssistant->profile.appName, "Editor");
    EXPECT_EQ(log->calls("aiPanel").size(), 2u);
}

TEST(OverlaysOnDemand, TheClickTeachPanelIsBuiltWhenShownAndKeepsWhatTheStateSetOnIt) {
    auto log = std::make_shared<PresentationLog>();
    int built = 0, saved = 0, dismissed = 0;
    std::shared_ptr<ClickTeachPanel> made;
    ClickTeachPanelOnDemand panel(nullptr, [&] {
        ++built;
        return made = std::make_shared<ClickTeachPanel>(log);
    });
    panel.configure([] { return AppConfig::defaultConfig(); }, nullptr);
    panel.onSave = [&](const TeachingRequest&) {
        ++saved;
        return ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
    };
    panel.onDismiss = [&] { ++dismissed; };
    panel.dismiss(true);
    EXPECT_FALSE(panel.isPresenting());
    EXPECT_EQ(built, 0) << "configured, dismissed and asked, nothing is built";

    panel.showWaiting();
    ASSERT_EQ(built, 1);
    EXPECT_TRUE(panel.isPresenting());
    const std::vector<PresentationCall> first{{"clickTeach", "configure", ""}, {"clickTeach", "showWaiting", ""}};
    EXPECT_EQ(log->calls(), first) << "the configuration reaches the built panel before it shows";
    (void)made->onSave(TeachingRequest{});
    panel.dismiss(true);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(dismissed, 1) << "the built panel's dismissal reaches the state's handler";
    EXPECT_FALSE(panel.isPresenting());
}

} // namespace
} // namespace morvane::app
