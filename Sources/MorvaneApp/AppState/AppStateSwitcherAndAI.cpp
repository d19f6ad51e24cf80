/*
 * Passes the engine's window switcher events to the panel's controller and opens the AI panel for
 * shortcut help and custom prompts. Switcher events come with or without a session identifier:
 * those without one act on the controller's current session, the others carry theirs along.
 * Keyboard triggers are checked against the settings first, and a refusal ends the engine's
 * session instead of showing the panel. AI actions pass availability, permission and privacy
 * checks in that order before the selected text is read and a request is presented.
 */
#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneApp/AppState/AIAnswer/AIAnswerConversation.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

namespace morvane::app {

// ---- Window switcher: the engine's reports go to the panel's controller ------------------------

void AppState::deactivateSwitcherSession(std::optional<UUID> sessionID) {
    // The engine's callback may be unset; the call then does nothing.
    if (engine_.deactivateSwitcherSession) engine_.deactivateSwitcherSession(sessionID);
}

void AppState::windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier modifier) {
    // The engine has already triggered when the settings refuse it, so its session has to be ended
    // here. No identifier came with this trigger, hence nullopt.
    if (!isEnabled || !config.windowSwitcher.enabled) return deactivateSwitcherSession(std::nullopt);
    windows_.switcher->presentFromKeyboard(scope, reverse, modifier, config.windowSwitcher, std::nullopt);
}

void AppState::windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier modifier,
                                                const UUID& sessionID) {
    // Same gate as the overload above, but a refusal ends just the session that was named.
    if (!isEnabled || !config.windowSwitcher.enabled) return deactivateSwitcherSession(sessionID);
    windows_.switcher->presentFromKeyboard(scope, reverse, modifier, config.windowSwitcher, sessionID);
}

void AppState::windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand command) {
    // A bare command is bound to the session current at this moment; with none open it is dropped.
    const auto session = windows_.switcher->currentSessionID();
    if (!session) return;
    windows_.switcher->handleCommand({*session, std::move(command)});
}

void AppState::windowSwitcherDidReceiveCommand(const WindowSwitcherSessionCommand& command) { windows_.switcher->handleCommand(command); }

namespace {
// A vertical delta alone: continuous, without phase or time.
WindowSwitcherScrollEvent verticalScroll(double deltaY) {
    return {.deltaY = deltaY, .deltaX = 0, .isContinuous = true, .scrollPhase = 0, .timestamp = -1};
}
} // namespace

void AppState::windowSwitcherDidScroll(double deltaY, platform::Point) {
    // The pointer position is not passed on: the controller gets nullopt, as in the next overload.
    // Only the overload taking a full scroll event forwards it.
    const auto session = windows_.switcher->currentSessionID();
    if (!session) return;
    windows_.switcher->handleScroll(verticalScroll(deltaY), std::nullopt, *session);
}

void AppState::windowSwitcherDidScroll(double deltaY, platform::Point, const UUID& sessionID) {
    windows_.switcher->handleScroll(verticalScroll(deltaY), std::nullopt, sessionID);
}

void AppState::windowSwitcherDidScroll(const WindowSwitcherScrollEvent& event, platform::Point at, const UUID& sessionID) {
    windows_.switcher->handleScroll(event, at, sessionID);
}

void AppState::windowSwitcherDidMovePointer(platform::Point to, const UUID& sessionID) {
    windows_.switcher->handlePointerMoved(to, sessionID);
}

// Without an identifier there is nothing to compare, so the click cancels outright. The overload
// below hands its identifier to the controller instead.
void AppState::windowSwitcherDidClickOutside(platform::Point) { windows_.switcher->cancelSession(); }

void AppState::windowSwitcherDidClickOutside(platform::Point, const UUID& sessionID) {
    windows_.switcher->handleClickOutside(sessionID);
}

void AppState::windowSwitcherShouldCancel() { windows_.switcher->cancelSession(); }

// ---- AI actions ---------------------------------------------------------------------------------

void AppState::presentShortcutAssistant(const AppProfile& profile, std::optional<std::string> initialQuery, platform::Rect nearRect) {
    windows_.aiPanel->presentShortcutAssistant(AIShortcutAssistantRequest{
        .config = readCurrentConfiguration().ai, .profile = profile, .initialQuery = std::move(initialQuery), .selectedText = std::nullopt,
        .nearRect = nearRect});
}

void AppState::presentAIAction(AIActionType kind, const std::optional<std::string>& customPrompt, const platform::Rect& nearRect) {
    // Kinds that are not available stop here, before the configuration is read.
    if (!isAvailable(kind)) return;
    const auto current = readCurrentConfiguration();
    const auto& ai = current.ai;
    // The permission is asked for the exact action, custom prompt included, and on the settings
    // just read rather than on the copy in config.
    if (!isEnabled || !ai.isActionAllowed(ActionModel::ai(kind, customPrompt))) return;
    // The settings changed between the gate's last update and this read: nothing is sent, and the
    // panel says what blocks a request, when something does.
    if (!privacy_->captureContext(ai, RuntimePrivacy::Purpose::anyFeature)) {
        // A preflight error gives its own text; without one the panel says that the request
        // settings changed.
        const auto problem = AIService::preflightError(ai);
        windows_.aiPanel->presentExistingResponse(AIExistingResponse{
            .title = L10n::tr("ai.title"),
            .text = problem ? description(*problem) : L10n::tr("ai.status.request_settings_changed"),
            .systemPrompt = AIAnswerConversation::newChatPrompt,
            .nearRect = nearRect,
            .config = ai,
            .purpose = AIRequestPurpose::assistant});
        return;
    }
    // Read only after all the gates above have passed, so a refused action never calls the reader.
    // An unset reader counts as no selection.
    const auto selected = selectedTextReader ? selectedTextReader() : std::nullopt;
    if (kind == AIActionType::shortcutHelper) {
        const AppProfile* profile = nullptr;
        // The "*" profile is preferred wherever it stands in the list, else the first one is
        // taken. With profiles a, "*", b the choice is "*"; with a, b it is a; with none the
        // action is logged and skipped.
        for (const auto& candidate : config.profiles) {
            if (candidate.bundleIdentifier == "*") {
                profile = &candidate;
                break;
            }
        }
        if (!profile && !config.profiles.empty()) profile = &config.profiles.front();
        if (!profile) {
            FenroLog::warning("AI", "无可用 profile，跳过 shortcutHelper 动作");
            return;
        }
        // The selection serves twice, as the opening query and as the selected text; both are
        // absent when nothing is selected.
        windows_.aiPanel->presentShortcutAssistant(AIShortcutAssistantRequest{
            .config = ai, .profile = *profile, .initialQuery = selected, .selectedText = selected, .nearRect = nearRect});
        return;
    }
    // Kinds other than the shortcut helper and the custom prompt reach the end without presenting
    // anything.
    if (kind == AIActionType::customPrompt) {
        const auto prompt = customPrompt ? *customPrompt : L10n::tr("ai.prompt.custom_default");
        // Prompt and selection are joined by a blank line: "Translate" with "hola" selected sends
        // "Translate", an empty line, then "hola". Without a selection the prompt still ends in
        // the two line breaks.
        windows_.aiPanel->present(AIRequestPresentation{.title = L10n::tr("ai.hud.custom.title"),
                                                        .content = AIModelContent::text(prompt + "\n\n" + selected.value_or("")),
                                                        .selectedText = selected,
                                                        .nearRect = nearRect,
                                                        .config = ai,
                                                        .purpose = AIRequestPurpose::assistant});
    }
}

} // namespace morvane::app
