/*
 * Turns a preset pill or typed text into a request value for the answer panel, with the active
 * context and the capsule's point folded in. Nothing is sent or shown here: the functions hand the
 * value back to their caller. A pill yields either a plain AI request or a shortcut assistant
 * request, while typed text yields a plain request or none. The pill table carries localization
 * keys, and forPill expects the prompt already translated.
 */
#include "MorvaneApp/AppState/AIAnswer/CursorCapsuleRequests.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

namespace morvane::app::CursorCapsuleRequests {

const std::vector<Pill>& pills() {
    static const std::vector<Pill> table = {
        {"ai.capsule.explain.title", "ai.capsule.explain.prompt", "sparkles"},
        {"ai.capsule.shortcut.title", "ai.capsule.shortcut.prompt", "command"},
        {"ai.capsule.translate.title", "ai.capsule.translate.prompt", "globe"},
        {"ai.capsule.refine.title", "ai.capsule.refine.prompt", "pencil.line"},
        {"ai.capsule.summarize.title", "ai.capsule.summarize.prompt", "bolt.fill"},
    };
    return table;
}

std::string contextText(const std::optional<ActiveContext>& context) {
    if (!context) return {};
    // An empty selection is returned as it is, so in forPill it leads to the default shortcut
    // query and not to the window title.
    return context->selectedText ? *context->selectedText : context->windowTitle;
}

platform::Rect anchorAt(platform::Point point) { return {point, {40, 40}}; }

Request forPill(const std::string& prompt, const std::string& pillTitle, const std::optional<ActiveContext>& context, platform::Point anchor,
                const AIConfig& config, const AppConfig& appConfig) {
    const auto selected = context ? context->selectedText : std::nullopt;
    // The shortcut pill is told apart by its translated prompt: a prompt translated before a
    // change of language no longer matches and becomes a plain request.
    if (prompt == L10n::tr("ai.capsule.shortcut.prompt")) {
        const AppProfile* chosen = nullptr;
        for (const auto& profile : appConfig.profiles) {
            if (profile.bundleIdentifier == "*") {
                chosen = &profile;
                break;
            }
        }
        // Without a "*" profile the first one stands in; with no profiles at all, a fresh enabled
        // "*" profile is made below, which is not stored in appConfig.
        if (!chosen && !appConfig.profiles.empty()) chosen = &appConfig.profiles.front();
        AppProfile profile;
        if (chosen) {
            profile = *chosen;
        } else {
            profile.id = UUID::random();
            profile.appName = L10n::tr("profile.default_global");
            profile.bundleIdentifier = "*";
            profile.isEnabled = true;
        }
        const auto text = contextText(context);
        return AIShortcutAssistantRequest{.config = config,
                                          .profile = profile,
                                          .initialQuery = text.empty() ? L10n::tr("ai.capsule.default_shortcut_query") : text,
                                          .selectedText = selected,
                                          .nearRect = anchorAt(anchor)};
    }
    // Without a context the prompt still ends in two line breaks, as contextText then gives an
    // empty string.
    return AIRequestPresentation{.title = PatternText::trimmingSpacesAndTabs(pillTitle),
                                 .content = AIModelContent::text(prompt + "\n\n" + contextText(context)),
                                 .selectedText = selected,
                                 .nearRect = anchorAt(anchor),
                                 .config = config,
                                 .purpose = AIRequestPurpose::assistant};
}

std::optional<AIRequestPresentation> forInput(std::string_view text, const std::optional<ActiveContext>& context, platform::Point anchor,
                                              const AIConfig& config) {
    auto message = PatternText::trimmingWhitespaceAndNewlines(text);
    if (message.empty()) return std::nullopt;
    const auto selected = context ? context->selectedText : std::nullopt;
    // Unlike the pills, typed text does not take up the window title; an empty selection adds
    // nothing here but still travels in selectedText.
    if (selected && !selected->empty()) message += "\n\n" + L10n::tr("ai.capsule.selected_prefix") + "\n" + *selected;
    return AIRequestPresentation{.title = L10n::tr("ai.capsule.chat_title"),
                                 .content = AIModelContent::text(message),
                                 .selectedText = selected,
                                 .nearRect = anchorAt(anchor),
                                 .config = config,
                                 .purpose = AIRequestPurpose::assistant};
}

} // namespace morvane::app::CursorCapsuleRequests
