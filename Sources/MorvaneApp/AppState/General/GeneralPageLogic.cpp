/*
 * Turns the stored configuration into what the General page shows, and turns control input into
 * changes for the edit session. Reading starts from a copy of the stored settings and lays the
 * session's pending drafts over it, so a control keeps the user's choice while its write is under
 * way. Writing goes through the change builders: single settings are looked up by key, while the
 * excluded list uses closures that edit the whole configuration. Both directions must use the same
 * key strings, or a draft would not be found again. The only state held here is a constant colour
 * table.
 */
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationRuleEdits.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace morvane::app::GeneralPageLogic {

std::vector<GeneralCard> cards(GeneralPageScope scope) {
    using C = GeneralCard;
    switch (scope) {
        case GeneralPageScope::all: return {C::top, C::stroke, C::sideButtons, C::toggles, C::excludedApps, C::backup};
        case GeneralPageScope::mouseAndScroll: return {C::sideButtons, C::toggles};
        case GeneralPageScope::triggerAndFeedback: return {C::top, C::stroke, C::toggles};
        case GeneralPageScope::excludedApps: return {C::excludedApps};
        case GeneralPageScope::systemPreferences: return {C::top, C::toggles, C::backup};
    }
    // Reached only by a value outside the enumeration, since each named scope returns above; such
    // a value gets no cards.
    return {};
}

std::string_view titleKey(GeneralPageScope scope) {
    switch (scope) {
        case GeneralPageScope::all: return "general.title";
        case GeneralPageScope::mouseAndScroll: return "general.page.mouse.title";
        case GeneralPageScope::triggerAndFeedback: return "general.page.trigger.title";
        case GeneralPageScope::excludedApps: return "general.page.excluded.title";
        case GeneralPageScope::systemPreferences: return "general.page.system.title";
    }
    return "general.title";
}

std::string_view subtitleKey(GeneralPageScope scope) {
    switch (scope) {
        case GeneralPageScope::all: return "general.subtitle";
        case GeneralPageScope::mouseAndScroll: return "general.page.mouse.subtitle";
        case GeneralPageScope::triggerAndFeedback: return "general.page.trigger.subtitle";
        case GeneralPageScope::excludedApps: return "general.page.excluded.subtitle";
        case GeneralPageScope::systemPreferences: return "general.page.system.subtitle";
    }
    return "general.subtitle";
}

double roundHalfAway(double value) { return std::round(value); }

// Scales so that one step is a whole number, rounds, and scales back: 1.23 × 20 = 24.6, rounds to
// 25, and 25 / 20 stores 1.25.
double storedPointerSpeed(double slider) { return roundHalfAway(slider * 20) / 20; }
double storedScrollSpeed(double slider) { return roundHalfAway(slider * 10) / 10; }
// Rounds to a multiple of 4 before clamping: 37 / 4 = 9.25 gives 9 and stores 36, while 38 / 4 =
// 9.5 gives 10 and stores 40. Both limits are multiples of 4, so clamping keeps the step.
double storedCornerZoneSize(double slider) { return std::clamp(roundHalfAway(slider / 4) * 4, 16.0, 64.0); }
double displayedCornerZoneSize(double stored) {
    // Infinities also show 28. Without this test a NaN would pass through std::clamp unchanged,
    // because its comparisons are all false.
    if (!std::isfinite(stored)) return 28;
    return std::clamp(stored, 16.0, 64.0);
}

std::string formatDistance(double value) {
    // Cuts toward zero where formatCornerZone rounds: 23.9 is labelled "23 px" here, but 37.6 is
    // "38 px" there. A value that is not finite becomes 0, since converting it to an integer is
    // undefined.
    const double cut = std::trunc(value);
    return fmt::format("{} px", std::isfinite(cut) ? static_cast<long long>(cut) : 0LL);
}
std::string formatTrailWidth(double value) { return fmt::format("{:.1f} px", value); }
std::string formatPointerSpeed(double value) { return fmt::format("{:.2f}x", value); }
std::string formatScrollSpeed(double value) { return fmt::format("{:.1f}x", value); }
std::string formatCornerZone(double value) {
    const double rounded = roundHalfAway(value);
    return fmt::format("{} px", std::isfinite(rounded) ? static_cast<long long>(rounded) : 0LL);
}

// The bands meet without a gap: 21 gives 0, 21.5 and 33.9 give 1, 34 gives 2. The presets 18, 25
// and 42 each fall in their own band, so choosing one selects it again when the distance is read
// back; keep that true when moving a limit.
int feelPresetIndex(double distance) {
    if (distance <= 21) return 0;
    if (distance < 34) return 1;
    return 2;
}
// An index other than 0 or 2 gets the middle preset.
double distanceForFeelPreset(int index) { return index == 0 ? 18 : index == 2 ? 42 : 25; }
std::string_view feelPresetDescriptionKey(double distance) {
    switch (feelPresetIndex(distance)) {
        case 0: return "general.feel.desc_sensitive";
        case 1: return "general.feel.desc_balanced";
        default: return "general.feel.desc_steady";
    }
}
int trailPresetIndex(double width) {
    if (width < 3.5) return 0;
    if (width <= 6) return 1;
    return 2;
}
double widthForTrailPreset(int index) { return index == 0 ? 2.5 : index == 2 ? 7.5 : 4.5; }

const std::array<ColorPreset, 6>& colorPresets() {
    // The hex texts must stay in upper case, because colorPresetIndex converts only its argument
    // before comparing. An entry's position is the index that function returns.
    static const std::array<ColorPreset, 6> presets{{
        {"color.aurora_blue", "#0A84FF", 0.04, 0.52, 1.0},
        {"color.neon_cyan", "#00D2F4", 0.0, 0.82, 0.95},
        {"color.electric_purple", "#AF52DE", 0.68, 0.32, 0.87},
        {"color.emerald_green", "#30D158", 0.19, 0.82, 0.35},
        {"color.sunset_orange", "#FF9F0A", 1.0, 0.62, 0.04},
        {"color.fiery_red", "#FF453A", 1.0, 0.27, 0.23},
    }};
    return presets;
}

std::optional<std::size_t> colorPresetIndex(std::string_view hex) {
    std::string upper(hex);
    // Taking unsigned char keeps bytes above 127 from reaching std::toupper as negative values,
    // which is undefined. "#0a84ff" becomes "#0A84FF" and matches index 0; the same digits without
    // the "#" match nothing.
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto& presets = colorPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].hex == upper) return i;
    }
    return std::nullopt;
}

namespace {

template <typename T>
void takeDraft(const SettingsEditSession* session, std::string_view key, T& value) {
    // Without a session, a pending write or a draft of type T, the value stays as stored. T is
    // deduced from the field passed in, so changing a field's type also changes which draft type
    // is asked for.
    if (!session || !session->hasPendingWrite(key)) return;
    if (auto draft = session->draftValue<T>(key)) value = *draft;
}

} // namespace

GeneralSettings displayedGeneral(const AppConfig& stored, const SettingsEditSession* session, const RuntimePrivacy* privacy) {
    // Works on a copy, so the stored configuration is not touched. A setting with its own draft
    // key needs a line below, or the page shows the old value until the write is done.
    GeneralSettings g = stored.general;
    takeDraft(session, "enableEdgeScrollControl", g.enableEdgeScrollControl);
    takeDraft(session, "cornerScrollTopLeft", g.cornerScroll.topLeft);
    takeDraft(session, "cornerScrollTopRight", g.cornerScroll.topRight);
    takeDraft(session, "cornerScrollBottomLeft", g.cornerScroll.bottomLeft);
    takeDraft(session, "cornerScrollBottomRight", g.cornerScroll.bottomRight);
    takeDraft(session, "cornerScrollZoneSize", g.cornerScroll.cornerZoneSize);
    takeDraft(session, "cornerScrollInvertDirection", g.cornerScroll.invertDirection);
    takeDraft(session, "invertMouseScrollDirection", g.invertMouseScrollDirection);
    takeDraft(session, "enableSmoothMouseScrolling", g.enableSmoothMouseScrolling);
    takeDraft(session, "enablePassiveClickCoach", g.enablePassiveClickCoach);
    takeDraft(session, "showClickCoachHints", g.showClickCoachHints);
    takeDraft(session, "showGestureTrail", g.showGestureTrail);
    takeDraft(session, "showActionHUD", g.showActionHUD);
    takeDraft(session, "hudInstantDismiss", g.hudInstantDismiss);
    takeDraft(session, "holdRightClickForImmediateMenu", g.holdRightClickForImmediateMenu);
    takeDraft(session, "soundFeedback", g.soundFeedback);
    takeDraft(session, "enableTrackpadGestures", g.enableTrackpadGestures);
    takeDraft(session, "enableGlobalEmergencyShortcuts", g.enableGlobalEmergencyShortcuts);
    takeDraft(session, "enableBehaviorJournal", g.enableBehaviorJournal);
    takeDraft(session, "enableKeyboardShortcutLearning", g.enableKeyboardShortcutLearning);
    takeDraft(session, "enableBuiltInGameAndCADProtection", g.enableBuiltInGameAndCADProtection);
    takeDraft(session, "enableWebCanvasSmartBypass", g.enableWebCanvasSmartBypass);
    takeDraft(session, "appLanguage", g.appLanguage);
    takeDraft(session, "triggerButton", g.triggerButton);
    takeDraft(session, "trailWidth", g.trailWidth);
    takeDraft(session, "minStrokeDistance", g.minStrokeDistance);
    takeDraft(session, "smoothScrollSpeed", g.smoothScrollSpeed);
    takeDraft(session, "externalMousePointerSpeed", g.externalMousePointerSpeed);
    takeDraft(session, "trailColorHex", g.trailColorHex);
    // Must follow the drafts: a pending "on" would otherwise show as on although consent is
    // denied. A null privacy pointer denies nothing.
    if (privacy && privacy->isDenied(RuntimePrivacy::Field::journal)) g.enableBehaviorJournal = false;
    if (privacy && privacy->isDenied(RuntimePrivacy::Field::shortcutLearning)) g.enableKeyboardShortcutLearning = false;
    return g;
}

SideButtonMappingConfig displayedSideButtons(const AppConfig& stored, const SettingsEditSession* session) {
    SideButtonMappingConfig m = stored.sideButtons;
    takeDraft(session, "sideButton2Action", m.button2Action);
    takeDraft(session, "sideButton3Action", m.button3Action);
    takeDraft(session, "sideButton4Action", m.button4Action);
    takeDraft(session, "sideButton5Action", m.button5Action);
    takeDraft(session, "sideButton2Gesture", m.useButton2ForGesture);
    takeDraft(session, "sideButton3Gesture", m.useButton3ForGesture);
    takeDraft(session, "sideButton4Gesture", m.useButton4ForGesture);
    takeDraft(session, "sideButton5Gesture", m.useButton5ForGesture);
    return m;
}

std::optional<SettingsChange> boolChange(std::string_view key, bool value, SettingsChange::Effect effect, SettingsChange::AsyncEffect asyncEffect,
                                         std::function<bool()> condition) {
    // The lookup needs both the key and the type to fit; a key that names a field of another type
    // yields no change, so callers have to handle an empty result.
    const auto field = SettingFields::forKey<bool>(key);
    if (!field) return std::nullopt;
    return SettingsChange::make<bool>(std::move(condition), *field, value, std::string(key), std::nullopt, {}, std::move(effect),
                                      std::move(asyncEffect));
}

std::optional<SettingsChange> doubleChange(std::string_view key, double value) {
    const auto field = SettingFields::forKey<double>(key);
    if (!field) return std::nullopt;
    return SettingsChange::make<double>({}, *field, value, std::string(key));
}

std::optional<SettingsChange> textChange(std::string_view key, std::string value) {
    const auto field = SettingFields::forKey<std::string>(key);
    if (!field) return std::nullopt;
    return SettingsChange::make<std::string>({}, *field, std::move(value), std::string(key));
}

PolicySummary policySummary(const AppExclusionPolicy& policy) {
    // Tested first, because a policy with nothing enabled would otherwise reach the short-list
    // branch and be summarised with an empty list of names.
    if (policy.isBlockAll()) return {L10n::tr("general.ignored_apps.summary.all"), PolicySummary::Tone::secondary};
    const auto enabled = policy.enabledFeatures();
    // If five of eight features were enabled, disabled would be 3 and the last branch would report
    // 3 of 8. With two enabled, the names are listed instead.
    const int disabled = int(allAppExclusionFeatures.size() - enabled.size());
    if (disabled == 0) return {L10n::tr("general.ignored_apps.summary.none"), PolicySummary::Tone::accentOrange};
    if (enabled.size() <= 2) {
        // Listed as the interface language lists: "A and B" in English, "A、B" in Chinese and Japanese.
        const std::string lproj = LocalizationManager::shared().activeLprojName();
        const bool cjk = lproj.starts_with("zh") || lproj.starts_with("ja");
        std::string names;
        for (std::size_t i = 0; i < enabled.size(); ++i) {
            if (i > 0) names += cjk ? "、" : " and ";
            names += shortDisplayName(enabled[i]);
        }
        return {L10n::tr("general.ignored_apps.summary.keep", names), PolicySummary::Tone::accentBlue};
    }
    return {L10n::tr("general.ignored_apps.summary.count", disabled, int(allAppExclusionFeatures.size())), PolicySummary::Tone::accentBlue};
}

std::string ignoredAppKey(std::string_view identifier) { return "ignoredApp:" + std::string(identifier); }
std::string ignoredPolicyKey(std::string_view identifier) { return "ignoredAppPolicy:" + std::string(identifier); }
// Both tests are needed: the colon ends the first prefix, so "ignoredAppPolicy:x" does not start
// with "ignoredApp:".
bool isIgnoredListKey(std::string_view key) { return key.starts_with("ignoredApp:") || key.starts_with("ignoredAppPolicy:"); }

namespace {

using ConfigEdit = std::function<std::optional<ConfigurationEditError>(AppConfig&)>;

// A change that writes no single field: `edit` runs on the configuration being written, and the
// change stands when `matches` holds for what was stored. The label is what the save line shows.
SettingsChange configEditChange(std::string key, std::string label, ConfigEdit edit, std::function<bool(const AppConfig&)> matches) {
    SettingsChange change;
    change.id = key;
    // A new token for each change built, so a reissued change shares the key of the earlier one
    // but can be told apart from it.
    change.token = UUID::random();
    change.value = label;
    change.apply = [edit](AppConfig& config, bool) { return edit(config); };
    change.matches = matches;
    // Captures copies of everything needed to build the change again, so a reissued change can
    // itself be reissued.
    change.reissued = [key, label, edit, matches]() -> std::optional<SettingsChange> { return configEditChange(key, label, edit, matches); };
    return change;
}

bool listsIdentifier(const AppConfig& config, std::string_view identifier) {
    return ConfigurationRuleEdits::ignoredEntry(config.general, identifier).has_value();
}

} // namespace

SettingsChange ignoredAppChange(std::string identifier, bool ignored, std::string label) {
    // Matching compares presence with the wish, so a removal also matches when the identifier is
    // not in the list at all.
    return configEditChange(
        ignoredAppKey(identifier), std::move(label),
        [identifier, ignored](AppConfig& config) { return ConfigurationRuleEdits::setApplicationIgnored(identifier, ignored, config); },
        [identifier, ignored](const AppConfig& config) { return listsIdentifier(config, identifier) == ignored; });
}

SettingsChange ignoredPolicyChange(std::string identifier, AppExclusionPolicy policy, std::string label) {
    return configEditChange(
        ignoredPolicyKey(identifier), std::move(label),
        [identifier, policy](AppConfig& config) { return ConfigurationRuleEdits::setIgnoredAppPolicy(identifier, policy, config); },
        [identifier, policy](const AppConfig& config) {
            // Presence is tested as well, so whatever policy is reported for an unlisted
            // application cannot pass for a stored one.
            return listsIdentifier(config, identifier) && config.general.policyForIgnoredIdentifier(identifier) == policy;
        });
}

GeneralSettings displayedIgnored(const AppConfig& stored, const SettingsEditSession* session) {
    if (!session) return stored.general;
    // Drafts build on one another in the order the session lists them, so a policy draft can apply
    // to an application that an earlier draft added.
    AppConfig shown = stored;
    for (const auto& [key, change] : session->drafts()) {
        if (!isIgnoredListKey(key) || !session->hasPendingWrite(key) || !change.apply) continue;
        // A draft the stored list refuses (a policy for a removed application) shows nothing.
        AppConfig attempt = shown;
        // An empty result means the edit succeeded. Applying to a copy keeps a refused edit from
        // leaving partial changes in what is shown.
        if (!change.apply(attempt, true)) shown = std::move(attempt);
    }
    return shown.general;
}

std::optional<std::string> loginEffect(const GeneralSettingsEffects& effects, bool enable) {
    if (effects.setLogin) {
        if (auto done = effects.setLogin(enable); !done) return L10n::tr("settings.login.failed", done.error());
    }
    // The state is read again after setting, since a call that reports success may still leave the
    // item waiting for approval. With no loginState hook it counts as unavailable: turning on then
    // gives a message, turning off does not.
    const auto state = effects.loginState ? effects.loginState() : LoginItemState::unavailable;
    if (enable) {
        if (state == LoginItemState::approvalRequired) return L10n::tr("settings.login.approval");
        if (state == LoginItemState::enabled) return std::nullopt;
        return L10n::tr("settings.login.unavailable");
    }
    // Turning off fails only if the item is still enabled; disabled, unavailable and awaiting
    // approval all count as off.
    if (state == LoginItemState::enabled) return L10n::tr("settings.login.unavailable");
    return std::nullopt;
}

} // namespace morvane::app::GeneralPageLogic
