// The save-status line's texts of a settings edit session.
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"
#include "MorvaneCore/Configuration/VoiceControlSettings.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace morvane::app {
namespace {

// The match is exact and case-sensitive, and whatever matches none of the three gets the zh_cn
// name: "en-US" gives the en_us text, while "en-us", "en-GB" or an empty string all end at the
// last line.
std::string voiceLanguageName(const std::string& locale) {
    if (locale == "en-US") return L10n::tr("voice.language.en_us");
    if (locale == "zh-TW") return L10n::tr("voice.language.zh_tw");
    if (locale == "ja-JP") return L10n::tr("voice.language.ja_jp");
    return L10n::tr("voice.language.zh_cn");
}

std::string zoneSizeText(double size) {
    // Halves away from zero; a value no page gives (not finite, beyond 64 bits) is shown as it is.
    const double rounded = std::round(size);
    // The check comes before the cast because converting a double outside the range of long long
    // is undefined; 9.2e18 lies just under 2^63 (about 9.223e18). std::round passes NaN and
    // infinities through unchanged, so testing the rounded value covers them too. For example 24.5
    // gives "25 px" and -0.4 gives "0 px", the integer having no negative zero.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18) return fmt::format("{} px", size);
    return fmt::format("{} px", static_cast<long long>(rounded));
}

// Turns a value into words by its type, with the key settling the two cases where the type alone
// is not enough. std::visit needs a matching call operator for each alternative of SettingValue,
// so a new alternative that matches none stops the build here; one that converts implicitly to an
// existing parameter would silently take that text instead.
std::string valueText(std::string_view key, const SettingValue& value) {
    struct Describe {
        std::string_view key;
        std::string operator()(bool on) const { return L10n::tr(on ? "settings.save.enabled" : "settings.save.disabled"); }
        std::string operator()(double number) const {
            // The same number reads differently by key: 24.6 becomes "25 px" under
            // cornerScrollZoneSize and "24.60" under another key.
            return key == "cornerScrollZoneSize" ? zoneSizeText(number) : fmt::format("{:.2f}", number);
        }
        // Under "language" the text is taken as a locale code, so ready-made wording passed in
        // under that key would be mapped to a language name as well. Under other keys the text is
        // shown as it is.
        std::string operator()(const std::string& text) const { return key == "language" ? voiceLanguageName(text) : text; }
        std::string operator()(AppLanguage language) const { return app_language::displayName(language); }
        std::string operator()(TriggerButtonType button) const { return displayName(button); }
        std::string operator()(VoiceTriggerMode mode) const { return displayName(mode); }
        std::string operator()(WindowDragModifier modifier) const { return modifier.displayName(); }
        std::string operator()(EdgeScrollAction action) const { return displayName(action); }
        std::string operator()(WindowSwitcherPrimaryModifier modifier) const { return displayName(modifier); }
        std::string operator()(WindowSwitcherLayoutStyle style) const { return displayName(style); }
        std::string operator()(WindowSwitcherScreenFilter filter) const { return displayName(filter); }
        // Reached for an action under a key that describeChange does not recognise as a side
        // button's action; those it names itself before coming here.
        std::string operator()(const std::optional<ActionModel>&) const { return L10n::tr("settings.save.changed"); }
        std::string operator()(std::monostate) const { return L10n::tr("settings.save.changed"); }
    };
    return std::visit(Describe{key}, value);
}

} // namespace

// Keys of the side buttons are absent because they carry a number and are matched in
// describeChange. A key missing here still gets a line, under the generic title, so a new setting
// needs an entry to be named properly. The transparent comparator lets a string_view be looked up
// without building a string.
const std::map<std::string, std::string, std::less<>>& SettingsEditSession::settingTitleKeys() {
    // Built once, on the first call, and deliberately not freed: the returned reference, and views
    // into its strings, stay valid until the process ends, even while other static objects are
    // being destroyed.
    static const auto* table = new std::map<std::string, std::string, std::less<>>{
        {"enableEdgeScrollControl", "general.edge_scroll.title"},
        {"invertMouseScrollDirection", "general.mouse_scroll_invert.title"},
        {"cornerScrollTopLeft", "general.edge_scroll.corner.top_left"},
        {"cornerScrollTopRight", "general.edge_scroll.corner.top_right"},
        {"cornerScrollBottomLeft", "general.edge_scroll.corner.bottom_left"},
        {"cornerScrollBottomRight", "general.edge_scroll.corner.bottom_right"},
        {"cornerScrollZoneSize", "general.edge_scroll.zone_size.title"},
        {"cornerScrollInvertDirection", "general.edge_scroll.invert_direction.title"},
        {"enableSmoothMouseScrolling", "general.mouse_scroll_smooth.title"},
        {"enablePassiveClickCoach", "general.click_coach.title"},
        {"showClickCoachHints", "general.click_coach_hints.title"},
        {"showGestureTrail", "general.trail_visible.title"},
        {"showActionHUD", "general.hud.title"},
        {"hudInstantDismiss", "general.hud_instant.title"},
        {"holdRightClickForImmediateMenu", "general.hold_right_click_menu.title"},
        {"soundFeedback", "general.sound.title"},
        {"enableTrackpadGestures", "general.trackpad_gestures.title"},
        {"launchAtLogin", "general.login.title"},
        {"enableGlobalEmergencyShortcuts", "general.emergency_shortcuts.title"},
        {"enableBehaviorJournal", "general.behavior.title"},
        {"enableKeyboardShortcutLearning", "shortcut_learning.toggle.title"},
        {"enableWebCanvasSmartBypass", "general.web_canvas_bypass.title"},
        {"showInDock", "home.dock.title"},
        {"trailWidth", "general.width.title"},
        {"minStrokeDistance", "general.threshold.title"},
        {"smoothScrollSpeed", "general.mouse_scroll_speed.title"},
        {"externalMousePointerSpeed", "general.pointer_speed.title"},
        {"trailColorHex", "general.color.title"},
        {"appLanguage", "general.language.title"},
        {"triggerButton", "general.trigger.title"},
        {"windowSnapPreset", "snap.preset.banner.title"},
        {"enableWindowShortcuts", "snap.toggle.shortcuts.title"},
        {"enableWindowSnapping", "snap.toggle.drag.title"},
        {"autoYieldWindowShortcutsInIDEs", "snap.ide_auto_yield.title"},
        {"enableAutoFocusOnWindowClose", "snap.toggle.auto_focus.title"},
        {"windowSnapGap", "snap.gap.title"},
        {"enableAnywhereWindowDrag", "snap.anywhere.drag.title"},
        {"enableAnywhereWindowResize", "snap.anywhere.resize.title"},
        {"showAnywhereResizeIndicator", "snap.anywhere.resize_indicator.title"},
        {"enableAnywhereDoubleClickMaximize", "snap.anywhere.double_click.title"},
        {"anywhereWindowDragModifier", "snap.anywhere.modifier.title"},
        {"wakeWord", "voice.wake_word"},
        {"triggerMode", "voice.trigger_mode"},
        {"language", "voice.recognition_language"},
        {"showVoiceHUD", "voice.hud_toggle"},
        {"preferLLMIntent", "voice.ai_service"},
        {"isEnabled", "voice.enable"},
        {"windowSwitcherEnabled", "switcher.toggle.enabled.title"},
        {"windowSwitcherModifier", "switcher.modifier.title"},
        {"windowSwitcherTab", "switcher.toggle.tab.title"},
        {"windowSwitcherBackquote", "switcher.toggle.backquote.title"},
        {"windowSwitcherThumbnails", "switcher.toggle.thumbnails.title"},
        {"windowSwitcherLayout", "switcher.layout.title"},
        {"windowSwitcherScreens", "switcher.screens.title"},
        {"windowSwitcherMinimized", "switcher.toggle.minimized.title"},
        {"windowSwitcherHidden", "switcher.toggle.hidden.title"},
        {"windowSwitcherWindowless", "switcher.toggle.windowless.title"},
    };
    return *table;
}

// Forms "title: value". The title is sought first among the side buttons, then in the table, and
// falls back to the generic text; the value goes through valueText unless it is a side button's
// action. So trailWidth with 3.5 becomes its translated title followed by ": 3.50".
std::string SettingsEditSession::describeChange(std::string_view key, const SettingValue& value) {
    std::optional<std::string> title;
    bool isActionKey = false;
    for (const auto& setting : SideButtonSetting::all()) {
        // The key is compared with one composed from the setting's number: for a setting numbered
        // 4 that is "sideButton4Action". A number that SideButtonSetting::all() does not list
        // matches nothing and ends at the generic title.
        if (key == fmt::format("sideButton{}Action", setting.number)) {
            title = SideButtonSetting::title(setting.number);
            isActionKey = true;
            break;
        }
        // isActionKey stays false here, so the value of a hold gesture is worded by valueText like
        // that of an ordinary setting.
        if (key == fmt::format("sideButton{}Gesture", setting.number)) {
            title = SideButtonSetting::title(setting.number) + " \u00B7 " + L10n::tr("general.sidebuttons.hold_gesture");
            break;
        }
    }
    if (!title) {
        const auto& titles = settingTitleKeys();
        const auto found = titles.find(key);
        title = L10n::tr(found != titles.end() ? std::string_view(found->second) : std::string_view("settings.save.generic"));
    }
    if (isActionKey) {
        // Two kinds of absence meet here. A null pointer means the value is not an action at all,
        // such as the text from a change's own describe(), and falls through to valueText. A
        // present but empty optional means the action is removed, which is shown as the
        // passthrough preset.
        if (const auto* action = std::get_if<std::optional<ActionModel>>(&value)) {
            return *title + ": " + (*action ? (*action)->displayName() : displayName(SideButtonPreset::passthrough));
        }
    }
    return *title + ": " + valueText(key, value);
}

std::vector<std::string> SettingsEditSession::pendingChangeDescriptions() const {
    std::vector<std::string> descriptions;
    for (const auto& [key, change] : drafts_) {
        // A change's own wording wins over its value. It is wrapped explicitly as the string
        // alternative, so describeChange adds the title in front and, even for a side button's
        // action key, finds no action in it and prints the text.
        descriptions.push_back(change.describe ? describeChange(key, SettingValue(std::in_place_type<std::string>, change.describe()))
                                               : describeChange(key, change.value));
    }
    return descriptions;
}

// A warning needs three things at once: this session lists the field in privacyFields_, the stored
// configuration still has the feature on, and the runtime denies it. Once the switch-off is
// stored, the second fails and the warning goes away by itself. With the owner gone there is no
// configuration to compare and no message.
std::optional<std::string> SettingsEditSession::privacyPauseMessage() const {
    auto owner = owner_.lock();
    if (!owner) return std::nullopt;
    // Read once, so that the three checks below judge the same configuration.
    const AppConfig stored = owner->readCurrentConfiguration();
    const auto& privacy = owner->privacy();
    using Field = RuntimePrivacy::Field;
    const auto paused = [&](Field field, bool switchedOn) {
        return privacyFields_.contains(field) && switchedOn && privacy.isDenied(field);
    };
    // The first match wins: with both the journal and voice AI paused, the journal's text is
    // returned and the other shows up once the journal no longer qualifies.
    if (paused(Field::journal, stored.general.enableBehaviorJournal)) return L10n::tr("settings.privacy.journal_paused");
    if (paused(Field::shortcutLearning, stored.general.enableKeyboardShortcutLearning)) return L10n::tr("shortcut_learning.privacy_paused");
    if (paused(Field::voiceAI, stored.voice.preferLLMIntent)) return L10n::tr("voice.ai_runtime_paused");
    return std::nullopt;
}

} // namespace morvane::app
