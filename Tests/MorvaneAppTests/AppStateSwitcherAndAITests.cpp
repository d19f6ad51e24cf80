#include "AppStateFixture.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class SwitcherAndAITest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        configuration.stored.windowSwitcher.enabled = true;
        configuration.stored.ai.isEnabled = true;
        configuration.stored.ai.enableAIAssistants = true;
        auto options = stateOptions();
        options.engine->deactivateSwitcherSession = [this](std::optional<UUID> id) { deactivated.push_back(id); };
        makeState(std::move(options));
        state->selectedTextReader = [this] { return selection; };
    }
    std::vector<std::string> calls(const std::string& window) const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls(window)) out.push_back(call.operation + ":" + call.detail);
        return out;
    }
    std::vector<std::optional<UUID>> deactivated;
    std::optional<std::string> selection;
};

TEST_F(SwitcherAndAITest, SwitcherTriggerNeedsListeningAndTheSwitcher) {
    const auto session = UUID::random();
    state->toggleEnabled();
    state->windowSwitcherDidTriggerKeyboard(WindowSwitcherScope::allWindows, false, WindowSwitcherPrimaryModifier::command, session);
    EXPECT_EQ(deactivated, std::vector<std::optional<UUID>>{session});
    EXPECT_TRUE(calls("switcher").empty());
    state->toggleEnabled();
    // No session yet: a bare command is dropped.
    state->windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand::stepForward());
    state->windowSwitcherDidScroll(3.0, platform::Point{1, 1});
    EXPECT_TRUE(calls("switcher").empty());
    state->windowSwitcherDidTriggerKeyboard(WindowSwitcherScope::allWindows, true, WindowSwitcherPrimaryModifier::command, session);
    state->windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand::stepForward());
    state->windowSwitcherDidScroll(3.0, platform::Point{1, 1});
    state->windowSwitcherDidClickOutside(platform::Point{0, 0});
    EXPECT_EQ(calls("switcher"), (std::vector<std::string>{"presentFromKeyboard:reverse", "handleCommand:0",
                                                           "handleScroll:3.000000 nowhere", "cancelSession:"}));
}

TEST_F(SwitcherAndAITest, AIActionsPresentOnlyWhatIsAvailableAndAllowed) {
    state->presentAIAction(AIActionType::circleToSearch, std::nullopt, {});
    EXPECT_TRUE(calls("aiPanel").empty());

    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    selection = "2+2";
    state->presentAIAction(AIActionType::customPrompt, std::string("Compute"), {});
    state->presentAIAction(AIActionType::shortcutHelper, std::nullopt, {});
    const auto title = L10n::tr("ai.hud.custom.title");
    ASSERT_EQ(calls("aiPanel").size(), 3u);
    EXPECT_EQ(calls("aiPanel")[0], "present:" + title + "|" + L10n::tr("ai.prompt.custom_default") + "\n\n");
    EXPECT_EQ(calls("aiPanel")[1], "present:" + title + "|Compute\n\n2+2");
    EXPECT_EQ(calls("aiPanel")[2].rfind("presentShortcutAssistant:", 0), 0u);
    EXPECT_NE(calls("aiPanel")[2].find("|2+2"), std::string::npos);

    // Paused, or assistants off: nothing.
    windows.log->clear();
    state->toggleEnabled();
    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    state->toggleEnabled();
    configuration.stored.ai.enableAIAssistants = false;
    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    EXPECT_TRUE(calls("aiPanel").empty());
}

TEST_F(SwitcherAndAITest, ShortcutHelperWithoutProfilesShowsNothing) {
    state->config.profiles.clear();
    state->presentAIAction(AIActionType::shortcutHelper, std::nullopt, {});
    EXPECT_TRUE(calls("aiPanel").empty());
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

TEST_F(AppStateTest, PracticeReusesAnActiveWindowAndAnOldDismissalClearsNothing) {
    makeState(stateOptions());
    const auto rules = state->config.profiles.front().rules;
    state->presentGesturePractice(rules.front(), rules, std::nullopt);
    const auto first = state->practicePanelController();
    ASSERT_TRUE(first);
    state->presentGesturePractice(std::nullopt, rules, std::string("Global"));
    EXPECT_EQ(state->practicePanelController(), first);
    EXPECT_EQ(windows.log->calls("practice", "reconfigureAndReplay").size(), 1u);

    // Closing: the next request opens a new window; the old one's late dismissal leaves it alone.
    first->isClosingPanel = true;
    state->presentGesturePractice(rules.front(), rules, std::nullopt);
    const auto second = state->practicePanelController();
    EXPECT_NE(second, first);
    first->onDismiss();
    EXPECT_EQ(state->practicePanelController(), second);
    second->onRequestAddGesture();
    EXPECT_EQ(windows.log->calls("settings", "open").back().detail, "1:0");
    second->onDismiss();
    EXPECT_FALSE(state->practicePanelController());
    // The stage is the cached one during a gesture.
    state->cachedLearningStage = GestureLearningStage::stage3Advanced;
    EXPECT_EQ(state->currentLearningStage(), GestureLearningStage::stage3Advanced);
}

} // namespace
} // namespace morvane::app::testing
