/*
 * Works out what the window switcher settings page shows, keeping no state and writing nothing.
 * Pending edits from an optional session are laid over the stored configuration, and a
 * configuration is then turned into which controls are active and how faded they look. The
 * remaining functions choose the capture status, the gesture hint and the conflict banner from
 * their arguments.
 */
#include "MorvaneApp/AppState/Settings/SwitcherPageState.hpp"

#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Configuration/StrokeDirection.hpp"

namespace morvane::app::SwitcherPageState {

namespace {

// The field changes only when the session has both a pending write for the key and a draft of the
// field's type; with no session it keeps its value. T is deduced from the field, so changing a
// field's type also changes the type asked of the session.
template <typename T>
void overlay(T& field, const SettingsEditSession* session, std::string_view key) {
    if (!session || !session->hasPendingWrite(key)) return;
    if (auto draft = session->draftValue<T>(key)) field = *draft;
}

// The UTF-8 characters of a pattern, one string each.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // substr stops at the end of the text, so a cut-off last character gives a shorter piece.
        out.emplace_back(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace

// The switcher's own defaults are the values shown without a stored configuration.
WindowSwitcherConfig fallbackConfig() { return WindowSwitcherConfig{}; }

// A field without an overlay line here shows its stored value even while an edit to it is pending.
WindowSwitcherConfig displayedConfig(const std::optional<WindowSwitcherConfig>& stored, const SettingsEditSession* session) {
    WindowSwitcherConfig c = stored ? *stored : fallbackConfig();
    overlay(c.enabled, session, "windowSwitcherEnabled");
    overlay(c.primaryModifier, session, "windowSwitcherModifier");
    overlay(c.enableTabShortcut, session, "windowSwitcherTab");
    overlay(c.enableSameAppBackquoteShortcut, session, "windowSwitcherBackquote");
    overlay(c.showThumbnails, session, "windowSwitcherThumbnails");
    overlay(c.layoutStyle, session, "windowSwitcherLayout");
    overlay(c.autoSmartSplitForManyWindows, session, "windowSwitcherAutoSmartSplit");
    overlay(c.anchorNearCursorOnGesture, session, "windowSwitcherCursorAnchor");
    overlay(c.screenFilter, session, "windowSwitcherScreens");
    overlay(c.includeMinimizedWindows, session, "windowSwitcherMinimized");
    overlay(c.includeHiddenAppWindows, session, "windowSwitcherHidden");
    overlay(c.showWindowlessApps, session, "windowSwitcherWindowless");
    return c;
}

// With the switcher on and a layout other than cards, dependents are enabled at 1.0 while smart
// split is disabled at 0.45.
Enablement enablement(const WindowSwitcherConfig& config) {
    Enablement e;
    e.dependents = config.enabled;
    e.smartSplit = config.enabled && config.layoutStyle == WindowSwitcherLayoutStyle::cards;
    e.dependentAlpha = config.enabled ? 1.0 : 0.45;
    e.smartSplitAlpha = e.smartSplit ? 1.0 : 0.45;
    e.mockupAlpha = config.enabled ? 1.0 : 0.5;
    return e;
}

CaptureStatus captureStatus(bool showThumbnails, bool windowImagesAvailable) {
    // Tested first: with thumbnails off, the availability of window images makes no difference.
    if (!showThumbnails) return {"switcher.perm.zero_permission_badge", Tone::secondary, false};
    if (windowImagesAvailable) return {"switcher.perm.granted_x11", Tone::green, false};
    return {"switcher.perm.fallback_warning", Tone::orange, true};
}

std::string synergyHintText(const std::optional<AppConfig>& stored) {
    if (!stored) return L10n::tr("switcher.synergy.hint");
    const AppProfile* global = nullptr;
    // The first "*" profile decides, and within it the first enabled rule that opens the switcher;
    // later ones do not affect the hint.
    for (const auto& profile : stored->profiles) {
        if (profile.bundleIdentifier == "*") {
            global = &profile;
            break;
        }
    }
    if (!global) return L10n::tr("switcher.synergy.hint");
    const auto opener = ActionModel::system(SystemActionType::showWindowSwitcher);
    const GestureRule* bound = nullptr;
    for (const auto& rule : global->rules) {
        if (rule.isEnabled && rule.action == opener) {
            bound = &rule;
            break;
        }
    }
    if (!bound) return L10n::tr("switcher.synergy.hint_unbound");
    const auto* stroke = std::get_if<GestureType::MouseStroke>(&bound->gestureType.value);
    if (!stroke) return L10n::tr("switcher.synergy.hint_active_fmt", bound->gestureType.displayName());
    const std::string p = GesturePattern::normalized(stroke->pattern);
    // A plain "D" stroke gets the same hint as a missing configuration or "*" profile.
    if (p == "D") return L10n::tr("switcher.synergy.hint");
    std::string names;
    // The circle token is not split into directions, so it gets no names in parentheses. In other
    // patterns, characters that are no direction are skipped and the names are joined without a
    // separator.
    if (p != GesturePattern::circleToken) {
        for (const auto& token : characters(p)) {
            if (auto direction = StrokeDirection::fromRawValue(token)) names += direction->displayName();
        }
    }
    std::string argument = GesturePattern::displayArrows(p);
    if (!names.empty()) argument += " (" + names + ")";
    return L10n::tr("switcher.synergy.hint_active_fmt", argument);
}

// An empty name counts as no name, so the banner uses the generic wording instead of showing a
// gap.
std::string externalSwitcherBanner(const std::optional<std::string>& runningSwitcher) {
    return L10n::tr("switcher.conflict.alttab_banner",
                    runningSwitcher && !runningSwitcher->empty() ? *runningSwitcher : L10n::tr("switcher.conflict.other_switcher"));
}

} // namespace morvane::app::SwitcherPageState
