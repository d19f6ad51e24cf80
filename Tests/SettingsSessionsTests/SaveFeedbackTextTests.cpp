// The texts of the save-status line and of the edit errors, in all four languages.
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Configuration/SideButtonMappingConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvane::app {
namespace {

// The codes the lookups in this test take; a language added here is checked for every key below.
constexpr std::array<std::string_view, 4> languages{"en", "zh-Hans", "zh-Hant", "ja"};

// A lookup that gives the key itself back counts as a missing text. This checks only that some
// text is there, so the callers pin the English wording separately. EXPECT lets the loop go on, so
// one run reports every language that lacks the key.
void expectInEveryLanguage(std::string_view key) {
    for (const auto language : languages) {
        EXPECT_NE(LocalizationData::fallback(key, language), key) << key << " in " << language;
    }
}

TEST(SaveFeedbackTexts, TheTitleTableNamesEverySettingInFourLanguages) {
    // One row ties three things together: the name of a setting, the key of its title and the
    // exact English title. Changing any of them in the program means changing its row here.
    struct Row {
        std::string_view settingsKey, titleKey, english;
    };
    const Row rows[] = {
        {"enableEdgeScrollControl", "general.edge_scroll.title", "Corner Scroll Controls"},
        {"invertMouseScrollDirection", "general.mouse_scroll_invert.title", "Traditional Mouse Wheel Direction"},
        {"cornerScrollTopLeft", "general.edge_scroll.corner.top_left", "↖ Top-Left Corner"},
        {"cornerScrollTopRight", "general.edge_scroll.corner.top_right", "↗ Top-Right Corner"},
        {"cornerScrollBottomLeft", "general.edge_scroll.corner.bottom_left", "↙ Bottom-Left Corner"},
        {"cornerScrollBottomRight", "general.edge_scroll.corner.bottom_right", "↘ Bottom-Right Corner"},
        {"cornerScrollZoneSize", "general.edge_scroll.zone_size.title", "Corner Zone Size"},
        {"cornerScrollInvertDirection", "general.edge_scroll.invert_direction.title", "Reverse corner scroll direction (scroll up increases by default)"},
        {"enableSmoothMouseScrolling", "general.mouse_scroll_smooth.title", "Smooth Mouse Wheel Scrolling"},
        {"enablePassiveClickCoach", "general.click_coach.title", "Click Action Coach"},
        {"showClickCoachHints", "general.click_coach_hints.title", "Show hints for assigned gestures"},
        {"showGestureTrail", "general.trail_visible.title", "Show gesture trail"},
        {"showActionHUD", "general.hud.title", "Real-time Gesture Action Pop-up"},
        {"hudInstantDismiss", "general.hud_instant.title", "Dismiss pop-up immediately on match"},
        {"holdRightClickForImmediateMenu", "general.hold_right_click_menu.title", "Hold Right-Click Still (0.26s) for Immediate Menu"},
        {"soundFeedback", "general.sound.title", "Audio Feedback"},
        {"enableTrackpadGestures", "general.trackpad_gestures.title", "Touchpad Gestures"},
        {"launchAtLogin", "general.login.title", "Launch at Login"},
        {"enableGlobalEmergencyShortcuts", "general.emergency_shortcuts.title", "Global Emergency Pause & Preferences Shortcuts"},
        {"enableBehaviorJournal", "general.behavior.title", "Record stroke habits for continuous learning"},
        {"enableKeyboardShortcutLearning", "shortcut_learning.toggle.title", "Learn my frequent keyboard shortcuts"},
        {"enableWebCanvasSmartBypass", "general.web_canvas_bypass.title", "Smart Bypass for Web Canvases & Remote Consoles"},
        {"showInDock", "home.dock.title", "Keep Fenro in the Taskbar"},
        {"trailWidth", "general.width.title", "Stroke Width"},
        {"minStrokeDistance", "general.threshold.title", "Corner Turn Sensitivity"},
        {"smoothScrollSpeed", "general.mouse_scroll_speed.title", "Scroll Wheel Speed"},
        {"externalMousePointerSpeed", "general.pointer_speed.title", "External Mouse Speed"},
        {"trailColorHex", "general.color.title", "Stroke Neon Glow Color"},
        {"appLanguage", "general.language.title", "Interface Language"},
        {"triggerButton", "general.trigger.title", "Gesture Trigger Button"},
        {"windowSnapPreset", "snap.preset.banner.title", "Snap Windows by Dragging or Shortcuts"},
        {"enableWindowShortcuts", "snap.toggle.shortcuts.title", "Global Window Hotkeys (Alt+Super Grid)"},
        {"enableWindowSnapping", "snap.toggle.drag.title", "Edge Drag Window Snapping"},
        {"autoYieldWindowShortcutsInIDEs", "snap.ide_auto_yield.title", "Auto-Yield Single-Letter Shortcuts in Code Editors"},
        {"enableAutoFocusOnWindowClose", "snap.toggle.auto_focus.title", "Auto-Focus Next Window on Close or Minimize"},
        {"windowSnapGap", "snap.gap.title", "Window Snap Gaps"},
        {"enableAnywhereWindowDrag", "snap.anywhere.drag.title", "Hold Key to Move Window from Anywhere"},
        {"enableAnywhereWindowResize", "snap.anywhere.resize.title", "Hold Key to Resize Nearest Corner or Edge"},
        {"showAnywhereResizeIndicator", "snap.anywhere.resize_indicator.title", "Show Blue Corner Guide While Resizing"},
        {"enableAnywhereDoubleClickMaximize", "snap.anywhere.double_click.title", "Hold Key and Double-Click to Maximize or Restore"},
        {"anywhereWindowDragModifier", "snap.anywhere.modifier.title", "Hold Key to Trigger"},
        {"wakeWord", "voice.wake_word", "Wake Word (wake-word mode only)"},
        {"triggerMode", "voice.trigger_mode", "Trigger Mode"},
        {"language", "voice.recognition_language", "Recognition Language"},
        {"showVoiceHUD", "voice.hud_toggle", "Show recognition pop-up at the top of the screen"},
        {"preferLLMIntent", "voice.ai_service", "Voice AI"},
        {"isEnabled", "voice.enable", "Enable Voice Control"},
        {"windowSwitcherEnabled", "switcher.toggle.enabled.title", "Enable Built-in Window Switcher"},
        {"windowSwitcherModifier", "switcher.modifier.title", "Shortcut Hold Key"},
        {"windowSwitcherTab", "switcher.toggle.tab.title", "All Windows (+ Tab)"},
        {"windowSwitcherBackquote", "switcher.toggle.backquote.title", "Same-App Windows (+ `)"},
        {"windowSwitcherThumbnails", "switcher.toggle.thumbnails.title", "Live Window Thumbnails (Captures the Screen)"},
        {"windowSwitcherLayout", "switcher.layout.title", "Panel Layout"},
        {"windowSwitcherScreens", "switcher.screens.title", "Include Displays"},
        {"windowSwitcherMinimized", "switcher.toggle.minimized.title", "Include Minimized Windows"},
        {"windowSwitcherHidden", "switcher.toggle.hidden.title", "Include Hidden Apps"},
        {"windowSwitcherWindowless", "switcher.toggle.windowless.title", "Include Running Apps Without Open Windows"},
    };
    // The row count and the table size are pinned to the same number. As each row must also be
    // found in the table, a setting added to the table without a row here fails the test instead
    // of going unnoticed.
    ASSERT_EQ(std::size(rows), 57u);
    const auto& table = SettingsEditSession::settingTitleKeys();
    EXPECT_EQ(table.size(), 57u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settingsKey);
        // This has to be an ASSERT: the next line reads through the iterator of find, which must
        // not be the end of the table. A missing key therefore ends the test at that row, named by
        // the trace.
        ASSERT_TRUE(table.contains(row.settingsKey));
        EXPECT_EQ(table.find(row.settingsKey)->second, row.titleKey);
        // The English text is compared with the fixed language code, so the language the test runs
        // in does not matter.
        EXPECT_EQ(LocalizationData::fallback(row.titleKey, "en"), row.english);
        expectInEveryLanguage(row.titleKey);
    }
    // These keys are not titles of settings. Several are the parts a change description is put
    // together from, such as the words for on and off or a language name, and would show up as
    // bare keys in the middle of a sentence if a text were missing.
    for (const auto key : {"settings.save.generic", "settings.save.enabled", "settings.save.disabled", "settings.save.changed",
                           "settings.save.conflict", "settings.privacy.journal_paused", "shortcut_learning.privacy_paused",
                           "voice.ai_runtime_paused", "general.sidebuttons.hold_gesture", "voice.language.zh_cn", "voice.language.en_us",
                           "voice.language.zh_tw", "voice.language.ja_jp", "switcher.mod.option", "switcher.layout.compact_list",
                           "switcher.screens.cursor"}) {
        expectInEveryLanguage(key);
    }
    EXPECT_EQ(LocalizationData::fallback("settings.save.conflict", "en"),
              "Settings changed elsewhere. Review the pending values, then retry or dismiss them.");
}

TEST(SaveFeedbackTexts, AChangeIsDescribedByItsTitleAndItsValue) {
    // The expected texts go through the same translation lookup as the described ones, so the test
    // holds in whichever language is current.
    const std::string on = L10n::tr("settings.save.enabled");
    // Only for keys that are in the title table, as the result of find is read without a check.
    // That is why the rows for the side buttons and for "somethingNew" build their beginnings in
    // another way.
    const auto title = [](std::string_view key) { return L10n::tr(SettingsEditSession::settingTitleKeys().find(key)->second); };
    struct Case {
        std::string_view key;
        // The value carries its own type, and the description depends on it: a switch, a number, a
        // text, an enumeration, an optional action or nothing at all.
        SettingValue value;
        std::string expected;
    };
    // The number format depends on the setting: 37.5 for the corner zone is rounded to whole
    // pixels and gets a unit, "38 px", while a trail width of 3.0 keeps two decimals, "3.00". An
    // unknown setting falls back to the generic title but still shows its value. An unlisted
    // recognition language, here fr-FR, is named as zh_cn. A side button without an action reads
    // as the passthrough preset, and a value of no type gives only the word for changed.
    const Case cases[] = {
        {"sideButton2Gesture", SettingValue(true),
         SideButtonSetting::title(2) + " \u00B7 " + L10n::tr("general.sidebuttons.hold_gesture") + ": " + on},
        {"sideButton4Action", SettingValue(std::optional<ActionModel>()), SideButtonSetting::title(4) + ": " + displayName(SideButtonPreset::passthrough)},
        {"sideButton3Action", SettingValue(std::optional(ActionModel::typeText("x"))),
         SideButtonSetting::title(3) + ": " + ActionModel::typeText("x").displayName()},
        {"cornerScrollZoneSize", SettingValue(37.5), title("cornerScrollZoneSize") + ": 38 px"},
        {"trailWidth", SettingValue(3.0), title("trailWidth") + ": 3.00"},
        {"somethingNew", SettingValue(std::string("abc")), L10n::tr("settings.save.generic") + ": abc"},
        {"language", SettingValue(std::string("ja-JP")), title("language") + ": " + L10n::tr("voice.language.ja_jp")},
        {"language", SettingValue(std::string("fr-FR")), title("language") + ": " + L10n::tr("voice.language.zh_cn")},
        {"soundFeedback", SettingValue(false), title("soundFeedback") + ": " + L10n::tr("settings.save.disabled")},
        {"windowSwitcherLayout", SettingValue(WindowSwitcherLayoutStyle::autoSmart),
         title("windowSwitcherLayout") + ": " + L10n::tr("switcher.layout.auto_smart")},
        {"launchAtLogin", SettingValue(std::monostate{}), title("launchAtLogin") + ": " + L10n::tr("settings.save.changed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Called on the class, without a session: the text follows from the key and the value
        // alone.
        EXPECT_EQ(SettingsEditSession::describeChange(c.key, c.value), c.expected);
    }
}

TEST(ConfigurationEditErrors, EachRefusalHasItsTextInFourLanguages) {
    // An empty key marks an error that has no translated text of its own and shows its payload as
    // it is.
    struct Row {
        ConfigurationEditError error;
        std::string_view key;
        std::string_view english;
    };
    // Errors with a payload are made by a call, the others are plain constants. The payload
    // appears inside the finished sentence, for example UR between the square brackets, so the
    // English column holds the text after filling in, not the template.
    const Row rows[] = {
        {ConfigurationEditError::prerequisiteFailed("Done already"), "", "Done already"},
        {ConfigurationEditError::duplicatePattern("UR"), "gestures.modal.duplicate_pattern_desc", "A gesture rule with pattern [UR] already exists in this profile. Please use another combination."},
        {ConfigurationEditError::duplicateTrigger("Pinch In"), "gestures.editor.duplicate_trigger", "This profile already binds “Pinch In”. Edit that rule or choose another trigger."},
        {ConfigurationEditError::targetRemoved, "config.edit.target_removed", "The target was removed. Your draft is still here. Cancel and choose another target."},
        {ConfigurationEditError::conflict, "config.edit.conflict", "The target changed elsewhere. Keep any text you need, then cancel and reopen it."},
        {ConfigurationEditError::invalidPattern, "gestures.modal.invalid_pattern_desc", "Use ↑↓←→, diagonals (↖↗↙↘), or circle (⭕) with no repeated consecutive directions."},
        {ConfigurationEditError::promptRequired, "gestures.editor.prompt_required", "Enter an instruction for the custom AI action."},
        {ConfigurationEditError::scriptRequired, "gestures.editor.script_required", "Enter a script."},
        {ConfigurationEditError::persistenceFailed, "config.edit.save_failed", "Could not save. Your draft is still here; please retry."},
        {ConfigurationEditError::invalidApplication, "config.edit.invalid_application", "Choose a valid application. Fenro itself cannot be added."},
        {ConfigurationEditError::actionRequired, "click_teach.bind.unknown", "Couldn’t read the button name. Name it, then draw a stroke."},
        {ConfigurationEditError::profileDisabled, "click_teach.profile_disabled", "This app profile is turned off. Enable it, or switch to Global."},
        {ConfigurationEditError::activationChanged, "click_teach.activation_changed", "The profile changed. Confirm enabling it again."},
    };
    // Pins the number of rows, so that a row cannot be dropped without notice. A new error needs a
    // row and a new number here.
    ASSERT_EQ(std::size(rows), 13u);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key));
        // Checked for every row, including the one whose key is empty, before the paths part.
        EXPECT_EQ(localizationKey(row.error), row.key);
        // The message is the payload word for word, "Done already", in whatever language is
        // current. There is no template to look up, so the remaining checks are skipped.
        if (row.key.empty()) {
            EXPECT_EQ(row.error.localizedMessage(), row.english);
            continue;
        }
        // The templates are checked in all four languages, the wording below only in English.
        expectInEveryLanguage(row.key);
        // An owned copy, as the placeholder is replaced in place.
        std::string english = LocalizationData::fallback(row.key, "en");
        // Fills the template by hand, so the English sentence is checked without the program's own
        // formatting. The placeholder is two characters long, hence the 2: "[%@]" with the payload
        // UR becomes "[UR]". Only the first one is replaced, and a template without one stays as
        // it is.
        if (const auto at = english.find("%@"); at != std::string::npos) english.replace(at, 2, row.error.payload);
        EXPECT_EQ(english, row.english);
        // The error's own message is in the current language, so it is compared with the lookup
        // and not with the English column. With a payload, the lookup has to be given it as well,
        // or the placeholder would stay in the expected text.
        if (row.error.payload.empty()) EXPECT_EQ(row.error.localizedMessage(), L10n::tr(row.key));
        else EXPECT_EQ(row.error.localizedMessage(), L10n::tr(row.key, row.error.payload));
    }
}

} // namespace
} // namespace morvane::app
