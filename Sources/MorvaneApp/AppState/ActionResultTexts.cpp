#include "MorvaneApp/AppState/ActionResultTexts.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"

#include <array>
#include <optional>
#include <utility>

namespace morvane::app {
namespace {

// The engine's fixed result texts (they stay as they are: callers, stored diagnostics and the
// failure log line compare them) and the keys of what a person reads for them.
const std::array<std::pair<std::string_view, std::string_view>, 11> fixedTexts{{
    {"未找到目标应用", "action.result.no_target_app"},
    {"无法解析语义动作", "action.result.semantic_unresolved"},
    {"AI 动作处理器尚未就绪", "action.result.ai_not_ready"},
    {"系统未接受打开链接的请求", "action.result.open_url_refused"},
    {"未配置动作", "action.result.no_action"},
    {SystemCommands::keyNotPosted, "action.result.key_not_posted"},
    {SystemCommands::hotKeyDisabled, "action.result.hotkey_disabled"},
    {"未找到可退出的前台应用", "action.result.no_quit_target"},
    {"目标应用拒绝退出请求", "action.result.quit_refused"},
    {"无效的链接地址", "action.result.invalid_link"},
    {"无效的网页链接地址", "action.result.invalid_web_link"},
}};

// The text between `prefix` and `suffix`, when `message` is made of them.
std::optional<std::string_view> between(std::string_view message, std::string_view prefix, std::string_view suffix) {
    if (message.size() < prefix.size() + suffix.size() || !message.starts_with(prefix) || !message.ends_with(suffix)) return std::nullopt;
    return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

// "N 秒" (whole seconds) or "0.50 秒": the number.
std::string seconds(std::string_view text) {
    if (auto number = between(text, "", " 秒")) return std::string(*number);
    return std::string(text);
}

} // namespace

std::string presentedActionError(std::string_view message) {
    for (const auto& [text, key] : fixedTexts)
        if (message == text) return L10n::tr(key);
    if (auto rest = between(message, "找不到应用 ", "）")) {
        const auto open = rest->rfind("（");
        if (open != std::string_view::npos)
            return L10n::tr("action.result.app_not_found", std::string(rest->substr(0, open)), std::string(rest->substr(open + std::string_view("（").size())));
    }
    if (auto rest = between(message, "启动 ", "")) {
        const auto failed = rest->find(" 失败：");
        if (failed != std::string_view::npos)
            return L10n::tr("action.result.launch_failed", std::string(rest->substr(0, failed)),
                            std::string(rest->substr(failed + std::string_view(" 失败：").size())));
    }
    if (auto why = between(message, "脚本无法启动：", "")) return L10n::tr("action.result.script_not_started", presentedActionError(*why));
    if (auto limit = between(message, "脚本执行超时（超过 ", "），已自动终止")) return L10n::tr("action.result.script_timeout", seconds(*limit));
    if (auto status = between(message, "脚本退出码 ", "")) return L10n::tr("action.result.script_exit_status", std::string(*status));
    if (auto rest = between(message, "脚本失败(", "")) {
        const auto close = rest->find("): ");
        if (close != std::string_view::npos)
            return L10n::tr("action.result.script_failed", std::string(rest->substr(0, close)), std::string(rest->substr(close + 3)));
    }
    if (auto scheme = between(message, "出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 ", "://）"))
        return L10n::tr("action.result.url_scheme_blocked", std::string(*scheme));
    return std::string(message);
}

} // namespace morvane::app
