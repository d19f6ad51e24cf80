/*
 * Runs whole utterances through the parser and checks which become an action, which are refused
 * with a reason and which are handed back as unrecognized. Text is cut down to its last clause,
 * compared with the fixed phrase table, and then, if no phrase fits, read as a launch request
 * whose target a catalog resolves. The fixture supplies that catalog through a factory that counts
 * its calls, so a test can see when the parser gets that far. It also pins the interface language
 * to English, since expected names and descriptions are localized.
 */
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

using R = VoiceCommandRejection;
using W = WindowActionType;
using S = SystemActionType;
using M = SemanticActionType;
using App = VoiceApplicationCatalog::Application;

// SetUp and TearDown bracket each test with a save and restore of the process-wide language, so
// the tests can run in any order and leave other suites unaffected.
class VoiceCommandParserTests : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }

    // Built-in aliases, the given running applications, and installed applications by name.
    VoiceCommandParser parser(std::vector<App> running = {}, std::map<std::string, App> installed = {}) {
        // The lambda holds the running and installed applications by value but refers to the
        // fixture for its counter, so the parser must not outlive the test. The factory receives
        // the custom aliases of the call being evaluated.
        return VoiceCommandParser([this, running, installed](const std::map<std::string, std::string>& custom) {
            ++catalogsBuilt_;
            return VoiceApplicationCatalog(running, VoiceCommandParser::defaultAppAliases(), custom,
                                           [installed](const std::string& name) -> std::optional<App> {
                                               // Exact match, case included: installed programs are
                                               // found under the name as the catalog passes it on.
                                               const auto found = installed.find(name);
                                               if (found == installed.end()) return std::nullopt;
                                               return found->second;
                                           });
        });
    }

    // Goes up once for each catalog the parser asks for; it stays at zero while utterances are
    // settled by the phrase table.
    int catalogsBuilt_ = 0;

private:
    AppLanguage previous_ = AppLanguage::en;
};

ActionModel launch(const char* id, const char* name) { return ActionModel::launchApp(id, name); }

TEST_F(VoiceCommandParserTests, TheCommandTableHasItsRowsAndNoPhraseTwice) {
    const auto& table = VoiceCommandParser::commandTable();
    ASSERT_EQ(table.size(), 27u);
    // Shared across all rows, not reset per row: a phrase in two rows would stand for two actions.
    std::set<std::string> seen;
    std::size_t count = 0;
    for (const auto& row : table) {
        for (const auto& phrase : row.phrases) {
            ++count;
            // insert().second is false when the phrase was already there, and the message then
            // names the duplicate.
            EXPECT_TRUE(seen.insert(phrase).second) << phrase;
        }
    }
    // Counts each phrase as it is listed. Adding or removing phrases, rows or aliases means
    // updating the totals in this test.
    EXPECT_EQ(count, 215u);
    EXPECT_EQ(VoiceCommandParser::defaultAppAliases().size(), 62u);
}

TEST_F(VoiceCommandParserTests, PhrasesAndLaunchRequestsBecomeTheirActions) {
    // Phrases match as a whole: 全屏 enters full screen while 全屏窗口 maximizes. Of several clauses the
    // last one runs, so "close window, then minimize" just minimizes, and a greeting before it
    // does no harm. A launch target survives filler words, quotes and a stuttered character
    // (打开微微信), and of two launch requests run together the later one wins.
    const std::vector<std::pair<const char*, ActionModel>> cases{
        {"minimize", ActionModel::window(W::minimize)},
        {"最小化", ActionModel::window(W::minimize)},
        {"ウィンドウを最小化", ActionModel::window(W::minimize)},
        {"Minimize window.", ActionModel::window(W::minimize)},
        {"close window", ActionModel::window(W::closeWindow)},
        {"关闭窗口", ActionModel::window(W::closeWindow)},
        {"全屏", ActionModel::window(W::enterFullScreen)},
        {"全屏窗口", ActionModel::window(W::maximize)},
        {"mute", ActionModel::system(S::volumeMuteOn)},
        {"toggle mute", ActionModel::system(S::volumeMute)},
        {"unmute", ActionModel::system(S::volumeMuteOff)},
        {"Volume up", ActionModel::system(S::volumeUp)},
        {"go back", ActionModel::semantic(M::navigateBack)},
        {"refresh", ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, 15, "r"})},
        {"new tab", ActionModel::shortcut(ShortcutAction{{KeyModifier::command}, 17, "t"})},
        {"你好，最小化", ActionModel::window(W::minimize)},
        {"Hello. Minimize.", ActionModel::window(W::minimize)},
        {"close window, then minimize", ActionModel::window(W::minimize)},
        {"微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"打开微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"请打开微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"打开一下微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"切换到到微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"打开这个微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"微信を開いて", launch("com.tencent.xinWeChat", "WeChat")},
        {"open wechat please", launch("com.tencent.xinWeChat", "WeChat")},
        {"switch to WeChat", launch("com.tencent.xinWeChat", "WeChat")},
        {"打开微微信", launch("com.tencent.xinWeChat", "WeChat")},
        {"打开“微信”", launch("com.tencent.xinWeChat", "WeChat")},
        {"launch app mail", launch("com.apple.mail", "Mail")},
        {"打开这个vs code", launch("com.microsoft.VSCode", "Visual Studio Code")},
        {"打开微信打开飞书", launch("com.electron.lark", "Lark")},
        {"浏览器", launch("com.google.Chrome", "Google Chrome")},
        {"设置", launch("com.apple.systempreferences", "Settings")},
        // A linking character that begins the name itself is kept.
        {"打开开心消消乐", launch("king.candy", "开心消消乐")},
        {"open firefox", launch("firefox", "firefox")},
    };
    // Neither name is a built-in alias, so these two cases can succeed through the installed
    // applications alone. 开心消消乐 begins with 开, which also ends the verb 打开, so stripping too much
    // would spoil the lookup.
    const auto p = parser({}, {{"开心消消乐", App{"king.candy", "开心消消乐"}}, {"firefox", App{"firefox", "firefox"}}});
    for (const auto& [text, action] : cases) {
        SCOPED_TRACE(text);
        const auto result = p.evaluate(text, std::nullopt, {});
        // as gives null when the evaluation is a refusal or unrecognized; the ASSERT stops the
        // test before the pointer is used.
        const auto* command = result.as<VoiceCommandEvaluation::Command>();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->command.action, action);
        // The raw text keeps the utterance as spoken, with punctuation and case, whatever was cut
        // away to find the command.
        EXPECT_EQ(command->command.rawText, text);
        EXPECT_EQ(command->command.description, action.displayName());
    }
    const auto wechat = p.parse("打开微信", std::nullopt, {});
    ASSERT_TRUE(wechat);
    EXPECT_EQ(wechat->description, "Launch App: WeChat");
    // The cleaned text still has its launch verb: the verb is removed for the name lookup, not
    // from the reported text.
    EXPECT_EQ(wechat->cleanedText, "打开微信");
    EXPECT_EQ(p.parse("minimize", std::nullopt, {})->description, ActionModel::window(W::minimize).displayName());
}

TEST_F(VoiceCommandParserTests, UtterancesThatAreNotOneClearCommandAreRefusedOrUnrecognized) {
    // A rejection gives a reason; unrecognized hands the text back. "minimize the window" is
    // unrecognized because no phrase equals it, and 打开微信和飞书 because two names joined are not one
    // target. Closing something named is refused as a specific target instead of being applied to
    // the current window. "mirror the screen" contains "or" inside a word and so is not taken for
    // an alternative.
    const std::vector<std::pair<const char*, VoiceCommandEvaluation>> cases{
        {"", VoiceCommandEvaluation::rejected(R::unclear)},
        {"  ", VoiceCommandEvaluation::rejected(R::unclear)},
        {"minimize the window", VoiceCommandEvaluation::unrecognized("minimize the window")},
        {"打开", VoiceCommandEvaluation::unrecognized("打开")},
        {"打开微信和飞书", VoiceCommandEvaluation::unrecognized("打开微信和飞书")},
        {"微微", VoiceCommandEvaluation::unrecognized("微微")},
        {"关闭微信", VoiceCommandEvaluation::rejected(R::specificTarget)},
        {"关闭", VoiceCommandEvaluation::rejected(R::specificTarget)},
        {"close notes", VoiceCommandEvaluation::rejected(R::specificTarget)},
        {"safari or chrome", VoiceCommandEvaluation::rejected(R::unclear)},
        {"微信还是飞书", VoiceCommandEvaluation::rejected(R::unclear)},
        {"mirror the screen", VoiceCommandEvaluation::unrecognized("mirror the screen")},
        {"don't minimize", VoiceCommandEvaluation::rejected(R::negated)},
        {"stop", VoiceCommandEvaluation::rejected(R::negated)},
        {"minimize?", VoiceCommandEvaluation::rejected(R::unclear)},
        {"blah blah, minimize", VoiceCommandEvaluation::rejected(R::unclear)},
        {"关闭微信，最小化", VoiceCommandEvaluation::rejected(R::unclear)},
        // Filler words are dropped only after a launch verb: without one, nothing is launched.
        {"这个vs code", VoiceCommandEvaluation::unrecognized("这个vs code")},
        {"这个微信", VoiceCommandEvaluation::unrecognized("这个微信")},
        {"一下微信", VoiceCommandEvaluation::unrecognized("一下微信")},
        {"app mail", VoiceCommandEvaluation::unrecognized("app mail")},
        // Only a preceding clause that is a command by itself lets the last one run.
        {"close the window, then minimize", VoiceCommandEvaluation::rejected(R::unclear)},
    };
    const auto p = parser();
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(p.evaluate(text, std::nullopt, {}), expected);
    }
    // parse has no room for the reason: what evaluate reports as unrecognized comes back from it
    // as no value.
    EXPECT_EQ(p.parse("minimize the window", std::nullopt, {}), std::nullopt);
}

TEST_F(VoiceCommandParserTests, TheWakeWordIsCutAndTheCatalogIsAskedOnlyPastThePhrases) {
    const auto p = parser();
    // The wake word and the comma after it are cut before matching, so the rest equals a phrase
    // and the cleaned text is just "minimize".
    const auto woken = p.evaluate("Fenro, minimize", std::string("Fenro"), {});
    ASSERT_NE(woken.as<VoiceCommandEvaluation::Command>(), nullptr);
    EXPECT_EQ(woken.as<VoiceCommandEvaluation::Command>()->command.cleanedText, "minimize");
    // A preceding clause equal to the wake word is skipped too.
    EXPECT_NE(p.evaluate("jarvis, minimize", std::string("Jarvis"), {}).as<VoiceCommandEvaluation::Command>(), nullptr);
    // Two commands have been evaluated by now and both matched phrases, so no catalog was needed.
    EXPECT_EQ(catalogsBuilt_, 0);
    (void)p.evaluate("打开微信", std::nullopt, {});
    // One evaluation builds one catalog, however many forms of the name it may try.
    EXPECT_EQ(catalogsBuilt_, 1);
}

TEST_F(VoiceCommandParserTests, CustomAliasesAndRunningApplicationsShapeTheLaunchTarget) {
    // One parser serves all three calls with different custom aliases: they belong to the call and
    // do not carry over to the next.
    const auto p = parser({App{"org.gnome.Nautilus", "Files"}});
    EXPECT_EQ(p.parse("打开浏览器", std::nullopt, {{"浏览器", "com.apple.Safari"}})->action, launch("com.apple.Safari", "Safari"));
    // The lower-case word finds the running application through its own name, and the result shows
    // that name as the application spells it.
    EXPECT_EQ(p.parse("open files", std::nullopt, {})->action, launch("org.gnome.Nautilus", "Files"));
    EXPECT_EQ(p.parse("open editor", std::nullopt, {{"editor", "org.gnome.TextEditor"}})->action,
              launch("org.gnome.TextEditor", "editor"));
}

} // namespace
} // namespace morvane
