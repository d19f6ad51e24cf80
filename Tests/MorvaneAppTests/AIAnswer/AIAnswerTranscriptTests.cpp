#include "MorvaneApp/AppState/AIAnswer/AIAnswerTranscript.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace T = AIAnswerTranscript;
using Role = AIChatMessage::Role;

class AIAnswerTranscriptTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    static std::vector<std::string> links(const StyledText& text) {
        std::vector<std::string> out;
        for (const auto& run : text.runs) {
            if (run.link) out.push_back(*run.link);
        }
        return out;
    }
};

TEST_F(AIAnswerTranscriptTest, ThinkingSectionsFoldByTheirIndexOrTheLiveFlag) {
    const std::vector<AIChatMessage> turns = {{Role::user, "**Q**"}, {Role::assistant, "<think>ponder</think>Done"}};
    T::Expansion folded;
    auto text = T::buildTranscript(turns, std::nullopt, folded);
    EXPECT_NE(text.string().find("**Q**"), std::string::npos) << "a user turn is not rendered";
    EXPECT_EQ(links(text), (std::vector<std::string>{"morvane://toggle-thought-1"}));
    EXPECT_NE(text.string().find("Collapsed · 6 words"), std::string::npos);
    EXPECT_EQ(text.string().find("ponder\n"), std::string::npos);
    T::Expansion open;
    open.expandedThoughtIndices = {1};
    EXPECT_NE(T::buildTranscript(turns, std::nullopt, open).string().find("ponder\n\n"), std::string::npos);

    // A live answer still thinking: header and the open chip only, no dot, no turn end.
    StyledText live;
    T::appendAssistantBubble("<think>still", true, 2, folded, live);
    EXPECT_EQ(links(live), (std::vector<std::string>{std::string(T::toggleStreamingThought)}));
    EXPECT_EQ(live.string().find("●"), std::string::npos);
    EXPECT_NE(live.string().find(L10n::tr("ai.hud.thought.expand_live")), std::string::npos);
    // A live answer with closed thinking and text: the streaming toggle, the answer, the dot, the end.
    StyledText answering;
    T::appendAssistantBubble("<think>x</think>Partial", true, 2, folded, answering);
    EXPECT_EQ(links(answering), (std::vector<std::string>{std::string(T::toggleStreamingThought)}));
    EXPECT_EQ(answering.runs.back().text, "\n\n");
    EXPECT_TRUE(answering.runs.back().plain);
    EXPECT_EQ(answering.runs[answering.runs.size() - 2].text, " ●");
    // A notice follows the turns after two line ends.
    T::appendNotice("Changed", text);
    EXPECT_EQ(text.runs.back().text, "\n\nChanged");
    EXPECT_EQ(text.runs.back().color.role, TextColorRole::accentOrange);
}

TEST_F(AIAnswerTranscriptTest, TheWelcomeListsFourActiveRulesAndAsksThroughLinks) {
    AppProfile profile;
    profile.appName = "Editor";
    profile.bundleIdentifier = "org.editor";
    for (const char* pattern : {"l", "R", "DR", "UD", "LR", "U", "D"}) {
        GestureRule rule;
        rule.pattern = pattern;
        rule.name = std::string("Rule ") + pattern;
        rule.isEnabled = std::string(pattern) != "D";
        profile.rules.push_back(rule);
    }
    const auto source = T::shortcutAssistantWelcomeSource(profile);
    EXPECT_NE(source.find("- [L] → **"), std::string::npos) << "patterns upper-cased";
    EXPECT_NE(source.find(L10n::tr("ai.shortcut_assistant.more_rules_format", 2)), std::string::npos) << "six enabled: four lines and two more";
    const auto rendered = T::shortcutAssistantWelcome(profile);
    const auto asks = links(rendered);
    ASSERT_EQ(asks.size(), 3u);
    const char* questions[] = {"What are the common shortcuts for this app?", "How do I quickly close windows or switch tabs?",
                               "Suggest an easy gesture for screenshots or multitasking"};
    for (std::size_t i = 0; i < asks.size(); ++i) {
        const auto parsed = T::parseLink(asks[i]);
        ASSERT_TRUE(parsed) << asks[i];
        EXPECT_EQ(std::get<T::Ask>(*parsed).question, questions[i]);
    }
    profile.rules.clear();
    EXPECT_EQ(T::shortcutAssistantWelcomeSource(profile).find(L10n::tr("ai.shortcut_assistant.active_rules_title")), std::string::npos);
}

} // namespace
} // namespace morvane::app
