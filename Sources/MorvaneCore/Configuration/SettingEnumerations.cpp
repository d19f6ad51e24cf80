/*
 * Supplies the stored names, parsers and localized names of three settings enums from one table
 * per enum. The first column of a table serves toString and the FromString functions, the second
 * serves displayNameKey. displayName passes that key on to L10n::tr, so names are looked up at
 * each call and not kept here.
 */
#include "MorvaneCore/Configuration/SettingEnumerations.hpp"

#include "MorvaneCore/Foundation/Support/RawStringCatalog.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane {

namespace {

// Rows carry only strings, so position alone ties them to the enumerators: the third row belongs
// to sideButtonBack, value 2. Changing a first-column string cuts off settings saved under it.
constexpr RawStringCatalog<TriggerButtonType, 7> triggerButtons{{{
    {"rightMouse", "trigger.right_mouse"},
    {"middleMouse", "trigger.middle_mouse"},
    {"sideButtonBack", "trigger.side_button_back"},
    {"sideButtonForward", "trigger.side_button_forward"},
    {"leftMouseWithOption", "trigger.left_option"},
    {"leftMouseWithCommand", "trigger.left_command"},
    {"leftMouseWithControl", "trigger.left_control"},
}}};

// "none" is an ordinary value with a name of its own, distinct from the empty optional of a failed
// parse.
constexpr RawStringCatalog<EdgeScrollAction, 3> edgeScrollActions{{{
    {"none", "general.edge_scroll.action.none"},
    {"volume", "general.edge_scroll.action.volume"},
    {"brightness", "general.edge_scroll.action.brightness"},
}}};

constexpr RawStringCatalog<WindowShortcutScope, 2> windowShortcutScopes{{{
    {"fullPreset", "snap.shortcut_scope.full"},
    {"arrowsOnly", "snap.shortcut_scope.arrows_only"},
}}};

} // namespace

std::string_view toString(TriggerButtonType value) { return triggerButtons.raw(value); }
std::string_view toString(EdgeScrollAction value) { return edgeScrollActions.raw(value); }
std::string_view toString(WindowShortcutScope value) { return windowShortcutScopes.raw(value); }

std::optional<TriggerButtonType> triggerButtonTypeFromString(std::string_view raw) { return triggerButtons.parse(raw); }
std::optional<EdgeScrollAction> edgeScrollActionFromString(std::string_view raw) { return edgeScrollActions.parse(raw); }
std::optional<WindowShortcutScope> windowShortcutScopeFromString(std::string_view raw) { return windowShortcutScopes.parse(raw); }

std::string_view displayNameKey(TriggerButtonType value) { return triggerButtons.displayKey(value); }
std::string_view displayNameKey(EdgeScrollAction value) { return edgeScrollActions.displayKey(value); }
std::string_view displayNameKey(WindowShortcutScope value) { return windowShortcutScopes.displayKey(value); }

std::string displayName(TriggerButtonType value) { return L10n::tr(displayNameKey(value)); }
std::string displayName(EdgeScrollAction value) { return L10n::tr(displayNameKey(value)); }
std::string displayName(WindowShortcutScope value) { return L10n::tr(displayNameKey(value)); }

} // namespace morvane
