/*
 * Turns a walkthrough choice into keyed changes and hands them to the application state's
 * "general" settings session. The language goes in as a single entry, while a switch edit is found
 * by comparing the configuration before and after the caller's function has run on a copy. Both
 * paths end in one submit step, which raises alerts when the session reports that the write was
 * not saved. Nothing is kept here between calls.
 */
#include "MorvaneApp/UI/Onboarding/OnboardingSettingsStore.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace morvane::app {
namespace {
constexpr std::string_view languageKey = "appLanguage";
// The General page's own "launchAtLogin" key edits the login item only; the walkthrough also
// keeps the stored flag, which it shows when the login item's state cannot be read.
constexpr std::string_view loginKey = "launchAtLogin";
const SettingField<bool> loginField{"general.launchAtLogin", [](AppConfig& c) -> bool& { return c.general.launchAtLogin; }};

// Submits `changes` to the General session; a refusal of any of them that the person has not
// replaced meanwhile is said at once, one alert per refused key.
void submitToGeneralSession(const std::shared_ptr<AppState>& state, std::map<std::string, SettingsChange> changes) {
    if (changes.empty()) return;
    const auto session = state->settingsSession("general");
    // Tokens and values are copied out first, because `changes` is moved into the session below.
    // The callback needs the token to recognise its own draft and the value to describe the
    // change.
    std::map<std::string, std::pair<UUID, SettingValue>, std::less<>> submitted;
    for (const auto& [key, change] : changes) submitted.emplace(key, std::pair{change.token, change.value});
    // Held weakly, so that a callback kept by the session does not keep the session or the state
    // alive.
    std::weak_ptr<AppState> weakState = state;
    std::weak_ptr<SettingsEditSession> weakSession = session;
    session->submit(std::move(changes), false, [weakState, weakSession, submitted = std::move(submitted)](bool saved) {
        if (saved) return;
        auto state = weakState.lock();
        auto session = weakSession.lock();
        if (!state || !session || !state->windows().alerts) return;
        for (const auto& [key, submission] : submitted) {
            const auto draft = session->drafts().find(key);
            const auto failure = session->failures().find(key);
            // A draft with another token means the person has chosen again since: with A chosen
            // and then B, the callback for A finds B's token and stays silent.
            if (draft == session->drafts().end() || draft->second.token != submission.first || failure == session->failures().end()) continue;
            AlertPresenter::Alert alert;
            alert.style = AlertPresenter::Style::warning;
            alert.message = failure->second;
            alert.informativeText = SettingsEditSession::describeChange(key, submission.second);
            alert.buttons = {L10n::tr("action.ok")};
            state->windows().alerts->present(alert, false, [](int) {});
        }
    });
}
} // namespace

void storeOnboardingLanguage(const std::shared_ptr<AppState>& state, AppLanguage language) {
    if (!state) return;
    auto change = GeneralPageLogic::valueChange<AppLanguage>(languageKey, language);
    if (!change) return;
    std::map<std::string, SettingsChange> changes;
    changes.emplace(std::string(languageKey), std::move(*change));
    submitToGeneralSession(state, std::move(changes));
}

void storeOnboardingSetting(const std::shared_ptr<AppState>& state, const std::function<void(AppConfig&)>& change) {
    if (!state || !change) return;
    const AppConfig base = state->readCurrentConfiguration();
    AppConfig edited = base;
    change(edited);
    std::map<std::string, SettingsChange> changes;
    const auto add = [&](std::string_view key, const SettingField<bool>& field) {
        const bool value = field.in(edited);
        // Only a difference becomes a change: a function that sets a switch to the value it
        // already has submits nothing.
        if (value == field.in(base)) return;
        if (auto keyed = SettingsChange::make<bool>({}, field, value, std::string(key))) changes.emplace(std::string(key), std::move(*keyed));
    };
    // Fields that do not hold a bool are passed over here.
    for (const auto& entry : SettingFields::all())
        if (const auto* field = std::get_if<SettingField<bool>>(&entry.field)) add(entry.key, *field);
    add(loginKey, loginField);
    if (changes.empty()) {
        state->applyStoredConfiguration();
        return;
    }
    submitToGeneralSession(state, std::move(changes));
}

} // namespace morvane::app
