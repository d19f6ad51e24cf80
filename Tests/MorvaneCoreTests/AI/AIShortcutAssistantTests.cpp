#include "MorvaneCore/AI/AIShortcutAssistant.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

GestureRule rule(const std::string& pattern, ActionModel action, bool enabled = true) {
    return GestureRule::make(UUID::random(), "Rule " + pattern, pattern, GestureType::mouseStroke(pattern), std::move(action), enabled, true);
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const auto start = text.find(from);
    if (start == std::string::npos) return "<missing>";
    const auto end = text.find(to, start + from.size());
    return text.substr(start + from.size(), end - start - from.size());
}

class AIShortcutAssistantTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

TEST_F(AIShortcutAssistantTest, SystemPromptListsEnabledRulesAndFreeStrokes) {
    AppProfile empty;
    empty.appName = "Global";
    empty.bundleIdentifier = "*";
    const auto none = AIShortcutAssistant::buildSystemPrompt(empty, std::nullopt);
    EXPECT_EQ(between(none, ")】：\n", "\n\n【"), "• (" + L10n::tr("ai.shortcut_assistant.no_rules") + ")");
    EXPECT_EQ(between(none, "优质手势笔画】：\n", "\n"), "L, R, U, D, LU, LD, RU, RD, UL, UR, DL, DR");
    EXPECT_NE(none.find("Respond in English."), std::string::npos);
    EXPECT_TRUE(none.ends_with("禁止输出 LaTeX 语法。"));

    AppProfile profile = empty;
    profile.rules = {rule("L", ActionModel::ai(AIActionType::customPrompt, ""), false), rule("l", ActionModel::ai(AIActionType::customPrompt, "")),
                     rule("U", ActionModel::system(SystemActionType::volumeUp)),
                     rule("ULDR", ActionModel::shortcut(ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 40, "k"}))};
    const auto prompt = AIShortcutAssistant::buildSystemPrompt(profile, "HABITS");
    const auto rules = between(prompt, ")】：\n", "\n\n【");
    // The program's own shortcuts as this desktop writes them, which the answer then repeats.
    EXPECT_NE(rules.find(L10n::tr("gestures.cat.shortcut") + ": Ctrl+Shift+K)"), std::string::npos) << rules;
    EXPECT_EQ(prompt.find("\u2318"), std::string::npos);
    EXPECT_EQ(rules.find("[L]"), std::string::npos);
    EXPECT_NE(rules.find("• [l] " + profile.rules[1].localizedName() + " (AI: )"), std::string::npos);
    EXPECT_NE(rules.find("(" + L10n::tr("gestures.cat.system") + ": "), std::string::npos);
    // The disabled L still occupies L; the lower-case l does not.
    EXPECT_EQ(between(prompt, "优质手势笔画】：\n", "\n"), "R, D, LU, LD, RU, RD, UL, UR, DL, DR, LR, RL");
    EXPECT_NE(prompt.find("\n\n\nHABITS\n\n【回答要求"), std::string::npos);

    for (const auto pattern : AIShortcutAssistant::recommendedStrokesPool) profile.rules.push_back(rule(std::string(pattern), ActionModel::none()));
    EXPECT_NE(AIShortcutAssistant::buildSystemPrompt(profile, "").find("优质手势笔画】：\n\n\n【回答要求"), std::string::npos);

}

// The answers come in the language the interface is shown in: the one chosen, or the system's
// language resolved when the setting follows the system.
TEST_F(AIShortcutAssistantTest, AnswersInTheInterfacesResolvedLanguage) {
    const auto stored = platform::UserDefaults::global().stringArrayValue("AppleLanguages");
    const struct {
        AppLanguage setting;
        std::vector<std::string> systemLanguages;
        const char* line;
    } rows[] = {
        {AppLanguage::system, {"en-US"}, "Respond in English."},
        {AppLanguage::system, {"ja-JP"}, "日本語で回答してください。"},
        {AppLanguage::system, {"zh-Hant-TW"}, "請使用繁體中文回答。"},
        {AppLanguage::system, {"zh-Hans-CN"}, "请使用简体中文回答。"},
        {AppLanguage::system, {"de-DE"}, "请使用简体中文回答。"}, // no language of the four: the interface's Simplified Chinese
        {AppLanguage::en, {"ja-JP"}, "Respond in English."},
        {AppLanguage::zhHant, {"en-US"}, "請使用繁體中文回答。"},
        {AppLanguage::zhHans, {"en-US"}, "请使用简体中文回答。"},
        {AppLanguage::ja, {"en-US"}, "日本語で回答してください。"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(platform::UserDefaults::global().setStringArray("AppleLanguages", row.systemLanguages));
        // Round through another language so that the system's language is read again.
        LocalizationManager::shared().setLanguage(row.setting == AppLanguage::en ? AppLanguage::ja : AppLanguage::en);
        LocalizationManager::shared().setLanguage(row.setting);
        const auto prompt = AIShortcutAssistant::buildSystemPrompt(AppProfile{}, std::nullopt);
        EXPECT_NE(prompt.find(row.line), std::string::npos)
            << app_language::toString(row.setting) << " over " << row.systemLanguages.front() << ": " << LocalizationManager::shared().activeLprojName();
    }
    if (stored) ASSERT_TRUE(platform::UserDefaults::global().setStringArray("AppleLanguages", *stored));
    else (void)platform::UserDefaults::global().remove("AppleLanguages");
}

TEST_F(AIShortcutAssistantTest, UserQueryCarriesTheActiveContext) {
    EXPECT_EQ(AIShortcutAssistant::buildUserQuery("\n how? \n", std::nullopt), "how?");
    EXPECT_EQ(AIShortcutAssistant::buildUserQuery("how?", ActiveContext{}), "how?");
    EXPECT_EQ(AIShortcutAssistant::buildUserQuery("\nhow?\n", ActiveContext{"Mail", "", "  ", std::string("sel")}),
              "how?\n\n【" + L10n::tr("ai.context.attached_header") + "】：\n" + L10n::tr("ai.context.frontmost_app") + ": Mail\n" +
                  L10n::tr("ai.context.window_title") + ":   \n" + L10n::tr("ai.context.selected_text") + ": sel");
}

} // namespace
} // namespace morvane
