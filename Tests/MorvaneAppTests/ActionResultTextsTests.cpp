/*
 * Feeds result messages as the engine words them, mostly in Chinese, to the interface set to
 * English and checks the sentence the user sees. Each message goes through the translating
 * function directly and then through the failure notification, whose toast puts the action's name
 * in front. A failed voice command takes a third path, through the observer the application state
 * registers. The fixture makes the state after switching the language and gives the earlier
 * language back at the end.
 */
#include "AppStateFixture.hpp"

#include "MorvaneApp/AppState/ActionResultTexts.hpp"
#include "MorvaneCore/Actions/ActionDispatcher.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

// Looks for the lead byte of a three-byte character. "未" is E6 9C AA and is found by its E6. Kana
// begin with E3 81 to E3 83, below the limit of 0x90, and the full-width colon begins with EF, so
// neither counts. Continuation bytes lie between 80 and BF and cannot pass for a lead byte.
bool hasHanCharacter(std::string_view text) {
    // U+3400..U+9FFF in UTF-8: a lead byte E3 (from 0x90), E4..E9.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        // A plain char may be signed, and then bytes from 0x80 up would be negative and fail the
        // comparisons.
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((c >= 0xE4 && c <= 0xE9) || (c == 0xE3 && next >= 0x90)) return true;
    }
    return false;
}

class ActionResultTextsTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        makeState(stateOptions());
    }
    void TearDown() override {
        LocalizationManager::shared().setLanguage(previous_);
        AppStateTest::TearDown();
    }
    AppLanguage previous_ = AppLanguage::system;
};

// The failure toast of an English interface says what went wrong in English, whatever result the
// engine reported; the values it carries (names, a script's output) stay as they were.
TEST_F(ActionResultTextsTest, AnEnglishInterfaceShowsTheEnginesResultsInEnglish) {
    // Names, numbers and error output are carried over as they are: "5" and "0.50" keep their
    // digits. A message inside another is translated too, as in the rows about a script that ran
    // too long. The last row is English already and comes back unchanged.
    const struct {
        std::string result;
        const char* shown;
    } cases[] = {
        {"未找到目标应用", "No target application was found"},
        {"无法解析语义动作", "This action could not be worked out for the application"},
        {"AI 动作处理器尚未就绪", "The AI action is not ready yet"},
        {"系统未接受打开链接的请求", "The desktop did not accept the request to open the link"},
        {"未配置动作", "No action is set"},
        {std::string(SystemCommands::keyNotPosted), "The keys could not be sent: the keyboard may be busy, or sending input is not allowed"},
        {std::string(SystemCommands::hotKeyDisabled), "That desktop shortcut is turned off"},
        {"未找到可退出的前台应用", "No application in front to quit"},
        {"目标应用拒绝退出请求", "The application refused to quit"},
        {"找不到应用 Gedit（org.gnome.gedit）", "Application Gedit (org.gnome.gedit) was not found"},
        {"启动 Gedit 失败：No such file", "Could not start Gedit: No such file"},
        {"脚本无法启动：脚本执行超时（超过 5 秒），已自动终止", "The script could not start: The script ran longer than 5 s and was stopped"},
        {"脚本无法启动：脚本执行超时（超过 0.50 秒），已自动终止", "The script could not start: The script ran longer than 0.50 s and was stopped"},
        {"脚本退出码 3", "The script exited with status 3"},
        {"脚本失败(2): ls: cannot access", "The script failed (2): ls: cannot access"},
        {"出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 file://）", "For safety only http and https web links are opened (file:// was blocked)"},
        {"无效的网页链接地址", "The web address is not valid"},
        {"The window did not move", "The window did not move"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(presentedActionError(c.result), c.shown);
        // Cleared for each case, so that the single toast expected below belongs to this result.
        windows.log->clear();
        platform::NotificationCenter::defaultCenter().post(std::string(ActionDispatcher::failureNotification), {},
                                                           {{"action", std::string("Open")}, {"error", c.result}, {"indeterminate", false}});
        // The toast is looked for only after the loop has delivered the notification.
        loop().runUntilIdle();
        const auto shown = windows.log->calls("toast", "showError");
        // An assertion that stops the test, because front() on an empty list is undefined.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().detail, std::string("Open failed: ") + c.shown);
        EXPECT_FALSE(hasHanCharacter(shown.front().detail));
    }
}

// A spoken command that ran and failed says so in the same words.
TEST_F(ActionResultTextsTest, AFailedVoiceCommandShowsTheResultInTheInterfaceLanguage) {
    // The state made in SetUp goes first; the voice settings must be in the store before the new
    // one is made.
    state.reset();
    configuration.stored.voice.isEnabled = true;
    configuration.stored.voice.showVoiceHUD = true;
    std::function<void(const VoiceControlState&)> observer;
    auto options = stateOptions();
    // Takes the place of the voice engine: it keeps the function the state registers, and the test
    // calls that to report a failure.
    options.listening->observeVoiceState = [&observer](std::function<void(const VoiceControlState&)> bound) { observer = std::move(bound); };
    makeState(std::move(options));
    ASSERT_TRUE(observer);
    windows.log->clear();
    observer(VoiceControlState::error("未找到可退出的前台应用"));
    const auto shown = windows.log->calls("toast", "showError");
    ASSERT_EQ(shown.size(), 1u);
    // The bare sentence, without the "… failed: " that the notification path puts in front.
    EXPECT_EQ(shown.front().detail, "No application in front to quit");
}

} // namespace
} // namespace morvane::app::testing
