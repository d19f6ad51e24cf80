#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The engine's fixed failure texts, in one place. They stay as they are wherever a result is
// compared (callers, stored diagnostics, tests); what a person reads for them, in the interface
// language, is `presented`. A fixed failure text written anywhere else in the engine fails the
// engine-texts test, so none can reach a toast unpresented.
namespace EngineFailureTexts {

// ---- fixed texts
inline constexpr std::string_view noTargetApp = "未找到目标应用";
inline constexpr std::string_view semanticUnresolved = "无法解析语义动作";
inline constexpr std::string_view aiNotReady = "AI 动作处理器尚未就绪";
inline constexpr std::string_view openURLRefused = "系统未接受打开链接的请求";
inline constexpr std::string_view noAction = "未配置动作";
inline constexpr std::string_view keyNotPosted = "无法投递按键，键盘可能忙碌或缺少辅助功能权限";
inline constexpr std::string_view hotKeyDisabled = "系统快捷键已停用";
inline constexpr std::string_view noQuitTarget = "未找到可退出的前台应用";
inline constexpr std::string_view quitRefused = "目标应用拒绝退出请求";
inline constexpr std::string_view invalidLink = "无效的链接地址";
inline constexpr std::string_view invalidWebLink = "无效的网页链接地址";
inline constexpr std::string_view frameNotAccepted = "窗口未接受目标尺寸";
inline constexpr std::string_view testProcessRefusal = "测试宿主禁止系统操作";
inline constexpr std::string_view testProcessWindowRefusal = "测试宿主禁止修改外部窗口";
inline constexpr std::string_view noFrontWindow = "没有打开或活动的应用窗口可供此动作操作。请先打开或点选一个窗口，再画一次";

struct Fixed {
    std::string_view text;
    // The localization key of what a person reads for it.
    std::string_view key;
};

inline constexpr std::array<Fixed, 15> fixed{{
    {noTargetApp, "action.result.no_target_app"},
    {semanticUnresolved, "action.result.semantic_unresolved"},
    {aiNotReady, "action.result.ai_not_ready"},
    {openURLRefused, "action.result.open_url_refused"},
    {noAction, "action.result.no_action"},
    {keyNotPosted, "action.result.key_not_posted"},
    {hotKeyDisabled, "action.result.hotkey_disabled"},
    {noQuitTarget, "action.result.no_quit_target"},
    {quitRefused, "action.result.quit_refused"},
    {invalidLink, "action.result.invalid_link"},
    {invalidWebLink, "action.result.invalid_web_link"},
    {frameNotAccepted, "action.result.frame_not_accepted"},
    {testProcessRefusal, "action.result.test_host_refused"},
    {testProcessWindowRefusal, "action.result.test_host_window_refused"},
    {noFrontWindow, "action.result.no_front_window"},
}};

// ---- texts with values in them
// "找不到应用 <name>（<id>）"
std::string appNotFound(std::string_view appName, std::string_view bundleIdentifier);
// "启动 <name> 失败：<why>"
std::string launchFailed(std::string_view appName, std::string_view why);
// "脚本无法启动：<why>" (why: another engine text, or the system's own words)
std::string scriptNotStarted(std::string_view why);
// "脚本执行超时（超过 <seconds>），已自动终止"; seconds as `seconds` writes them.
std::string scriptTimedOut(std::string_view seconds);
// "1 秒" for a second or more (whole seconds), "0.50 秒" below.
std::string seconds(double value);
// "脚本退出码 <status>"
std::string scriptExitStatus(int status);
// "脚本失败(<status>): <output>"
std::string scriptFailed(int status, std::string_view output);
// "出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 <scheme>://）"
std::string schemeBlocked(std::string_view scheme);

// "已输入 <typed>/<total> 个字符，键盘无法输入其余字符": some characters of a text have no key.
std::string textPartlyTyped(std::size_t typed, std::size_t total);
// "已输入 <typed>/<total> 个字符，其余未输入：原窗口已不在前台": given up at a continue after a stop.
std::string textStoppedAtWindowChange(std::size_t typed, std::size_t total);
// "已输入 <typed>/<total> 个字符": stopped as the focus left the text's window while it typed.
std::string textStoppedAtFocusChange(std::size_t typed, std::size_t total);

// The engine's result as the person reads it: the fixed texts and the texts with values in the
// interface language (the values as they came); any other text (an application's or the
// system's own words, or a text already localized) as it came.
std::string presented(std::string_view message);

} // namespace EngineFailureTexts
} // namespace morvane
