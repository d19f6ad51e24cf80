/*
 * Builds the engine's failure texts from shared fragments and takes them apart again to show them
 * in the interface language. A finished message carries no key or arguments, so the presenting
 * side recognizes it by its wording and recovers the values from between the fragments. Builders
 * and recognizer must therefore use the same constants. Text that fits no pattern passes through
 * untouched.
 */
#include "MorvaneCore/Actions/EngineFailureTexts.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <vector>
#include <optional>

namespace morvane::EngineFailureTexts {
namespace {

// Spaces and full-width punctuation in these fragments are part of the match. Changing one changes
// both new messages and what is recognized, so messages stored with the old wording would no
// longer be translated.
constexpr std::string_view appNotFoundPrefix = "找不到应用 ";
constexpr std::string_view openParenthesis = "（";
constexpr std::string_view closeParenthesis = "）";
constexpr std::string_view launchPrefix = "启动 ";
constexpr std::string_view launchFailedInfix = " 失败：";
constexpr std::string_view scriptNotStartedPrefix = "脚本无法启动：";
constexpr std::string_view timeoutPrefix = "脚本执行超时（超过 ";
constexpr std::string_view timeoutSuffix = "），已自动终止";
constexpr std::string_view secondsSuffix = " 秒";
constexpr std::string_view exitStatusPrefix = "脚本退出码 ";
constexpr std::string_view scriptFailedPrefix = "脚本失败(";
constexpr std::string_view scriptFailedInfix = "): ";
constexpr std::string_view schemePrefix = "出于安全限制，仅允许打开 http 或 https 网页链接（已拦截 ";
constexpr std::string_view schemeSuffix = "://）";
constexpr std::string_view typedPrefix = "已输入 ";
constexpr std::string_view typedOf = "/";
constexpr std::string_view partlyTypedSuffix = " 个字符，键盘无法输入其余字符";
constexpr std::string_view stoppedSuffix = " 个字符，其余未输入：原窗口已不在前台";
constexpr std::string_view focusLeftSuffix = " 个字符";

// The text between `prefix` and `suffix`, when `message` is made of them.
std::optional<std::string_view> between(std::string_view message, std::string_view prefix, std::string_view suffix) {
    // The length test comes first because prefix and suffix could overlap in a short message; the
    // subtraction below would then wrap around, being unsigned. An empty suffix matches any
    // ending, which returns everything after the prefix.
    if (message.size() < prefix.size() + suffix.size() || !message.starts_with(prefix) || !message.ends_with(suffix)) return std::nullopt;
    return message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
}

// "N 秒" (whole seconds) or "0.50 秒": the number.
std::string secondsNumber(std::string_view text) {
    // Only the number is handed on, so that the translated sentence can supply its own unit: \"30
    // 秒\" becomes 30. Text without the unit goes through whole.
    if (auto number = between(text, "", secondsSuffix)) return std::string(*number);
    return std::string(text);
}

} // namespace

std::string appNotFound(std::string_view appName, std::string_view bundleIdentifier) {
    return fmt::format("{}{}{}{}{}", appNotFoundPrefix, appName, openParenthesis, bundleIdentifier, closeParenthesis);
}

std::string launchFailed(std::string_view appName, std::string_view why) {
    return fmt::format("{}{}{}{}", launchPrefix, appName, launchFailedInfix, why);
}

std::string scriptNotStarted(std::string_view why) { return fmt::format("{}{}", scriptNotStartedPrefix, why); }

std::string scriptTimedOut(std::string_view seconds) { return fmt::format("{}{}{}", timeoutPrefix, seconds, timeoutSuffix); }

std::string seconds(double value) {
    // Halves round away from zero, so 1.5 gives \"2 秒\". The choice is made before rounding: 0.999
    // stays in the branch below and reads \"1.00 秒\".
    if (value >= 1) return fmt::format("{}{}", static_cast<long long>(std::round(value)), secondsSuffix);
    return fmt::format("{:.2f}{}", value, secondsSuffix);
}

std::string scriptExitStatus(int status) { return fmt::format("{}{}", exitStatusPrefix, status); }

std::string scriptFailed(int status, std::string_view output) {
    return fmt::format("{}{}{}{}", scriptFailedPrefix, status, scriptFailedInfix, output);
}

// Takes the scheme without its separator, as the closing fragment already begins with \"://\".
std::string schemeBlocked(std::string_view scheme) { return fmt::format("{}{}{}", schemePrefix, scheme, schemeSuffix); }

std::string textPartlyTyped(std::size_t typed, std::size_t total) {
    return fmt::format("{}{}{}{}{}", typedPrefix, typed, typedOf, total, partlyTypedSuffix);
}

std::string textStoppedAtWindowChange(std::size_t typed, std::size_t total) {
    return fmt::format("{}{}{}{}{}", typedPrefix, typed, typedOf, total, stoppedSuffix);
}

std::string textStoppedAtFocusChange(std::size_t typed, std::size_t total) {
    return fmt::format("{}{}{}{}{}", typedPrefix, typed, typedOf, total, focusLeftSuffix);
}

namespace {

using Text = std::function<std::string(std::string_view key, const std::vector<LocalizedArgument>& arguments)>;

std::string presentedWith(std::string_view message, const Text& text) {
    // Fixed texts must match in full, and are tried before the patterns.
    for (const auto& [fixedText, key] : fixed)
        if (message == fixedText) return text(key, {});
    if (auto rest = between(message, appNotFoundPrefix, closeParenthesis)) {
        // The last parenthesis is the one that opens the identifier, as a name may hold its own:
        // from \"A（B）（x.y）\" come the name \"A（B）\" and the identifier \"x.y\".
        const auto open = rest->rfind(openParenthesis);
        if (open != std::string_view::npos)
            return text("action.result.app_not_found", {std::string(rest->substr(0, open)), std::string(rest->substr(open + openParenthesis.size()))});
    }
    if (auto rest = between(message, launchPrefix, "")) {
        // The first occurrence splits name from reason, so a reason that repeats the fragment
        // stays whole. Without the fragment the message is not taken for a launch failure and goes
        // on to the later patterns.
        const auto failed = rest->find(launchFailedInfix);
        if (failed != std::string_view::npos)
            return text("action.result.launch_failed",
                        {std::string(rest->substr(0, failed)), std::string(rest->substr(failed + launchFailedInfix.size()))});
    }
    // The reason may itself be an engine text, so it is presented too before being inserted. The
    // recursion ends because each pass removes a non-empty prefix; a reason in other words comes
    // back as it is.
    if (auto why = between(message, scriptNotStartedPrefix, "")) return text("action.result.script_not_started", {presentedWith(*why, text)});
    if (auto limit = between(message, timeoutPrefix, timeoutSuffix)) return text("action.result.script_timeout", {secondsNumber(*limit)});
    if (auto status = between(message, exitStatusPrefix, "")) return text("action.result.script_exit_status", {std::string(*status)});
    if (auto rest = between(message, scriptFailedPrefix, "")) {
        // The status is a number and cannot contain the fragment, so the first occurrence ends it
        // even when the script's output contains \"): \" again.
        const auto close = rest->find(scriptFailedInfix);
        if (close != std::string_view::npos)
            return text("action.result.script_failed",
                        {std::string(rest->substr(0, close)), std::string(rest->substr(close + scriptFailedInfix.size()))});
    }
    if (auto scheme = between(message, schemePrefix, schemeSuffix)) return text("action.result.url_scheme_blocked", {std::string(*scheme)});
    // The plain count last: the others end with its suffix too.
    for (const auto& [suffix, key] : {std::pair{partlyTypedSuffix, "action.result.text_partly_typed"}, std::pair{stoppedSuffix, "action.result.text_stopped"},
                                      std::pair{focusLeftSuffix, "action.result.text_focus_left"}}) {
        if (auto counts = between(message, typedPrefix, suffix)) {
            // For \"已输入 3/10 个字符\" the text between is \"3/10\", giving the arguments 3 and 10.
            const auto of = counts->find(typedOf);
            // Two counts and nothing else between them.
            if (of != std::string_view::npos && counts->find_first_not_of("0123456789/") == std::string_view::npos)
                return text(key, {std::string(counts->substr(0, of)), std::string(counts->substr(of + typedOf.size()))});
        }
    }
    // Nothing matched, so the message is returned as it came; this also leaves already translated
    // text alone.
    return std::string(message);
}

} // namespace

std::string presented(std::string_view message) {
    // The lookup is passed in as a function, which keeps the pattern matching apart from the
    // localization call.
    return presentedWith(message, [](std::string_view key, const std::vector<LocalizedArgument>& arguments) { return L10n::tr(key, arguments); });
}

} // namespace morvane::EngineFailureTexts
