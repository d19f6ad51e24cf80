/*
 * Decides when two setting values count as the same, links certain settings to a runtime privacy
 * field, and holds the table through which settings are reached by name. Each table row joins a
 * short key to a typed field, which carries a dotted identity and an accessor giving a reference
 * into whichever AppConfig it receives. The same accessor therefore serves reading, writing and
 * comparing two configurations. The dotted identity, not the short key, is what privacyFieldFor
 * understands, so the texts in the two places have to stay in step.
 */
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"

#include "MorvaneCore/Actions/CanonicalText.hpp"

#include <array>

namespace morvane::app {

// The argument type picks the comparison. Among these overloads a bare string literal would go to
// this one, because a pointer converts to bool before it converts to std::string; pass real
// std::string values. An int would be ambiguous between bool and double.
bool settingValuesEqual(bool a, bool b) { return a == b; }
// Exact, with no tolerance: 0.1 + 0.2 and 0.3 count as different, so a value that went through
// arithmetic may look changed. 0.0 and -0.0 are equal, and NaN differs even from itself.
bool settingValuesEqual(double a, double b) { return a == b; }
// CanonicalText decides what counts as the same text. Code that compares the strings with ==
// instead could reach a different answer about whether a setting changed.
bool settingValuesEqual(const std::string& a, const std::string& b) { return CanonicalText::equal(a, b); }
// Two empty values are equal, and an empty one differs from one that holds an action. A button
// with no action set is therefore not equal to one that holds ActionModel::none(), and going from
// one to the other is a change.
bool settingValuesEqual(const std::optional<ActionModel>& a, const std::optional<ActionModel>& b) { return a == b; }

// Matches the full dotted identity exactly, including letter case. "general.enableBehaviorJournal"
// gives the journal field, while the short table key "enableBehaviorJournal" gives nothing.
// Renaming an identity in the table without changing it here still compiles, but the setting then
// silently loses its link to the privacy field.
std::optional<RuntimePrivacy::Field> SettingsChange::privacyFieldFor(std::string_view fieldIdentity) {
    if (fieldIdentity == "general.enableBehaviorJournal") return RuntimePrivacy::Field::journal;
    if (fieldIdentity == "general.enableKeyboardShortcutLearning") return RuntimePrivacy::Field::shortcutLearning;
    // Of the voice settings, just the LLM preference is linked; "voice.isEnabled", for example,
    // falls through to the empty result.
    if (fieldIdentity == "voice.preferLLMIntent") return RuntimePrivacy::Field::voiceAI;
    // An ordinary setting, an unknown identity and an empty string all end here, so an empty
    // result does not tell a caller that the identity exists.
    return std::nullopt;
}

// Returns a view of one table that is built on the first call and shared by later ones, so nothing
// is copied and the span stays usable while the program runs. The rows are constant, yet their
// accessors can still change a configuration, because the AppConfig is supplied by the caller. An
// accessor needs a non-const AppConfig even for reading, so a caller with a const one has to read
// from a copy.
std::span<const SettingFields::Entry> SettingFields::all() {
    // The size must match the number of rows: one row too many does not compile, but a size left
    // too large can add blank rows at the end. Each accessor spells out its reference return type,
    // because a lambda without it would return a copy and writes would be lost. The identity
    // follows the member path: "cornerScrollZoneSize" carries
    // "general.cornerScroll.cornerZoneSize" and reaches c.general.cornerScroll.cornerZoneSize. The
    // compiler does not check that text against the accessor, so a copied row needs key, identity
    // and member changed together.
    static const std::array<Entry, 67> entries{{
        {"showGestureTrail", SettingField<bool>{"general.showGestureTrail", [](AppConfig& c) -> bool& { return c.general.showGestureTrail; }}},
        {"showActionHUD", SettingField<bool>{"general.showActionHUD", [](AppConfig& c) -> bool& { return c.general.showActionHUD; }}},
        {"hudInstantDismiss", SettingField<bool>{"general.hudInstantDismiss", [](AppConfig& c) -> bool& { return c.general.hudInstantDismiss; }}},
        {"soundFeedback", SettingField<bool>{"general.soundFeedback", [](AppConfig& c) -> bool& { return c.general.soundFeedback; }}},
        {"invertMouseScrollDirection", SettingField<bool>{"general.invertMouseScrollDirection", [](AppConfig& c) -> bool& { return c.general.invertMouseScrollDirection; }}},
        {"enableSmoothMouseScrolling", SettingField<bool>{"general.enableSmoothMouseScrolling", [](AppConfig& c) -> bool& { return c.general.enableSmoothMouseScrolling; }}},
        {"enableEdgeScrollControl", SettingField<bool>{"general.enableEdgeScrollControl", [](AppConfig& c) -> bool& { return c.general.enableEdgeScrollControl; }}},
        {"enablePassiveClickCoach", SettingField<bool>{"general.enablePassiveClickCoach", [](AppConfig& c) -> bool& { return c.general.enablePassiveClickCoach; }}},
        {"showClickCoachHints", SettingField<bool>{"general.showClickCoachHints", [](AppConfig& c) -> bool& { return c.general.showClickCoachHints; }}},
        {"holdRightClickForImmediateMenu", SettingField<bool>{"general.holdRightClickForImmediateMenu", [](AppConfig& c) -> bool& { return c.general.holdRightClickForImmediateMenu; }}},
        {"enableTrackpadGestures", SettingField<bool>{"general.enableTrackpadGestures", [](AppConfig& c) -> bool& { return c.general.enableTrackpadGestures; }}},
        {"enableGlobalEmergencyShortcuts", SettingField<bool>{"general.enableGlobalEmergencyShortcuts", [](AppConfig& c) -> bool& { return c.general.enableGlobalEmergencyShortcuts; }}},
        {"enableBehaviorJournal", SettingField<bool>{"general.enableBehaviorJournal", [](AppConfig& c) -> bool& { return c.general.enableBehaviorJournal; }}},
        {"enableKeyboardShortcutLearning", SettingField<bool>{"general.enableKeyboardShortcutLearning", [](AppConfig& c) -> bool& { return c.general.enableKeyboardShortcutLearning; }}},
        {"enableBuiltInGameAndCADProtection", SettingField<bool>{"general.enableBuiltInGameAndCADProtection", [](AppConfig& c) -> bool& { return c.general.enableBuiltInGameAndCADProtection; }}},
        {"enableWebCanvasSmartBypass", SettingField<bool>{"general.enableWebCanvasSmartBypass", [](AppConfig& c) -> bool& { return c.general.enableWebCanvasSmartBypass; }}},
        {"showInDock", SettingField<bool>{"general.showInDock", [](AppConfig& c) -> bool& { return c.general.showInDock; }}},
        {"enableAnywhereWindowDrag", SettingField<bool>{"general.enableAnywhereWindowDrag", [](AppConfig& c) -> bool& { return c.general.enableAnywhereWindowDrag; }}},
        {"enableAnywhereWindowResize", SettingField<bool>{"general.enableAnywhereWindowResize", [](AppConfig& c) -> bool& { return c.general.enableAnywhereWindowResize; }}},
        {"showAnywhereResizeIndicator", SettingField<bool>{"general.showAnywhereResizeIndicator", [](AppConfig& c) -> bool& { return c.general.showAnywhereResizeIndicator; }}},
        {"enableAnywhereDoubleClickMaximize", SettingField<bool>{"general.enableAnywhereDoubleClickMaximize", [](AppConfig& c) -> bool& { return c.general.enableAnywhereDoubleClickMaximize; }}},
        {"enableWindowShortcuts", SettingField<bool>{"general.enableWindowShortcuts", [](AppConfig& c) -> bool& { return c.general.enableWindowShortcuts; }}},
        {"autoYieldWindowShortcutsInIDEs", SettingField<bool>{"general.autoYieldWindowShortcutsInIDEs", [](AppConfig& c) -> bool& { return c.general.autoYieldWindowShortcutsInIDEs; }}},
        {"enableWindowSnapping", SettingField<bool>{"general.enableWindowSnapping", [](AppConfig& c) -> bool& { return c.general.enableWindowSnapping; }}},
        {"enableAutoFocusOnWindowClose", SettingField<bool>{"general.enableAutoFocusOnWindowClose", [](AppConfig& c) -> bool& { return c.general.enableAutoFocusOnWindowClose; }}},
        {"cornerScrollInvertDirection", SettingField<bool>{"general.cornerScroll.invertDirection", [](AppConfig& c) -> bool& { return c.general.cornerScroll.invertDirection; }}},
        {"isEnabled", SettingField<bool>{"voice.isEnabled", [](AppConfig& c) -> bool& { return c.voice.isEnabled; }}},
        {"showVoiceHUD", SettingField<bool>{"voice.showVoiceHUD", [](AppConfig& c) -> bool& { return c.voice.showVoiceHUD; }}},
        {"preferLLMIntent", SettingField<bool>{"voice.preferLLMIntent", [](AppConfig& c) -> bool& { return c.voice.preferLLMIntent; }}},
        {"windowSwitcherEnabled", SettingField<bool>{"windowSwitcher.enabled", [](AppConfig& c) -> bool& { return c.windowSwitcher.enabled; }}},
        {"windowSwitcherTab", SettingField<bool>{"windowSwitcher.enableTabShortcut", [](AppConfig& c) -> bool& { return c.windowSwitcher.enableTabShortcut; }}},
        {"windowSwitcherBackquote", SettingField<bool>{"windowSwitcher.enableSameAppBackquoteShortcut", [](AppConfig& c) -> bool& { return c.windowSwitcher.enableSameAppBackquoteShortcut; }}},
        {"windowSwitcherAutoSmartSplit", SettingField<bool>{"windowSwitcher.autoSmartSplitForManyWindows", [](AppConfig& c) -> bool& { return c.windowSwitcher.autoSmartSplitForManyWindows; }}},
        {"windowSwitcherThumbnails", SettingField<bool>{"windowSwitcher.showThumbnails", [](AppConfig& c) -> bool& { return c.windowSwitcher.showThumbnails; }}},
        {"windowSwitcherCursorAnchor", SettingField<bool>{"windowSwitcher.anchorNearCursorOnGesture", [](AppConfig& c) -> bool& { return c.windowSwitcher.anchorNearCursorOnGesture; }}},
        {"windowSwitcherMinimized", SettingField<bool>{"windowSwitcher.includeMinimizedWindows", [](AppConfig& c) -> bool& { return c.windowSwitcher.includeMinimizedWindows; }}},
        {"windowSwitcherHidden", SettingField<bool>{"windowSwitcher.includeHiddenAppWindows", [](AppConfig& c) -> bool& { return c.windowSwitcher.includeHiddenAppWindows; }}},
        {"windowSwitcherWindowless", SettingField<bool>{"windowSwitcher.showWindowlessApps", [](AppConfig& c) -> bool& { return c.windowSwitcher.showWindowlessApps; }}},
        {"sideButton2Gesture", SettingField<bool>{"sideButtons.useButton2ForGesture", [](AppConfig& c) -> bool& { return c.sideButtons.useButton2ForGesture; }}},
        {"sideButton3Gesture", SettingField<bool>{"sideButtons.useButton3ForGesture", [](AppConfig& c) -> bool& { return c.sideButtons.useButton3ForGesture; }}},
        {"sideButton4Gesture", SettingField<bool>{"sideButtons.useButton4ForGesture", [](AppConfig& c) -> bool& { return c.sideButtons.useButton4ForGesture; }}},
        {"sideButton5Gesture", SettingField<bool>{"sideButtons.useButton5ForGesture", [](AppConfig& c) -> bool& { return c.sideButtons.useButton5ForGesture; }}},
        {"minStrokeDistance", SettingField<double>{"general.minStrokeDistance", [](AppConfig& c) -> double& { return c.general.minStrokeDistance; }}},
        {"trailWidth", SettingField<double>{"general.trailWidth", [](AppConfig& c) -> double& { return c.general.trailWidth; }}},
        {"smoothScrollSpeed", SettingField<double>{"general.smoothScrollSpeed", [](AppConfig& c) -> double& { return c.general.smoothScrollSpeed; }}},
        {"externalMousePointerSpeed", SettingField<double>{"general.externalMousePointerSpeed", [](AppConfig& c) -> double& { return c.general.externalMousePointerSpeed; }}},
        {"windowSnapGap", SettingField<double>{"general.windowSnapGap", [](AppConfig& c) -> double& { return c.general.windowSnapGap; }}},
        {"cornerScrollZoneSize", SettingField<double>{"general.cornerScroll.cornerZoneSize", [](AppConfig& c) -> double& { return c.general.cornerScroll.cornerZoneSize; }}},
        {"trailColorHex", SettingField<std::string>{"general.trailColorHex", [](AppConfig& c) -> std::string& { return c.general.trailColorHex; }}},
        {"windowSnapPreset", SettingField<std::string>{"general.windowSnapPreset", [](AppConfig& c) -> std::string& { return c.general.windowSnapPreset; }}},
        {"wakeWord", SettingField<std::string>{"voice.wakeWord", [](AppConfig& c) -> std::string& { return c.voice.wakeWord; }}},
        {"language", SettingField<std::string>{"voice.language", [](AppConfig& c) -> std::string& { return c.voice.language; }}},
        {"sideButton2Action", SettingField<std::optional<ActionModel>>{"sideButtons.button2Action", [](AppConfig& c) -> std::optional<ActionModel>& { return c.sideButtons.button2Action; }}},
        {"sideButton3Action", SettingField<std::optional<ActionModel>>{"sideButtons.button3Action", [](AppConfig& c) -> std::optional<ActionModel>& { return c.sideButtons.button3Action; }}},
        {"sideButton4Action", SettingField<std::optional<ActionModel>>{"sideButtons.button4Action", [](AppConfig& c) -> std::optional<ActionModel>& { return c.sideButtons.button4Action; }}},
        {"sideButton5Action", SettingField<std::optional<ActionModel>>{"sideButtons.button5Action", [](AppConfig& c) -> std::optional<ActionModel>& { return c.sideButtons.button5Action; }}},
        {"cornerScrollTopLeft", SettingField<EdgeScrollAction>{"general.cornerScroll.topLeft", [](AppConfig& c) -> EdgeScrollAction& { return c.general.cornerScroll.topLeft; }}},
        {"cornerScrollTopRight", SettingField<EdgeScrollAction>{"general.cornerScroll.topRight", [](AppConfig& c) -> EdgeScrollAction& { return c.general.cornerScroll.topRight; }}},
        {"cornerScrollBottomLeft", SettingField<EdgeScrollAction>{"general.cornerScroll.bottomLeft", [](AppConfig& c) -> EdgeScrollAction& { return c.general.cornerScroll.bottomLeft; }}},
        {"cornerScrollBottomRight", SettingField<EdgeScrollAction>{"general.cornerScroll.bottomRight", [](AppConfig& c) -> EdgeScrollAction& { return c.general.cornerScroll.bottomRight; }}},
        {"appLanguage", SettingField<AppLanguage>{"general.appLanguage", [](AppConfig& c) -> AppLanguage& { return c.general.appLanguage; }}},
        {"triggerButton", SettingField<TriggerButtonType>{"general.triggerButton", [](AppConfig& c) -> TriggerButtonType& { return c.general.triggerButton; }}},
        {"triggerMode", SettingField<VoiceTriggerMode>{"voice.triggerMode", [](AppConfig& c) -> VoiceTriggerMode& { return c.voice.triggerMode; }}},
        {"anywhereWindowDragModifier", SettingField<WindowDragModifier>{"general.anywhereWindowDragModifier", [](AppConfig& c) -> WindowDragModifier& { return c.general.anywhereWindowDragModifier; }}},
        {"windowSwitcherModifier", SettingField<WindowSwitcherPrimaryModifier>{"windowSwitcher.primaryModifier", [](AppConfig& c) -> WindowSwitcherPrimaryModifier& { return c.windowSwitcher.primaryModifier; }}},
        {"windowSwitcherLayout", SettingField<WindowSwitcherLayoutStyle>{"windowSwitcher.layoutStyle", [](AppConfig& c) -> WindowSwitcherLayoutStyle& { return c.windowSwitcher.layoutStyle; }}},
        {"windowSwitcherScreens", SettingField<WindowSwitcherScreenFilter>{"windowSwitcher.screenFilter", [](AppConfig& c) -> WindowSwitcherScreenFilter& { return c.windowSwitcher.screenFilter; }}},
    }};
    // The span covers the rows in the order written above, grouped by value type and not by
    // settings section. The side button action rows reach the same slots as setSideButtonAction,
    // but as plain references: the comparison with an expected value and the check of the action's
    // content belong to that function and do not happen through the table.
    return entries;
}

} // namespace morvane::app
