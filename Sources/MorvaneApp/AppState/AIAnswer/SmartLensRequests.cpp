/*
 * Turns a capsule action or a typed question, together with the captured region, into a Request
 * that says where to go and what to send; nothing is sent from here. The recognised text is
 * trimmed first, and whether anything remains largely decides between a text request and an image
 * request. Two helpers fill the common shapes, one for a prompt streamed into the bubble and one
 * for the answer panel. No state is kept, but titles and prompts depend on the localization active
 * at the call.
 */
#include "MorvaneApp/AppState/AIAnswer/SmartLensRequests.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <cmath>

namespace morvane::app::SmartLensRequests {
namespace {

std::string trimmed(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text); }

std::string pick(const char* english, const char* chinese) { return usesChinesePrompts() ? chinese : english; }

Request bubble(const char* titleKey, const char* icon, std::string prompt, std::string_view systemPrompt, const std::string& t) {
    Request r;
    r.target = Target::bubbleStream;
    r.title = L10n::tr(titleKey);
    r.icon = icon;
    r.text = std::move(prompt);
    r.systemPrompt = std::string(systemPrompt);
    r.selectedText = t;
    return r;
}

// The text field repeats the prompt held inside the content, so it has to be read before the
// content is moved away. The icon stays empty.
Request panel(std::string title, AIModelContent content, std::optional<std::string> selected, std::optional<std::string> description) {
    Request r;
    r.target = Target::answerPanel;
    r.title = std::move(title);
    if (const auto* text = std::get_if<AIModelContent::Text>(&content.value)) r.text = text->text;
    if (const auto* vision = std::get_if<AIModelContent::Vision>(&content.value)) r.text = vision->prompt;
    r.content = std::move(content);
    r.systemPrompt = std::string(conversationPrompt);
    r.selectedText = std::move(selected);
    r.contextDescription = std::move(description);
    return r;
}

} // namespace

// Only a match at position 0 counts: "zh-Hans" gives 0 and is Chinese, "en" gives npos and is not.
bool usesChinesePrompts() { return LocalizationManager::shared().activeLprojName().rfind("zh", 0) == 0; }

std::string codeDiagnosePrompt(std::string_view text) {
    const auto t = trimmed(text);
    // Blank text means the code can only be in the picture, so the prompt speaks of the screenshot
    // and no empty code fence is added.
    if (t.empty()) {
        return pick("Diagnose the code or error shown in the screenshot and give precise fix suggestions and commands:",
                    "请诊断截图中展示的代码或错误，并给出精准修复建议及命令：");
    }
    return pick("Diagnose the following code/error, identify the root cause and give a directly usable fix:",
                "请诊断以下代码/报错信息，指出根本原因并给出直接可用的修复方案：") +
           "\n\n```\n" + t + "\n```";
}

std::string latexPrompt(std::string_view text) {
    return pick("Recognize the following math formula or diagram and convert it into standard LaTeX code, without any extra commentary:",
                "请识别以下数学公式或图表内容，并将其转换为标准的 LaTeX 公式表达代码，无需任何废话：") +
           "\n\n" + trimmed(text);
}

std::string tablePrompt(std::string_view text) {
    return pick("Convert the following text or formatted table into a standard, well-aligned Markdown table, without extra explanation:",
                "请将以下文本或排版表格整理为标准的 Markdown 表格格式，保持对齐，无需多余解释：") +
           "\n\n" + trimmed(text);
}

std::string selectedRegionSuffix(std::string_view text) {
    const auto t = trimmed(text);
    // Nothing at all for blank text, so the label never stands without content and a question
    // stays as typed.
    if (t.empty()) return {};
    return "\n\n" + pick("[Selected region text]:", "【选区文字内容】：") + "\n" + t;
}

// Truncated, not rounded: 640.9 by 360.2 gives "640×360".
std::string contextDescription(const platform::Rect& anchor) {
    const auto w = static_cast<long long>(std::trunc(anchor.size.width));
    const auto h = static_cast<long long>(std::trunc(anchor.size.height));
    return std::to_string(w) + "×" + std::to_string(h);
}

Request forAction(std::string_view identifier, const Context& context) {
    const auto t = trimmed(context.recognizedText);
    const auto& j = context.jpegBase64;
    // The image is sent only if there is one and no text was recognised. A JPEG together with the
    // text "x = 1" goes to the bubble as text.
    const bool imageRequest = !j.empty() && t.empty();
    if (identifier == "ocr") {
        Request r;
        r.target = Target::bubbleText;
        r.title = L10n::tr("ai.lens.pill.ocr");
        r.icon = "doc.text.viewfinder";
        // The failure message is only shown; selectedText is set but empty, so the message does
        // not pass for recognised text.
        r.text = t.empty() ? L10n::tr("ai.hud.circle_search.capture_failed") : t;
        r.selectedText = t;
        return r;
    }
    if (identifier == "translate") {
        // "No text" fills the template alone, and the selection stays empty.
        return bubble("ai.lens.pill.translate", "globe", L10n::tr("ai.prompt.translate_template", t.empty() ? std::string("No text") : t),
                      translatorPrompt, t);
    }
    if (identifier == "code_diagnose" || identifier == "latex") {
        const bool code = identifier == "code_diagnose";
        const auto prompt = code ? codeDiagnosePrompt(t) : latexPrompt(t);
        const char* titleKey = code ? "ai.lens.pill.code_explain" : "ai.lens.pill.latex";
        // There is no recognised text on this path, so no selection is given and the region's size
        // describes the context.
        if (imageRequest) return panel(L10n::tr(titleKey), AIModelContent::vision(prompt, j), std::nullopt, contextDescription(context.anchorRect));
        return bubble(titleKey, code ? "bolt.fill" : "function", prompt, code ? engineerPrompt : latexPromptSystem, t);
    }
    // Unlike the two actions above, this one has no image route, so blank text still goes to the
    // bubble.
    if (identifier == "table") return bubble("ai.lens.pill.table", "tablecells", tablePrompt(t), tableSystemPrompt, t);
    if (identifier == "pin") {
        Request r;
        // Decided by hasImage, not by the JPEG; blank text without an image pins nothing.
        r.target = context.hasImage ? Target::pinImage : (t.empty() ? Target::nothing : Target::pinText);
        r.text = t;
        return r;
    }
    if (identifier == "chat") {
        // Here a JPEG wins even when text was recognised, the reverse of the code and formula
        // actions.
        if (!j.empty()) {
            return panel(L10n::tr("ai.hud.circle_search.title"), AIModelContent::vision(L10n::tr("ai.prompt.circle_search"), j), std::nullopt,
                         contextDescription(context.anchorRect));
        }
        return panel(L10n::tr("ai.capsule.chat_title"), AIModelContent::text(t), t, std::nullopt);
    }
    // An unknown identifier gets a default Request, whose target is nothing.
    return {};
}

std::optional<Request> forQuestion(std::string_view question, const Context& context) {
    const auto q = trimmed(question);
    if (q.empty()) return std::nullopt;
    const auto t = trimmed(context.recognizedText);
    const auto prompt = q + selectedRegionSuffix(t);
    const auto title = L10n::tr("ai.hud.circle_search.title");
    // Text wins over the image, and without a JPEG the question goes out as text even if nothing
    // was recognised. On the image path the suffix is empty, so the prompt is just the question.
    if (context.jpegBase64.empty() || !t.empty()) return panel(title, AIModelContent::text(prompt), t, std::nullopt);
    return panel(title, AIModelContent::vision(prompt, context.jpegBase64), std::nullopt, contextDescription(context.anchorRect));
}

} // namespace morvane::app::SmartLensRequests
