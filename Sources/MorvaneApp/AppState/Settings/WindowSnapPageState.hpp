#pragma once

#include "MorvaneApp/AppState/SettingsServices/GestureBindingCoordinator.hpp"
#include "MorvaneCore/Actions/ActionModel.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/WindowDragModifier.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

class SettingsEditSession;

// One row of the window snapping page's table: a window action with its key caps under the
// active hotkey preset and the gesture bound to it in the global profile.
struct WindowSnapItem {
    std::string title;
    // One text per key cap; empty when the preset has no hotkey for the action.
    std::vector<std::string> keys;
    // The compact trigger of the bound enabled rule; "--" without one.
    std::string gesture;
    SnapZone zone = SnapZone::maximize;
    std::string icon;
    WindowActionType action = WindowActionType::maximize;
    std::optional<GestureRule> matchedRule;
    ActionGestureBindingState bindingState;

    // Without a binding state, it follows the rule: none unbound, an enabled one active, else disabled.
    WindowSnapItem(std::string title, std::vector<std::string> keys, std::string gesture, SnapZone zone, std::string icon, WindowActionType action,
                   std::optional<GestureRule> matchedRule, std::optional<ActionGestureBindingState> bindingState = std::nullopt);
    bool isMatchedRuleDisabled() const { return bindingState.isDisabled(); }
    bool operator==(const WindowSnapItem&) const = default;
};

// The pure decisions of the window snapping page, kept apart from its widgets.
namespace WindowSnapPageState {

inline constexpr std::string_view magnetPreset = "Magnet";
inline constexpr std::string_view rectanglePreset = "Rectangle";
inline constexpr std::size_t snapRowCount = 19;

// The fixed rows of the table, in the order shown. Actions without a zone of their own show the
// zone named here (restore: the centre; display moves and minimize: the whole screen).
struct SnapRow {
    std::string_view titleKey;
    WindowActionType action;
    SnapZone zone;
    std::string_view icon;
};
const std::array<SnapRow, snapRowCount>& snapRows();

// The key caps of an action under a preset: the first of the preset's candidate hotkeys that the
// window shortcut catalog binds to that action, its modifiers named as the desktop names them
// ("Alt", "Super"); empty when none does.
std::vector<std::string> presetShortcutKeys(WindowActionType action, std::string_view preset);
// The caps of one shortcut: its modifiers as the desktop names them, in its order, then `key`.
std::vector<std::string> keyCaps(const ShortcutAction& shortcut, const std::string& key);

// The rows for the binding states the coordinator reports (asked with window(action)).
std::vector<WindowSnapItem> makeItems(const std::function<ActionGestureBindingState(const ActionModel&)>& bindingState, std::string_view preset);

// What the page shows: the stored settings with the page session's pending drafts laid over them,
// and the trigger button with the General page's pending draft.
struct Displayed {
    bool enableWindowShortcuts = true;
    bool autoYieldWindowShortcutsInIDEs = true;
    bool enableWindowSnapping = true;
    bool enableAutoFocusOnWindowClose = true;
    bool enableAnywhereWindowDrag = false;
    bool enableAnywhereWindowResize = false;
    bool showAnywhereResizeIndicator = true;
    bool enableAnywhereDoubleClickMaximize = false;
    double windowSnapGap = 0;
    WindowDragModifier modifier = WindowDragModifier::option;
    TriggerButtonType trigger = TriggerButtonType::rightMouse;
    std::string preset = std::string(magnetPreset);
    bool operator==(const Displayed&) const = default;
};
Displayed displayed(const GeneralSettings& stored, const SettingsEditSession* page, const SettingsEditSession* general);
// The value of one switch of the page by its settings key.
std::optional<bool> switchValue(const Displayed& d, std::string_view key);

// Which rows take input: the corner guide needs resizing, the double click needs moving, the
// IDE switch needs the hotkeys; a row that cannot be used yet is drawn at 0.65.
struct Enablement {
    bool resizeIndicator = true;
    bool doubleClick = true;
    bool ideYield = true;
};
Enablement enablement(const Displayed& d);
inline constexpr double dependentRowAlpha = 0.65;

// The warning strip: shown while moving or resizing is on and the hold key collides with the
// trigger button; its message key (none: hidden).
std::optional<std::string_view> conflictMessageKey(bool move, bool resize, WindowDragModifier modifier, TriggerButtonType trigger);

// The gap slider: the value to the nearest whole point (halves away from zero), and its text.
double roundedGap(double value);
std::string gapText(double value);

// The badge of a switched-off gesture: "Disabled · <trigger>", or "Disabled" without a trigger.
std::string disabledBadgeText(const GestureRule& rule);

// The width of the table's title column for a row width, given each title's measured width.
double titleColumnWidth(const std::vector<double>& titleWidths, double rowWidth);

} // namespace WindowSnapPageState

} // namespace morvane::app
