/*
 * Composes the two texts of a shortcut-helper request by plain concatenation. The system prompt is
 * put together from the profile's rules, a short list of strokes that no rule uses, an optional
 * behaviour block and fixed instructions, while the user message adds labelled lines of context to
 * the question. Labels and the answer language follow the interface language at the time of the
 * call, though the fixed instructions stay in Chinese.
 */
#include "MorvaneCore/AI/AIShortcutAssistant.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <algorithm>
#include <set>
#include <vector>

namespace morvane {
namespace {

// The kinds are tried in turn and the first match wins; an action of any other kind falls back to
// its own display name.
std::string actionDescription(const ActionModel& action) {
    // As the answer should write it back: Ctrl+Shift+K, not the other system's glyphs.
    if (const auto* shortcut = action.as<ActionModel::Shortcut>()) return L10n::tr("gestures.cat.shortcut") + ": " + shortcut->shortcut.desktopText();
    if (const auto* system = action.as<ActionModel::System>()) return L10n::tr("gestures.cat.system") + ": " + displayName(system->type);
    if (const auto* window = action.as<ActionModel::Window>()) return L10n::tr("gestures.cat.window") + ": " + displayName(window->type);
    if (const auto* ai = action.as<ActionModel::AI>()) return "AI: " + (ai->customPrompt ? *ai->customPrompt : displayName(ai->kind));
    return action.displayName();
}

// The language the interface is shown in, a followed system language resolved: an English
// desktop gets English answers.
std::string answerLanguageLine() {
    const std::string lproj = LocalizationManager::shared().activeLprojName();
    if (lproj == "zh-Hant") return "請使用繁體中文回答。";
    if (lproj == "en") return "Respond in English.";
    if (lproj == "ja") return "日本語で回答してください。";
    // Also the answer for every interface language not named above.
    return "请使用简体中文回答。";
}

} // namespace

std::string AIShortcutAssistant::buildSystemPrompt(const AppProfile& profile, const std::optional<std::string>& behaviorPromptBlock) {
    std::string rules;
    for (const auto& rule : profile.rules) {
        // Disabled rules are left out of the list the model sees as active.
        if (!rule.isEnabled) continue;
        rules += "• [" + rule.pattern + "] " + rule.localizedName() + " (" + actionDescription(rule.action) + ")\n";
    }
    if (rules.empty()) rules = "• (" + L10n::tr("ai.shortcut_assistant.no_rules") + ")";

    // The transparent comparator lets contains() take the pool's string_view directly, without
    // building a std::string for each lookup.
    std::set<std::string, std::less<>> occupied;
    // Disabled rules count here, unlike in the list above: a stroke that belongs to a switched-off
    // rule is not offered as free, so switching the rule on again causes no clash with a
    // suggestion.
    for (const auto& rule : profile.rules) occupied.insert(rule.pattern);
    std::string free;
    int offered = 0;
    for (const auto pattern : recommendedStrokesPool) {
        // At most 12 strokes are offered, in pool order. With "L" and "U" taken the list starts
        // "R, D, LU, LD". If every stroke in the pool is taken, it stays empty.
        if (offered == 12) break;
        if (occupied.contains(pattern)) continue;
        // The old value of the counter is tested, so the first stroke gets no comma before it.
        if (offered++) free += ", ";
        free += pattern;
    }
    const std::string behavior = behaviorPromptBlock && !behaviorPromptBlock->empty() ? "\n\n" + *behaviorPromptBlock + "\n" : "";

    std::string prompt =
        "你是一个专业的 Linux 桌面效率专家与 Fenro (Morvane) 鼠标与触控手势配置顾问。\n你的任务是帮助用户查询 Linux 桌面及主流应用（如 Firefox, Chrome, "
        "文件管理器, VS Code, Slack, LibreOffice 等）的原生快捷键，并结合用户当前的 Fenro 手势配置给出清晰解答。\n";
    prompt += answerLanguageLine();
    prompt += "\n\n【当前用户的 Fenro 生效手势列表 (Profile: ";
    prompt += profile.displayName();
    prompt += ")】：\n";
    prompt += rules;
    prompt += "\n\n【当前空闲可推荐的优质手势笔画】：\n";
    prompt += free;
    prompt += "\n";
    prompt += behavior;
    prompt += "\n【回答要求与格式规范】：\n1. 明确给出目标操作在 Linux 上的原生快捷键，按键名之间用 + 连接：Ctrl, Alt, Shift, Super, Esc, "
              "Backspace, Enter（如 Ctrl+Shift+T）。\n2. 告知用户当前 Fenro 中是否已经为该操作配置了手势；若未配置，推荐 1~2 "
              "个最简短好画的手势笔画。\n3. 保持回答清晰、精炼、排版优美，突出关键键位与笔画。禁止输出 LaTeX 语法。";
    return prompt;
}

std::string AIShortcutAssistant::buildUserQuery(std::string_view query, const std::optional<ActiveContext>& context) {
    const auto question = PatternText::trimmingWhitespaceAndNewlines(query);
    if (!context) return question;
    std::vector<std::string> lines;
    auto add = [&](std::string_view key, const std::string& value) { lines.push_back(L10n::tr(key) + ": " + value); };
    if (!context->appName.empty()) add("ai.context.frontmost_app", context->appName);
    if (!context->bundleIdentifier.empty()) add("ai.context.frontmost_bundle", context->bundleIdentifier);
    if (!context->windowTitle.empty()) add("ai.context.window_title", context->windowTitle);
    if (context->selectedText && !context->selectedText->empty()) add("ai.context.selected_text", *context->selectedText);
    // A context whose fields are all empty is treated like no context: the question goes out
    // without a header that introduces nothing.
    if (lines.empty()) return question;
    std::string message = question + "\n\n【" + L10n::tr("ai.context.attached_header") + "】：\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) message += "\n";
        message += lines[i];
    }
    return message;
}

} // namespace morvane
