/*
 * These tests drive the window switcher, the AI actions and the gesture practice window through
 * the app state, and read the outcome from the fixture's log of window calls. The switcher and AI
 * tests share a fixture that turns both features on in the stored configuration before the state
 * is built, and then feeds it a selection the test can change. Requests run against that state,
 * and a test then compares the logged operations in order or looks at the last request the AI
 * panel received. Several tests toggle listening off and on again, so the order of toggles decides
 * which condition a later call meets. The practice test uses the plain fixture and follows window
 * controllers by identity.
 */
#include "AppStateFixture.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class SwitcherAndAITest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        // The features are switched on before makeState so that the state starts with them. Later
        // changes to configuration.stored are seen too: the AI requests below carry the settings
        // as they stand when the action is presented.
        configuration.stored.windowSwitcher.enabled = true;
        configuration.stored.ai.isEnabled = true;
        configuration.stored.ai.enableAIAssistants = true;
        auto options = stateOptions();
        // The optional is stored as it comes, so a call without a session would show up as an
        // empty entry instead of being lost.
        options.engine->deactivateSwitcherSession = [this](std::optional<UUID> id) { deactivated.push_back(id); };
        makeState(std::move(options));
        // The reader returns selection at the time of each request, so setting or resetting that
        // field between two calls is enough to change what the next one sees.
        state->selectedTextReader = [this] { return selection; };
    }
    // Each call becomes "operation:detail" in logged order, and the colon stays when the detail is
    // empty, as in "cancelSession:". Comparing the whole vector therefore checks order and count
    // together.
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
    // This first toggle turns listening off. The trigger that follows must not present the
    // switcher, yet the engine has already begun a session, so the state hands that same id back
    // to be deactivated.
    state->toggleEnabled();
    state->windowSwitcherDidTriggerKeyboard(WindowSwitcherScope::allWindows, false, WindowSwitcherPrimaryModifier::command, session);
    EXPECT_EQ(deactivated, std::vector<std::optional<UUID>>{session});
    EXPECT_TRUE(calls("switcher").empty());
    state->toggleEnabled();
    // No session yet: a bare command is dropped.
    state->windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand::stepForward());
    state->windowSwitcherDidScroll(3.0, platform::Point{1, 1});
    EXPECT_TRUE(calls("switcher").empty());
    // The same session id is accepted once listening is on again. The true argument asks for the
    // reverse direction and appears in the log as "presentFromKeyboard:reverse".
    state->windowSwitcherDidTriggerKeyboard(WindowSwitcherScope::allWindows, true, WindowSwitcherPrimaryModifier::command, session);
    state->windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand::stepForward());
    state->windowSwitcherDidScroll(3.0, platform::Point{1, 1});
    state->windowSwitcherDidClickOutside(platform::Point{0, 0});
    // The command and the scroll that were dropped before now get through, because a session
    // exists. The click outside ends it, so cancelSession has to come last.
    EXPECT_EQ(calls("switcher"), (std::vector<std::string>{"presentFromKeyboard:reverse", "handleCommand:0",
                                                           "handleScroll:3.000000 nowhere", "cancelSession:"}));
}

TEST_F(SwitcherAndAITest, AIActionsPresentOnlyWhatIsAvailableAndAllowed) {
    // Listening and the assistants are both on here, so it is the action type itself that presents
    // nothing.
    state->presentAIAction(AIActionType::circleToSearch, std::nullopt, {});
    EXPECT_TRUE(calls("aiPanel").empty());

    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    selection = "2+2";
    state->presentAIAction(AIActionType::customPrompt, std::string("Compute"), {});
    state->presentAIAction(AIActionType::shortcutHelper, std::nullopt, {});
    const auto title = L10n::tr("ai.hud.custom.title");
    ASSERT_EQ(calls("aiPanel").size(), 3u);
    // The content is the prompt, a blank line and the selection. With neither a prompt nor a
    // selection, that leaves the default prompt followed by two line breaks; with "Compute" and
    // "2+2" it becomes "Compute\n\n2+2".
    EXPECT_EQ(calls("aiPanel")[0], "present:" + title + "|" + L10n::tr("ai.prompt.custom_default") + "\n\n");
    EXPECT_EQ(calls("aiPanel")[1], "present:" + title + "|Compute\n\n2+2");
    // rfind with position 0 can match only at the start, so this is a prefix test. The part
    // between the prefix and the selection is left open.
    EXPECT_EQ(calls("aiPanel")[2].rfind("presentShortcutAssistant:", 0), 0u);
    EXPECT_NE(calls("aiPanel")[2].find("|2+2"), std::string::npos);

    // Paused, or assistants off: nothing.
    windows.log->clear();
    state->toggleEnabled();
    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    // Listening has to be on again before the assistants are switched off, otherwise the last call
    // would be stopped by the pause and would say nothing about the assistants setting.
    state->toggleEnabled();
    configuration.stored.ai.enableAIAssistants = false;
    state->presentAIAction(AIActionType::customPrompt, std::nullopt, {});
    EXPECT_TRUE(calls("aiPanel").empty());
}

// What each presentation hands the panel: the anchor, the AI settings of the fresh read, the
// purpose, and for the shortcut assistant the profile and the selection as the first question.
TEST_F(SwitcherAndAITest, AIPresentationsCarryTheirAnchorSettingsAndPurpose) {
    const platform::Rect anchor{{320, 240}, {60, 40}};
    configuration.stored.ai.modelName = "a-model";
    selection = "2+2";
    // An empty string differs from std::nullopt: nullopt brings in the default prompt, while "" is
    // used as given and leaves only the blank line before the selection.
    state->presentAIAction(AIActionType::customPrompt, std::string(""), anchor);
    // The reference stays bound to the one panel, so later reads through it see the newest
    // request.
    const auto& panel = *windows.aiPanel;
    ASSERT_TRUE(panel.lastPresentation);
    const auto& request = *panel.lastPresentation;
    EXPECT_EQ(request.title, L10n::tr("ai.hud.custom.title"));
    EXPECT_EQ(request.content, AIModelContent::text("\n\n2+2")) << "an empty prompt of its own stays empty";
    EXPECT_EQ(request.systemPrompt, std::nullopt) << "the panel's own default applies";
    EXPECT_EQ(request.selectedText, std::optional<std::string>("2+2"));
    EXPECT_EQ(request.contextDescription, std::nullopt);
    EXPECT_EQ(request.nearRect, anchor);
    EXPECT_EQ(request.config, configuration.stored.ai);
    EXPECT_EQ(request.purpose, AIRequestPurpose::assistant);
    EXPECT_EQ(request.authorization, std::nullopt);

    // The global profile is the shortcut assistant's; without one, the first profile.
    AppProfile editor;
    editor.bundleIdentifier = "org.example.editor";
    editor.appName = "Editor";
    AppProfile global;
    global.bundleIdentifier = "*";
    global.appName = "Global";
    // The global profile is put second on purpose: were the first profile simply taken, the editor
    // would be chosen and the check below would fail.
    state->config.profiles = {editor, global};
    state->presentAIAction(AIActionType::shortcutHelper, std::nullopt, anchor);
    ASSERT_TRUE(panel.lastShortcutAssistant);
    EXPECT_EQ(panel.lastShortcutAssistant->profile, global);
    EXPECT_EQ(panel.lastShortcutAssistant->initialQuery, std::optional<std::string>("2+2"));
    EXPECT_EQ(panel.lastShortcutAssistant->selectedText, std::optional<std::string>("2+2"));
    EXPECT_EQ(panel.lastShortcutAssistant->nearRect, anchor);
    EXPECT_EQ(panel.lastShortcutAssistant->config, configuration.stored.ai);
    state->config.profiles = {editor};
    // Without a selection both fields must be absent, not empty strings, so the assistant opens
    // with no first question.
    selection.reset();
    state->presentAIAction(AIActionType::shortcutHelper, std::nullopt, anchor);
    EXPECT_EQ(panel.lastShortcutAssistant->profile, editor);
    EXPECT_EQ(panel.lastShortcutAssistant->initialQuery, std::nullopt);
    EXPECT_EQ(panel.lastShortcutAssistant->selectedText, std::nullopt);
}

// When the gate holds other AI settings than the fresh read, nothing is sent: the panel titled
// "AI Assistant" shows what blocks a request, or the settings-changed text when nothing does.
TEST_F(SwitcherAndAITest, SettingsChangedUnderTheRequestShowTheirPreflightProblem) {
    auto options = stateOptions();
    // The gate is filled from the configuration as it stands now. The cases below change
    // configuration.stored only afterwards, which is what makes the two disagree.
    options.configuration.privacy = std::make_shared<RuntimePrivacy>(configuration.stored);
    makeState(std::move(options));
    const platform::Rect anchor{{10, 20}, {30, 40}};
    const auto& panel = *windows.aiPanel;

    struct Case {
        std::string name;
        std::function<void(AIConfig&)> change;
        std::string text;
    };
    // The cases build on one another, because each one starts from the settings the previous one
    // stored. "no consent" has to come first: the later cases set hasAcknowledgedDataTransfer and
    // nothing clears it again.
    const std::vector<Case> cases{
        {"no consent", [](AIConfig&) {}, L10n::tr("ai.error.data_transfer_consent")},
        {"no key", [](AIConfig& ai) {
             // Consent is given here so that the check gets past it and reaches the missing key,
             // which a remote endpoint requires.
             ai.hasAcknowledgedDataTransfer = true;
             ai.endpoint = "https://api.example.com/v1";
         }, L10n::tr("ai.error.missing_api_key")},
        {"nothing blocks", [](AIConfig& ai) {
             ai.hasAcknowledgedDataTransfer = true;
             ai.endpoint = "http://localhost:11434/v1"; // a loopback host needs no key
             ai.modelName = "local";
         }, L10n::tr("ai.status.request_settings_changed")},
    };
    for (const auto& c : cases) {
        windows.log->clear();
        AIConfig ai = configuration.stored.ai;
        c.change(ai);
        // Without this line the first case, whose change does nothing, would leave the settings
        // equal to the gate's and the request would not be held back.
        ai.temperature = 0.5; // differs from the gate's in any case
        configuration.stored.ai = ai;
        state->presentAIAction(AIActionType::customPrompt, std::string("Go"), anchor);
        // The comparison covers the whole log, so a normal "present" beside the problem text would
        // fail it. It also stops the test before lastExistingResponse is read without a value.
        ASSERT_EQ(calls("aiPanel"), (std::vector<std::string>{"presentExistingResponse:" + L10n::tr("ai.title") + "|" + c.text}))
            << c.name;
        const auto& shown = *panel.lastExistingResponse;
        EXPECT_EQ(shown.systemPrompt, "You are a concise Linux desktop assistant.") << c.name;
        EXPECT_EQ(shown.selectedText, std::nullopt) << c.name;
        EXPECT_EQ(shown.userPrompt, std::nullopt) << c.name;
        EXPECT_EQ(shown.notice, std::nullopt) << c.name;
        EXPECT_EQ(shown.nearRect, anchor) << c.name;
        EXPECT_EQ(shown.config, ai) << c.name;
        EXPECT_EQ(shown.purpose, AIRequestPurpose::assistant) << c.name;
    }
}

TEST_F(SwitcherAndAITest, ShortcutHelperWithoutProfilesShowsNothing) {
    // An empty list leaves neither a global profile nor a first one to fall back on, so the action
    // has to return before it touches the panel.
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
    // This is a copy, and it relies on the default configuration having at least one profile with
    // at least one rule, since front() is called on both.
    const auto rules = state->config.profiles.front().rules;
    state->presentGesturePractice(rules.front(), rules, std::nullopt);
    const auto first = state->practicePanelController();
    ASSERT_TRUE(first);
    state->presentGesturePractice(std::nullopt, rules, std::string("Global"));
    // The same controller must come back, reconfigured once for the new rules, because the first
    // window is still active.
    EXPECT_EQ(state->practicePanelController(), first);
    EXPECT_EQ(windows.log->calls("practice", "reconfigureAndReplay").size(), 1u);

    // Closing: the next request opens a new window; the old one's late dismissal leaves it alone.
    first->isClosingPanel = true;
    state->presentGesturePractice(rules.front(), rules, std::nullopt);
    const auto second = state->practicePanelController();
    EXPECT_NE(second, first);
    // A late dismissal may clear the stored controller only if it is still the window being
    // dismissed. Otherwise the state would lose track of the second window while that one is open.
    first->onDismiss();
    EXPECT_EQ(state->practicePanelController(), second);
    second->onRequestAddGesture();
    EXPECT_EQ(windows.log->calls("settings", "open").back().detail, "1:0");
    // Dismissing the current window does clear it, the counterpart of the stale dismissal above.
    second->onDismiss();
    EXPECT_FALSE(state->practicePanelController());
    // The stage is the cached one during a gesture.
    state->cachedLearningStage = GestureLearningStage::stage3Advanced;
    EXPECT_EQ(state->currentLearningStage(), GestureLearningStage::stage3Advanced);
}

} // namespace
} // namespace morvane::app::testing
