/*
 * Submits the chosen language to the "general" settings session and, when the save is refused,
 * shows a warning with the session's failure text. The answer arrives in a callback, which finds
 * its own draft again by key and token. Without a state, or when valueChange yields no change,
 * nothing is submitted.
 */
#include "MorvaneApp/UI/Onboarding/OnboardingLanguageStore.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace morvane::app {
namespace {
constexpr std::string_view languageKey = "appLanguage";
} // namespace

void storeOnboardingLanguage(const std::shared_ptr<AppState>& state, AppLanguage language) {
    if (!state) return;
    const std::string_view key = languageKey;
    auto change = GeneralPageLogic::valueChange<AppLanguage>(key, language);
    if (!change) return;
    const auto session = state->settingsSession("general");
    // The callback holds weak references, so a pending save keeps neither the state nor the
    // session alive; if either is gone the answer is dropped.
    std::weak_ptr<AppState> weakState = state;
    std::weak_ptr<SettingsEditSession> weakSession = session;
    // Copied out first, because the change is moved into submit below.
    const UUID token = change->token;
    session->submit({{std::string(key), std::move(*change)}}, false, [weakState, weakSession, token, language](bool saved) {
        if (saved) return;
        auto state = weakState.lock();
        auto session = weakSession.lock();
        if (!state || !session) return;
        // Only a refusal of this very choice: one the person replaced meanwhile has nothing to say.
        const auto draft = session->drafts().find(languageKey);
        const auto failure = session->failures().find(languageKey);
        if (draft == session->drafts().end() || draft->second.token != token || failure == session->failures().end()) return;
        if (!state->windows().alerts) return;
        AlertPresenter::Alert alert;
        alert.style = AlertPresenter::Style::warning;
        alert.message = failure->second;
        alert.informativeText = SettingsEditSession::describeChange(languageKey, SettingValue(std::in_place_type<AppLanguage>, language));
        alert.buttons = {L10n::tr("action.ok")};
        state->windows().alerts->present(alert, false, [](int) {});
    });
}

} // namespace morvane::app
